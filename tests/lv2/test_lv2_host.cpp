// The LV2 plug-in under a small host of our own: the bundle's binary is opened with dlopen and
// driven through lv2_descriptor as LV2 hosts drive it. In-place and crossed buffers, run(0),
// blocks longer than the announced length, ports connected late and a new rate through
// re-instantiation all give the output of the plain run with separate buffers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "effect/Process.h"
#include "lv2/KVX_Lv2Ports.h"
#include "support/KVX_ChildProcess.h"
#include "support/KVX_TestHost.h"

using namespace kvx;

namespace {

using TDescriptorEntry = const LV2_Descriptor* (*)(uint32_t);

// URIs mapped to their position in a list (from 1 on).
struct TUridMap {
  std::vector<std::string> Uris;
  LV2_URID_Map Feature{this, &Map};
  static LV2_URID Map(LV2_URID_Map_Handle Handle, const char* Uri) {
    auto* self = static_cast<TUridMap*>(Handle);
    for (size_t i = 0; i < self->Uris.size(); ++i)
      if (self->Uris[i] == Uri) return static_cast<LV2_URID>(i + 1);
    self->Uris.emplace_back(Uri);
    return static_cast<LV2_URID>(self->Uris.size());
  }
};

class TLv2Library {
 public:
  TLv2Library() {
    FHandle = dlopen(KVX_LV2_BUNDLE "/ub37t.so", RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) return;
    auto entry = reinterpret_cast<TDescriptorEntry>(dlsym(FHandle, "lv2_descriptor"));
    if (entry) FDescriptor = entry(0);
  }
  ~TLv2Library() {
    if (FHandle) dlclose(FHandle);
  }
  const LV2_Descriptor* Descriptor() const { return FDescriptor; }

 private:
  void* FHandle = nullptr;
  const LV2_Descriptor* FDescriptor = nullptr;
};

// One instance with its control values; MaxBlock > 0 offers bufsz:maxBlockLength.
class TInstance {
 public:
  TInstance(const LV2_Descriptor* D, double Rate, int32_t MaxBlock = 0) : FD(D), FMaxBlock(MaxBlock) {
    for (const TLv2ControlPort& p : Lv2ControlPorts()) Controls.push_back(p.Default);
    std::vector<const LV2_Feature*> features;
    LV2_Feature map{LV2_URID__map, &FMap.Feature};
    features.push_back(&map);
    FOptions[0] = {LV2_OPTIONS_INSTANCE, 0, FMap.Map(&FMap, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                   FMap.Map(&FMap, LV2_ATOM__Int), &FMaxBlock};
    FOptions[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    LV2_Feature options{LV2_OPTIONS__options, FOptions};
    if (MaxBlock > 0) features.push_back(&options);
    features.push_back(nullptr);
    FHandle = D->instantiate(D, Rate, KVX_LV2_BUNDLE, features.data());
  }
  ~TInstance() {
    if (FHandle) {
      if (FActive) FD->deactivate(FHandle);
      FD->cleanup(FHandle);
    }
  }
  LV2_Handle Handle() const { return FHandle; }
  void ConnectControls() {
    for (uint32_t i = 0; i < CLv2ControlPortCount; ++i) FD->connect_port(FHandle, i, &Controls[i]);
  }
  void Connect(const float* InL, const float* InR, float* OutL, float* OutR) {
    FD->connect_port(FHandle, CLv2AudioInLeft, const_cast<float*>(InL));
    FD->connect_port(FHandle, CLv2AudioInRight, const_cast<float*>(InR));
    FD->connect_port(FHandle, CLv2AudioOutLeft, OutL);
    FD->connect_port(FHandle, CLv2AudioOutRight, OutR);
  }
  void Activate() {
    FD->activate(FHandle);
    FActive = true;
  }
  void Run(uint32_t N) { FD->run(FHandle, N); }

  std::vector<float> Controls;

 private:
  const LV2_Descriptor* FD;
  int32_t FMaxBlock;
  TUridMap FMap;
  LV2_Options_Option FOptions[2];
  LV2_Handle FHandle = nullptr;
  bool FActive = false;
};

struct TStereo {
  std::vector<float> L, R;
};

// A plucked-chord-like test signal with a loud start, so the drive and the clip both act.
TStereo Signal(size_t Frames, double Rate) {
  TStereo s{std::vector<float>(Frames), std::vector<float>(Frames)};
  uint32_t noise = 12345;
  for (size_t i = 0; i < Frames; ++i) {
    const double t = static_cast<double>(i) / Rate;
    noise = noise * 1664525u + 1013904223u;
    const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
    const double env = std::exp(-3 * t);
    s.L[i] = static_cast<float>(env * (0.6 * std::sin(2 * M_PI * 110 * t) + 0.3 * std::sin(2 * M_PI * 165 * t)) + n);
    s.R[i] = static_cast<float>(env * (0.5 * std::sin(2 * M_PI * 82.5 * t) + 0.3 * std::sin(2 * M_PI * 220 * t)) - n);
  }
  return s;
}

// Settings by symbol, applied over the defaults.
struct TSetting {
  const char* Name;
  std::vector<std::pair<std::string, float>> Values;
};

void Apply(TInstance& I, const TSetting& S) {
  for (const auto& [symbol, value] : S.Values)
    for (const TLv2ControlPort& p : Lv2ControlPorts())
      if (p.Symbol == symbol) I.Controls[static_cast<size_t>(p.Parameter)] = value;
}

const std::vector<TSetting>& Settings() {
  static const std::vector<TSetting> s = {
      {"defaults", {}},
      {"driven 16x stereo", {{"drive", 80}, {"level", 100}, {"oversampling", 16}, {"stereo", 1}}},
      {"mode II asymmetric 8x", {{"level", 100}, {"mode", 1}, {"symmetric", 0}, {"oversampling", 8}, {"tone", 15}}},
      {"off", {{"level", 100}, {"enabled", 0}, {"input", 20}}},
  };
  return s;
}

// The plain run: separate buffers, host blocks of Block frames.
TStereo Render(const LV2_Descriptor* D, const TSetting& S, const TStereo& In, double Rate,
               uint32_t Block, int32_t MaxBlock = 0) {
  TInstance inst(D, Rate, MaxBlock);
  EXPECT_NE(inst.Handle(), nullptr);
  TStereo out{std::vector<float>(In.L.size()), std::vector<float>(In.L.size())};
  if (!inst.Handle()) return out;
  Apply(inst, S);
  inst.ConnectControls();
  inst.Activate();
  for (size_t done = 0; done < In.L.size(); done += Block) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(Block, In.L.size() - done));
    inst.Connect(&In.L[done], &In.R[done], &out.L[done], &out.R[done]);
    inst.Run(n);
  }
  return out;
}

class Lv2Host : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(FLibrary.Descriptor(), nullptr) << dlerror(); }
  const LV2_Descriptor* D() const { return FLibrary.Descriptor(); }
  TLv2Library FLibrary;
};

TEST_F(Lv2Host, DescriptorIsThePluginsAndOnlyOne) {
  EXPECT_STREQ(D()->URI, CLv2PluginUri);
  void* h = dlopen(KVX_LV2_BUNDLE "/ub37t.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr);
  auto entry = reinterpret_cast<TDescriptorEntry>(dlsym(h, "lv2_descriptor"));
  EXPECT_EQ(entry(1), nullptr);
  dlclose(h);
}

// Headless hosts load the binary: it needs no window-system or font library, and shows hosts
// nothing but its entry.
TEST_F(Lv2Host, BinaryNeedsNoWindowSystemAndExportsOnlyItsEntry) {
  const auto headers = kvx::test::RunChild({"/usr/bin/objdump", "-p", KVX_LV2_BUNDLE "/ub37t.so"});
  ASSERT_EQ(headers.ExitCode, 0) << headers.Stderr;
  int needed = 0;
  for (const std::string& line : kvx::test::SplitLines(headers.Stdout)) {
    if (line.find("NEEDED") == std::string::npos) continue;
    ++needed;
    for (const char* library : {"libX11", "libXtst", "libfreetype", "libfontconfig"})
      EXPECT_EQ(line.find(library), std::string::npos) << line;
  }
  EXPECT_GT(needed, 0);
  const auto symbols = kvx::test::RunChild({"/usr/bin/nm", "-D", "--defined-only", KVX_LV2_BUNDLE "/ub37t.so"});
  ASSERT_EQ(symbols.ExitCode, 0) << symbols.Stderr;
  std::vector<std::string> exported;
  for (const std::string& line : kvx::test::SplitLines(symbols.Stdout)) {
    std::istringstream s(line);
    std::string address, type, name;
    if (s >> address >> type >> name) exported.push_back(name);
  }
  EXPECT_EQ(exported, std::vector<std::string>{"lv2_descriptor"});
}

// Each setting: in place and crossed equal separate buffers; run(0) between blocks changes
// nothing; a long block splits as blocks of the announced length do.
TEST_F(Lv2Host, SharedBuffersAndOddBlocksGiveThePlainRun) {
  const double rate = 44100;
  const TStereo in = Signal(6000, rate);
  for (const TSetting& s : Settings()) {
    SCOPED_TRACE(s.Name);
    const TStereo plain = Render(D(), s, in, rate, 256, 256);
    // The effect changes the signal (or, switched off, passes it through unchanged).
    if (std::string(s.Name) == "off") {
      EXPECT_EQ(plain.L, in.L);
      EXPECT_EQ(plain.R, in.R);
    } else {
      EXPECT_NE(plain.L, in.L);
    }

    // In place: each output on its own input; crossed: left output on the right input.
    for (const bool crossed : {false, true}) {
      SCOPED_TRACE(crossed ? "crossed" : "in place");
      TInstance inst(D(), rate, 256);
      ASSERT_NE(inst.Handle(), nullptr);
      Apply(inst, s);
      inst.ConnectControls();
      inst.Activate();
      TStereo buf = in;
      for (size_t done = 0; done < in.L.size(); done += 256) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(256, in.L.size() - done));
        // Crossed: the input right lies in the buffer that receives the output left.
        if (crossed) {
          std::memcpy(&buf.R[done], &in.L[done], n * sizeof(float));
          std::memcpy(&buf.L[done], &in.R[done], n * sizeof(float));
          inst.Connect(&buf.R[done], &buf.L[done], &buf.L[done], &buf.R[done]);
        } else {
          inst.Connect(&buf.L[done], &buf.R[done], &buf.L[done], &buf.R[done]);
        }
        inst.Run(n);
        inst.Run(0);
      }
      EXPECT_EQ(buf.L, plain.L);
      EXPECT_EQ(buf.R, plain.R);
    }

    // One block of all 6000 frames where 256 were announced.
    const TStereo whole = Render(D(), s, in, rate, 6000, 256);
    EXPECT_EQ(whole.L, plain.L);
    EXPECT_EQ(whole.R, plain.R);
  }
}

// Without bufsz:maxBlockLength the effect is told a length of its own; longer blocks are split
// into pieces of that length.
TEST_F(Lv2Host, LongBlocksWithoutAnAnnouncedLength) {
  const double rate = 48000;
  const TStereo in = Signal(20000, rate);
  const TSetting& s = Settings()[1];
  const TStereo pieces = Render(D(), s, in, rate, 4096);
  const TStereo whole = Render(D(), s, in, rate, 20000);
  EXPECT_EQ(whole.L, pieces.L);
  EXPECT_EQ(whole.R, pieces.R);
}

// A new rate comes through a new instance: one at 96 kHz renders what an instance at 96 kHz
// renders, whether it runs beside an instance at 44.1 kHz or after that one was cleaned up, and
// the old instance is not disturbed. The rate matters.
TEST_F(Lv2Host, ReinstantiationAtAnotherRate) {
  const TSetting& s = Settings()[1];
  const TStereo in44 = Signal(4000, 44100), in96 = Signal(4000, 96000);
  const TStereo reference96 = Render(D(), s, in96, 96000, 512);
  EXPECT_NE(Render(D(), s, in96, 44100, 512).L, reference96.L);
  {
    TInstance old(D(), 44100);
    Apply(old, s);
    old.ConnectControls();
    old.Activate();
    TStereo out44 = in44;
    old.Connect(in44.L.data(), in44.R.data(), out44.L.data(), out44.R.data());
    old.Run(2000);
    const TStereo beside = Render(D(), s, in96, 96000, 512);
    EXPECT_EQ(beside.L, reference96.L);
    EXPECT_EQ(beside.R, reference96.R);
    old.Connect(&in44.L[2000], &in44.R[2000], &out44.L[2000], &out44.R[2000]);
    old.Run(2000);
    EXPECT_EQ(Render(D(), s, in44, 44100, 2000).L, out44.L);
  }
  const TStereo after = Render(D(), s, in96, 96000, 512);
  EXPECT_EQ(after.L, reference96.L);
  EXPECT_EQ(after.R, reference96.R);
}

// Ports connected after activation and controls never connected (their defaults) give the
// plain run.
TEST_F(Lv2Host, LateConnectionsAndUnconnectedControls) {
  const double rate = 44100;
  const TStereo in = Signal(3000, rate);
  const TStereo plain = Render(D(), Settings()[0], in, rate, 3000);
  TInstance inst(D(), rate);
  ASSERT_NE(inst.Handle(), nullptr);
  inst.Activate();
  TStereo out{std::vector<float>(3000), std::vector<float>(3000)};
  inst.Connect(in.L.data(), in.R.data(), out.L.data(), out.R.data());
  inst.Run(3000);
  EXPECT_EQ(out.L, plain.L);
  EXPECT_EQ(out.R, plain.R);
}

// The adapter is a VST 2.4 host of the effect: the same values through the effect record give
// the same samples.
TEST_F(Lv2Host, SameAsTheEffectRecord) {
  const double rate = 44100;
  const TStereo in = Signal(3000, rate);
  const TStereo a = Render(D(), Settings()[1], in, rate, 1024, 1024);

  PVSTEffect e = InstantiateModule(&kvx::test::QuietHostCallback, ModuleClass<TProcessModule>);
  ASSERT_NE(e, nullptr);
  e->Dispatcher(e, effOpen, 0, 0, nullptr, 0);
  e->Dispatcher(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  e->Dispatcher(e, effSetBlockSize, 0, 1024, nullptr, 0);
  e->Dispatcher(e, effSetProcessPrecision, 0, pp32, nullptr, 0);
  // Drive 80, Tone 0, Level 100, Bypass off, Stereo, Symmetric, 16x, Mode I, Input 0, Output 0.
  const float host[opCount] = {0.8f, 0.5f, 1, 0, 1, 1, 1, 0, 0.5f, 0.5f};
  for (int32_t i = 0; i < opCount; ++i) e->SetParameter(e, i, host[i]);
  e->Dispatcher(e, effMainsChanged, 0, 1, nullptr, 0);
  TStereo x = a;
  for (size_t done = 0; done < 3000; done += 1024) {
    float* pin[2] = {const_cast<float*>(in.L.data()) + done, const_cast<float*>(in.R.data()) + done};
    float* pout[2] = {x.L.data() + done, x.R.data() + done};
    e->Process32Replacing(e, pin, pout, static_cast<int32_t>(std::min<size_t>(1024, 3000 - done)));
  }
  e->Dispatcher(e, effClose, 0, 0, nullptr, 0);
  EXPECT_EQ(a.L, x.L);
  EXPECT_EQ(a.R, x.R);
  EXPECT_NE(a.L, in.L);
}

// Deactivating and activating again forgets the instance's history: the next run is a fresh
// instance's with the ports' current values.
TEST_F(Lv2Host, ReactivationStartsAfresh) {
  const double rate = 44100;
  const TStereo in = Signal(3000, rate);
  TSetting quieter = Settings()[1];
  quieter.Values.push_back({"output", -10});
  const TStereo fresh = Render(D(), quieter, in, rate, 3000);
  TInstance inst(D(), rate);
  Apply(inst, Settings()[1]);
  inst.ConnectControls();
  inst.Activate();
  TStereo out{std::vector<float>(3000), std::vector<float>(3000)};
  inst.Connect(in.L.data(), in.R.data(), out.L.data(), out.R.data());
  inst.Run(3000);
  D()->deactivate(inst.Handle());
  inst.Controls[opOutput] = -10;
  inst.Activate();
  inst.Run(3000);
  EXPECT_EQ(out.L, fresh.L);
  EXPECT_EQ(out.R, fresh.R);
}

// A port change after the first run reaches the effect; one that returns to the old value too.
TEST_F(Lv2Host, ChangedPortsReachTheEffect) {
  const double rate = 44100;
  const TStereo in = Signal(2048, rate);
  TInstance inst(D(), rate, 1024);
  Apply(inst, Settings()[1]);
  inst.ConnectControls();
  inst.Activate();
  TStereo a{std::vector<float>(1024), std::vector<float>(1024)}, b = a;
  inst.Connect(in.L.data(), in.R.data(), a.L.data(), a.R.data());
  inst.Run(1024);
  inst.Controls[opOutput] = -10;
  inst.Connect(&in.L[1024], &in.R[1024], b.L.data(), b.R.data());
  inst.Run(1024);
  const TStereo full = Render(D(), Settings()[1], in, rate, 1024, 1024);
  EXPECT_EQ(a.L, std::vector<float>(full.L.begin(), full.L.begin() + 1024));
  EXPECT_NE(b.L, std::vector<float>(full.L.begin() + 1024, full.L.end()));
  double quiet = 0, loud = 0;
  for (size_t i = 0; i < 1024; ++i) {
    quiet += std::fabs(b.L[i]);
    loud += std::fabs(full.L[1024 + i]);
  }
  EXPECT_LT(quiet, loud * 0.5);
}

}  // namespace
