// The LV2 plug-in's real-time factor against the VST 2.4 plug-in's, in one run: both binaries
// loaded as hosts load them, 44.1 kHz, 512-frame blocks, Drive 80, Level 100, 16x, stereo,
// 32-bit samples. The two are driven in alternation, block by block, each timed on the thread's
// CPU clock, so that load from elsewhere on the machine falls on both alike.
// Counters: rt_vst and rt_lv2 = seconds of audio per second of CPU; lv2_vs_vst = rt_lv2 / rt_vst.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <time.h>

#include <cmath>
#include <vector>

#include <lv2/core/lv2.h>

#include "effect/Process.h"
#include "plugin/KVX_VSTEffect.h"

using namespace kvx;

namespace {

intptr_t Host(PVSTEffect, int32_t Opcode, int32_t, intptr_t, void*, float) {
  return Opcode == amVersion ? 2400 : 0;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int CBlock = 512;
constexpr double CRate = 44100;

void BM_Lv2AgainstVst(benchmark::State& State) {
  void* vstLibrary = dlopen(KVX_VST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  void* lv2Library = dlopen(KVX_LV2_BUNDLE "/ub37t.so", RTLD_NOW | RTLD_LOCAL);
  if (!vstLibrary || !lv2Library) {
    State.SkipWithError("a plug-in could not be loaded");
    return;
  }
  auto vstEntry = reinterpret_cast<PVSTEffect (*)(TAudioMasterCallbackFunc)>(dlsym(vstLibrary, "VSTPluginMain"));
  auto lv2Entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(lv2Library, "lv2_descriptor"));
  PVSTEffect e = vstEntry ? vstEntry(&Host) : nullptr;
  const LV2_Descriptor* d = lv2Entry ? lv2Entry(0) : nullptr;
  const LV2_Feature* const features[] = {nullptr};
  LV2_Handle h = d ? d->instantiate(d, CRate, KVX_LV2_BUNDLE, features) : nullptr;
  if (!e || !h) {
    State.SkipWithError("a plug-in could not be instantiated");
    return;
  }

  std::vector<float> l(CBlock), r(CBlock), o0(CBlock), o1(CBlock), p0(CBlock), p1(CBlock);
  for (int i = 0; i < CBlock; ++i) {
    l[i] = static_cast<float>(0.5 * std::sin(i * 0.031));
    r[i] = static_cast<float>(0.4 * std::sin(i * 0.017 + 1));
  }

  e->Dispatcher(e, effOpen, 0, 0, nullptr, 0);
  e->Dispatcher(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(CRate));
  e->Dispatcher(e, effSetBlockSize, 0, CBlock, nullptr, 0);
  e->Dispatcher(e, effSetProcessPrecision, 0, pp32, nullptr, 0);
  e->SetParameter(e, opDrive, 0.8f);         // 80
  e->SetParameter(e, opLevel, 1.0f);         // 100
  e->SetParameter(e, opStereo, 1.0f);
  e->SetParameter(e, opOversampling, 1.0f);  // 16x
  e->SetParameter(e, opMode, 0.0f);          // I: brings the stereo trim in, as the LV2 first run does
  e->Dispatcher(e, effMainsChanged, 0, 1, nullptr, 0);
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {o0.data(), o1.data()};

  // The control ports have the parameters' indices; "enabled" is 1 where Bypass is 0.
  float controls[opCount] = {};
  controls[opDrive] = 80;
  controls[opLevel] = 100;
  controls[opBypass] = 1;
  controls[opStereo] = 1;
  controls[opSymmetric] = 1;
  controls[opOversampling] = 16;
  for (uint32_t i = 0; i < opCount; ++i) d->connect_port(h, i, &controls[i]);
  d->connect_port(h, 10, l.data());
  d->connect_port(h, 11, r.data());
  d->connect_port(h, 12, p0.data());
  d->connect_port(h, 13, p1.data());
  d->activate(h);

  double vst = 0, lv2 = 0;
  for (auto _ : State) {
    const double t0 = CpuSeconds();
    e->Process32Replacing(e, in, out, CBlock);
    const double t1 = CpuSeconds();
    d->run(h, CBlock);
    const double t2 = CpuSeconds();
    vst += t1 - t0;
    lv2 += t2 - t1;
    benchmark::DoNotOptimize(o0.data());
    benchmark::DoNotOptimize(p0.data());
    benchmark::ClobberMemory();
  }
  const double seconds = static_cast<double>(State.iterations()) * CBlock / CRate;
  State.counters["rt_vst"] = vst > 0 ? seconds / vst : 0;
  State.counters["rt_lv2"] = lv2 > 0 ? seconds / lv2 : 0;
  State.counters["lv2_vs_vst"] = vst > 0 && lv2 > 0 ? vst / lv2 : 0;
  // Both plug-ins compute the same samples.
  if (o0 != p0 || o1 != p1) State.SkipWithError("the two plug-ins' outputs differ");

  d->deactivate(h);
  d->cleanup(h);
  e->Dispatcher(e, effClose, 0, 0, nullptr, 0);
  dlclose(lv2Library);
  dlclose(vstLibrary);
}

}  // namespace

BENCHMARK(BM_Lv2AgainstVst)->MinTime(3.0)->Unit(benchmark::kMicrosecond);
