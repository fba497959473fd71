// The plug-in, loaded as a host loads it, renders exactly what the formulas of the overdrive give:
// every case runs through the effect record and through the scalar model written from the
// formulas, and both are compared sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effect/Process.h"
#include "support/LoadedPlugin.h"
#include "support/OverdriveReference.h"

using namespace kvx;
using kvx::test::TLoadedPlugin;

namespace {

// A parameter's plain range, and whether it is a switch that takes only 0 or 1. It converts host
// values in both directions.
struct TRange {
  float Min, Max;
  bool Switch;
};
// Listed in parameter index order. For example, Oversampling runs 1..16, Input -200..200 and
// Output -100..100.
constexpr TRange cRanges[opCount] = {{0, 100, false},  {-15, 15, false}, {0, 100, false}, {0, 1, true},
                                {0, 1, true},     {0, 1, true},     {1, 16, false},  {0, 1, true},
                                {-200, 200, false}, {-100, 100, false}};

// HostValues are 0..1 host values, applied in their listed order before Start. HostBlock may
// exceed BlockSize, e.g. 100 announced and 450 passed per call.
struct TCase {
  const char* Name;
  float Rate;
  int32_t BlockSize;   // announced
  int32_t HostBlock;   // what the host then passes per call
  std::vector<std::pair<int32_t, float>> HostValues;
  bool SuspendMidStream = false;
};

// A deterministic test signal: two partials, a decaying burst and a little noise, different per
// channel, with peaks above full scale.
std::vector<double> Signal(int32_t N, int Channel) {
  std::vector<double> s(N);
  // A linear congruential generator whose seed differs per channel, so every run gives the same
  // noise.
  uint32_t seed = 12345u + 977u * Channel;
  for (int32_t i = 0; i < N; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits of the seed give a value in [0, 1), which is centred and scaled to ±0.025.
    const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.05;
    // The time base is always 44100 Hz, whatever rate the case runs at. The burst's 1.4 amplitude
    // pushes the early peaks past 1.
    const double t = i / 44100.0;
    s[i] = 0.6 * std::sin(2 * M_PI * (110.0 + 55 * Channel) * t) + 0.3 * std::sin(2 * M_PI * 1870.0 * t) +
           1.4 * std::exp(-t * 20) * std::sin(2 * M_PI * 330 * t) + noise;
  }
  return s;
}

// Builds the model's plain parameters from the defaults and the case's host values. Switch values
// are rounded as the plug-in rounds them.
ref::Params ParamsOf(const TCase& C) {
  float v[opCount] = {100, 0, 0, 0, 0, 1, 1, 0, 0, 0};
  bool trimStereo = false;
  for (auto [index, x] : C.HostValues) {
    v[index] = ref::HostToParam(x, cRanges[index].Min, cRanges[index].Max);
    if (cRanges[index].Switch) v[index] = std::nearbyint(v[index]);
    // As in StereoDoublesTheTrimOnlyAtTheNextDriveOrModeChange, stereo counts for the trim only if
    // it was on when Drive or Mode was last set. StereoAsymmetricMode8x sets Stereo before Mode,
    // so TrimStereo is true. Rate96k8x never sets Drive or Mode, so it stays false.
    if (index == opDrive || index == opMode) trimStereo = v[opStereo] > 0.5f;
  }
  ref::Params p;
  p.TrimStereo = trimStereo;
  p.Drive = v[opDrive], p.Tone = v[opTone], p.Level = v[opLevel], p.Bypass = v[opBypass];
  p.Stereo = v[opStereo], p.Symmetric = v[opSymmetric], p.Oversampling = v[opOversampling];
  p.Mode = v[opMode], p.Input = v[opInput], p.Output = v[opOutput];
  return p;
}

// Host value of a linear parameter value.
float Host(int32_t Index, float Value) {
  // Inverse of the linear range: Oversampling 8 gives 7/15, Input 60 gives 0.65, Output -35 gives
  // 0.325.
  return (Value - cRanges[Index].Min) / (cRanges[Index].Max - cRanges[Index].Min);
}

// Built once. The ten entries must match the Range(0, 10) of the suite instantiation below.
const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"Defaults", 44100, 512, 512, {}},
      {"FullyWet1x", 44100, 512, 512, {{opLevel, 1.0f}}},
      {"StereoAsymmetricMode8x", 44100, 256, 256,
       {{opLevel, 0.8f}, {opStereo, 1}, {opSymmetric, 0}, {opMode, 1}, {opOversampling, Host(opOversampling, 8)}}},
      {"StereoAsymmetricMode16x", 48000, 256, 256,
       {{opLevel, 0.9f}, {opStereo, 1}, {opSymmetric, 0}, {opMode, 1}, {opOversampling, 1.0f}, {opTone, 0.8f}}},
      {"Gains", 44100, 512, 512,
       {{opLevel, 0.7f}, {opInput, Host(opInput, 60)}, {opOutput, Host(opOutput, -35)}, {opTone, 0.25f}, {opDrive, 0.4f}}},
      {"Rate48k", 48000, 512, 512, {{opLevel, 0.75f}, {opTone, 0.9f}}},
      {"Rate96k8x", 96000, 512, 512, {{opLevel, 0.75f}, {opOversampling, 0.5f}, {opStereo, 1}}},
      {"HostBlocksLongerThanAnnounced", 44100, 100, 450, {{opLevel, 0.85f}, {opOversampling, 0.5f}, {opStereo, 1}}},
      {"SuspendMidStream", 44100, 512, 512, {{opLevel, 0.6f}, {opStereo, 1}}, true},
      {"MonoDifferentInputs", 44100, 333, 333, {{opLevel, 0.66f}, {opSymmetric, 0}, {opDrive, 0.6f}}},
  };
  return cases;
}

class OverdriveRender : public ::testing::TestWithParam<size_t> {};

// Runs the plug-in and the model on identical slices, block by block. Both get the same inputs,
// narrowed once from double when T is float.
template <typename T>
void Render(const TCase& C, bool Double, std::vector<T>& Plugin0, std::vector<T>& Plugin1,
            std::vector<T>& Ref0, std::vector<T>& Ref1, const std::vector<double>& L,
            const std::vector<double>& R) {
  const int32_t n = static_cast<int32_t>(L.size());
  std::vector<T> in0(L.begin(), L.end()), in1(R.begin(), R.end());
  Plugin0.assign(n, 0);
  Plugin1.assign(n, 0);
  Ref0.assign(n, 0);
  Ref1.assign(n, 0);

  TLoadedPlugin plugin;
  // Setting the values before Start means the plug-in starts already configured, like the model
  // built from ParamsOf.
  for (auto [index, x] : C.HostValues) plugin.SetParameter(index, x);
  plugin.Start(C.Rate, C.BlockSize, Double);
  ref::Overdrive model(C.Rate, ParamsOf(C), C.BlockSize);

  // The suspend point is rounded down to a block boundary so that done actually reaches it: n =
  // 6000 with HostBlock 512 gives 2560.
  const int32_t half = (n / 2 / C.HostBlock) * C.HostBlock;
  for (int32_t done = 0; done < n;) {
    if (C.SuspendMidStream && done == half) {
      plugin.Suspend();
      plugin.Resume();
      model.Suspend();
    }
    // The last block is shorter: 6000 - 11 * 512 = 368.
    const int32_t len = std::min(C.HostBlock, n - done);
    // The element size picks the entry point, which must agree with the Double flag given to
    // Start.
    if constexpr (sizeof(T) == 8) {
      plugin.Process64(in0.data() + done, in1.data() + done, Plugin0.data() + done, Plugin1.data() + done, len);
      model.Process64(in0.data() + done, in1.data() + done, Ref0.data() + done, Ref1.data() + done, len);
    } else {
      plugin.Process32(in0.data() + done, in1.data() + done, Plugin0.data() + done, Plugin1.data() + done, len);
      model.Process32(in0.data() + done, in1.data() + done, Ref0.data() + done, Ref1.data() + done, len);
    }
    done += len;
  }
}

}  // namespace

TEST_P(OverdriveRender, EqualsTheFormulasIn64Bit) {
  const TCase& c = Cases()[GetParam()];
  const int32_t n = 6000;
  const auto l = Signal(n, 0), r = Signal(n, 1);
  std::vector<double> p0, p1, r0, r1;
  Render(c, true, p0, p1, r0, r1, l, r);
  double peak = 0;
  for (int32_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(r0[i]), std::fabs(r1[i])});
  // A silent reference would make every comparison pass trivially.
  ASSERT_GT(peak, 1e-3) << "the case renders silence and would prove nothing";
  for (int32_t i = 0; i < n; ++i) {
    // The tolerance is relative to the reference's peak, so loud cases are not held to an absolute
    // bound.
    ASSERT_NEAR(p0[i], r0[i], 1e-12 * peak) << c.Name << " left, sample " << i;
    ASSERT_NEAR(p1[i], r1[i], 1e-12 * peak) << c.Name << " right, sample " << i;
  }
}

TEST_P(OverdriveRender, EqualsTheFormulasIn32Bit) {
  const TCase& c = Cases()[GetParam()];
  const int32_t n = 6000;
  const auto l = Signal(n, 0), r = Signal(n, 1);
  std::vector<float> p0, p1, r0, r1;
  Render(c, false, p0, p1, r0, r1, l, r);
  float peak = 0;
  for (int32_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(r0[i]), std::fabs(r1[i])});
  ASSERT_GT(peak, 1e-3f);
  // A few ulps of the signal's peak: the designs may round differently in the last bit, which a
  // 32-bit narrowing can carry one step further.
  const float tolerance = 4 * std::numeric_limits<float>::epsilon() * peak;
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_NEAR(p0[i], r0[i], tolerance) << c.Name << " left, sample " << i;
    ASSERT_NEAR(p1[i], r1[i], tolerance) << c.Name << " right, sample " << i;
  }
}

// The case's Name becomes the test name, so a failure shows which case it was.
INSTANTIATE_TEST_SUITE_P(Cases, OverdriveRender, ::testing::Range<size_t>(0, 10),
                         [](const auto& Info) { return std::string(Cases()[Info.param].Name); });

TEST(OverdriveRender, MonoGivesBothOutputsTheSameDistortedComponent) {
  // Fully wet in mono: whatever the inputs, both outputs carry one chain (tone filters equal).
  TLoadedPlugin plugin;
  plugin.SetParameter(opLevel, 1.0f);
  plugin.Start(44100, 512);
  const int32_t n = 2048;
  auto l = Signal(n, 0), r = Signal(n, 1);
  std::vector<double> o0(n), o1(n);
  // Four 512-frame blocks, the block size announced to Start.
  for (int32_t i = 0; i < n; i += 512) plugin.Process64(l.data() + i, r.data() + i, o0.data() + i, o1.data() + i, 512);
  double peak = 0;
  for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(o0[i]));
  EXPECT_GT(peak, 0.01);
  // No dry signal is left at Level 100, so both tone filters and downsamplers see the same input.
  EXPECT_EQ(o0, o1);
}

// Compared with memcmp, so the output must equal the input in every bit, signed zeros included.
TEST(OverdriveRender, BypassIsBitExactInBothPrecisions) {
  TLoadedPlugin plugin;
  plugin.SetParameter(opLevel, 1.0f);
  plugin.SetParameter(opBypass, 1.0f);
  plugin.Start(44100, 256);
  auto l = Signal(1024, 0), r = Signal(1024, 1);
  std::vector<double> o0(1024), o1(1024);
  plugin.Process64(l.data(), r.data(), o0.data(), o1.data(), 1024);
  EXPECT_EQ(std::memcmp(o0.data(), l.data(), 1024 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(o1.data(), r.data(), 1024 * sizeof(double)), 0);
  std::vector<float> f0(l.begin(), l.end()), f1(r.begin(), r.end()), g0(1024), g1(1024);
  plugin.Process32(f0.data(), f1.data(), g0.data(), g1.data(), 1024);
  EXPECT_EQ(std::memcmp(g0.data(), f0.data(), 1024 * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(g1.data(), f1.data(), 1024 * sizeof(float)), 0);
  // In place as well.
  std::vector<double> inplace = l;
  // Both channels, input and output, all share one buffer.
  double* io[2] = {inplace.data(), inplace.data()};
  plugin.Effect()->Process64Replacing(plugin.Effect(), io, io, 1024);
  EXPECT_EQ(std::memcmp(inplace.data(), l.data(), 1024 * sizeof(double)), 0);
}

// Each precision and each bad value gets a new plug-in. The first block carries one bad sample per
// channel at a tenth of the level. Then four clean blocks follow.
TEST(OverdriveRender, NonFiniteInputDoesNotSilenceTheSession) {
  for (int precision : {32, 64}) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 1e308}) {
      TLoadedPlugin plugin;
      plugin.SetParameter(opLevel, 0.8f);
      plugin.SetParameter(opStereo, 1.0f);
      plugin.SetParameter(opOversampling, 1.0f);
      plugin.SetParameter(opInput, 1.0f);  // +20 dB, so 1e308 overflows once scaled
      plugin.Start(44100, 256, precision == 64);
      auto l = Signal(256, 0), r = Signal(256, 1);
      for (auto& v : l) v *= 0.1;
      for (auto& v : r) v *= 0.1;
      // The bad samples are at different positions in the two channels.
      l[17] = bad;
      r[100] = bad;
      std::vector<double> o0(256), o1(256);
      std::vector<float> fl(l.begin(), l.end()), fr(r.begin(), r.end()), g0(256), g1(256);
      auto run = [&] {
        if (precision == 64) {
          plugin.Process64(l.data(), r.data(), o0.data(), o1.data(), 256);
        } else {
          plugin.Process32(fl.data(), fr.data(), g0.data(), g1.data(), 256);
          // Widening the float output into o0 and o1 lets one check cover both precisions.
          std::copy(g0.begin(), g0.end(), o0.begin());
          std::copy(g1.begin(), g1.end(), o1.begin());
        }
      };
      run();
      // The next blocks are clean: the output is finite and not silent.
      l = Signal(256, 0);
      r = Signal(256, 1);
      fl.assign(l.begin(), l.end());
      fr.assign(r.begin(), r.end());
      // Only the fourth clean block's output is left in o0 and o1, so the checks below look at
      // that block.
      for (int block = 0; block < 4; ++block) run();
      double peak = 0;
      for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(std::isfinite(o0[i]) && std::isfinite(o1[i])) << bad << " at " << precision << " bits";
        peak = std::max({peak, std::fabs(o0[i]), std::fabs(o1[i])});
      }
      EXPECT_GT(peak, 0.01) << bad << " at " << precision << " bits";
    }
  }
}
