#!/usr/bin/env bash
# The Windows build: installs what is missing, cross-builds the plug-in (ub37t.dll), the host
# (vsthost.exe) and the tests for 64-bit Windows into build-windows/ (the benchmarks too with
# --bench), and runs the Windows suite under Wine (headless, in a Wine prefix of its own under the
# build folder).
# Usage: tools/windows.sh [--bench]   (--bench also runs the overdrive and editor benchmarks on
#        Linux and under Wine, one table each)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-windows"
jobs=$(nproc)

# The benchmarks (and Google Benchmark) only when they are to run.
bench=OFF
if [ "${1:-}" = "--bench" ]; then bench=ON; fi

tools/windows-deps.sh "$build" "$bench"

# The Linux host and plug-in, whose renders the Windows ones must equal byte for byte.
tools/deps.sh
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build -j "$jobs" --target ub37t vsthost

# Debian's wine64 keeps its loader and server out of PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
export KVX_WINE="$wine"
export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset WAYLAND_DISPLAY
# Wine needs a display for any window (the editor suites open real ones): an Xvfb of this stage's
# own on the first free display number, up before Wine's server starts (a server started
# without a display keeps failing), stopped with it at the end.
xvfb_number=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$xvfb_number" >/dev/null 2>&1 &
xvfb_pid=$!
stop_display() {
  "$wineserver" -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$xvfb_number"
}
trap stop_display EXIT
for _ in $(seq 100); do [ -s "$xvfb_number" ] && break; sleep 0.1; done
[ -s "$xvfb_number" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$xvfb_number")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix"
  "$wine" wineboot --init >/dev/null 2>&1 || true
  "$wineserver" --wait || true
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
export PKG_CONFIG_LIBDIR="$build/prefix/lib/pkgconfig"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKVX_WINDOWS_PREFIX="$build/prefix" \
  -DKVX_BENCH="$bench" \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs"

# One Wine server for the whole suite: starting it once saves a second for every test.
"$wineserver" --persistent=60 || true
# The first program that opens a window starts Wine's desktop process (explorer.exe), which
# inherits that program's output and keeps it open for as long as it runs. Started from a test,
# it can hold ctest's pipe, and that test then seems to run for minutes. Start it here, on /dev/null.
"$wine" "$build/tests/test_editor_win32.exe" --gtest_filter=EditorWin32.TheHostMayDestroyItsWindowBeforeClosingTheEditor \
  </dev/null >/dev/null 2>&1 || true
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?

if [ "$bench" = ON ]; then
  # The same benchmark built for each system, one after the other in one run: a column each.
  # compare PROGRAM COLUMN FORMAT TITLE: COLUMN is the CSV's column to show.
  compare() {
    local program=$1 column=$2 format=$3 title=$4
    cmake --build build -j "$jobs" --target "$program" >/dev/null
    local linux_csv wine_csv
    linux_csv=$(build/bench/"$program" --benchmark_format=csv --benchmark_min_time=0.3 2>/dev/null)
    wine_csv=$(cd "$build" && "$wine" bench/"$program".exe --benchmark_format=csv --benchmark_min_time=0.3 2>/dev/null | tr -d '\r')
    echo "== $title"
    awk -F, -v want="\"$column\"" -v format="$format" '
      FNR == 1 { for (i = 1; i <= NF; ++i) { if ($i == want || $i == substr(want, 2, length(want) - 2)) col = i
                                             if ($i == "time_unit") unit = i }
                 next }
      NR == FNR { linux[$1] = $col; units[$1] = $unit; order[++n] = $1; next }
      { wine[$1] = $col }
      function shown(v) { return v == "" ? "failed" : sprintf(format, v) }
      END {
        printf "%-42s %12s %12s\n", "benchmark", "Linux", "Wine"
        for (i = 1; i <= n; ++i) { name = order[i]; gsub(/"/, "", name)
          printf "%-42s %12s %12s %s\n", name, shown(linux[order[i]]), shown(wine[order[i]]), want == "\"real_time\"" ? units[order[i]] : "" }
      }' <(printf '%s\n' "$linux_csv") <(printf '%s\n' "$wine_csv")
  }
  compare bench_overdrive rt "%.1f" "overdrive: real-time factor (seconds of audio per second of CPU), 44.1 kHz, 512-frame blocks"
  compare bench_editor real_time "%.3f" "editor: first open, reopen, idle pump and a knob's drag step (wall time)"
fi
exit $status
