#!/usr/bin/env bash
# The main job: build the plug-in in Release, install it into ~/.vst, show what a host sees of it,
# and render the built-in demo riff through the installed plug-in into ub37t-demo.wav. The LV2
# bundle is installed into ~/.lv2 beside it, and lv2info shows what an LV2 host reads of it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target ub37t vsthost ub37t_lv2_bundle
mkdir -p "$HOME/.vst"
# Replace the file instead of writing into it: a host that has the old one loaded keeps its copy.
install -m 755 build/ub37t.so "$HOME/.vst/.ub37t.so.new"
mv -f "$HOME/.vst/.ub37t.so.new" "$HOME/.vst/ub37t.so"
echo "installed $HOME/.vst/ub37t.so"
# The bundle as a whole, swapped in the same way.
mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/.ub37t.lv2.new"
cp -R build/ub37t.lv2 "$HOME/.lv2/.ub37t.lv2.new"
rm -rf "$HOME/.lv2/ub37t.lv2"
mv "$HOME/.lv2/.ub37t.lv2.new" "$HOME/.lv2/ub37t.lv2"
echo "installed $HOME/.lv2/ub37t.lv2"
echo
build/vsthost info "$HOME/.vst/ub37t.so"
echo
# What an LV2 host reads of the installed bundle (lilv looks in ~/.lv2 among others).
lv2info https://www.kvx.example/plugins/ub37t#overdrive
echo
build/vsthost render "$HOME/.vst/ub37t.so" -o ub37t-demo.wav --set Drive=80 --set Level=100 --set Oversampling=8
echo
echo "listen: $(pwd)/ub37t-demo.wav"
