// How the effect's state follows its parameters and the host's announcements, checked on the
// module itself (in process, through its record where the host's road matters).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect/Process.h"
#include "support/KVX_TestHost.h"

using namespace kvx;
using kvx::test::Dispatch;
using kvx::test::TTestHost;

namespace {

// Each test gets a freshly instantiated module, opened through the dispatcher. The host's call log
// is emptied after effOpen, so any host call the tests count comes from the test body alone.
class Effect : public ::testing::Test {
 protected:
  void SetUp() override {
    // TTestHost::Callback records the calls the module makes back to the host.
    // SoftBypassFromTheHost reads them to find the amAutomate report.
    Record = InstantiateModule(&TTestHost::Callback, ModuleClass<TProcessModule>);
    ASSERT_NE(Record, nullptr);
    Dispatch(Record, effOpen);
    // The module behind the record's User pointer. Set and the direct getters work on it without
    // going through the dispatcher.
    M = static_cast<TProcessModule*>(Record->User);
    Host.Clear();
  }
  void TearDown() override {
    // Record stays null when instantiation failed and SetUp stopped at its assertion, so only a
    // created record is closed.
    if (Record) Dispatch(Record, effClose);
  }
  // Takes the value in the parameter's own range (Drive 100, Tone -15, Oversampling 16), not a
  // 0..1 host value.
  void Set(TOverdriveParameter Index, float Value) { M->SetParameter(Index, Value); }
  // Runs N frames through the 64-bit record entry to leave non-zero filter states behind. Left
  // gets a sine and right a cosine of another frequency, so the two channels differ. The outputs
  // are discarded.
  void Process(int32_t N, double Level = 0.3) {
    std::vector<double> l(N), r(N), o0(N), o1(N);
    for (int32_t i = 0; i < N; ++i) {
      l[i] = Level * std::sin(i * 0.05);
      r[i] = Level * std::cos(i * 0.07);
    }
    double* in[2] = {l.data(), r.data()};
    double* out[2] = {o0.data(), o1.data()};
    Record->Process64Replacing(Record, in, out, N);
  }

  TTestHost Host;
  PVSTEffect Record = nullptr;
  TProcessModule* M = nullptr;
};

}  // namespace

// Indexed by parameter. The same values must appear both on the module and in program 0.
TEST_F(Effect, StartsAtItsDefaults) {
  const float expected[opCount] = {100, 0, 0, 0, 0, 1, 1, 0, 0, 0};
  for (int32_t i = 0; i < opCount; ++i) {
    EXPECT_EQ(M->GetParameter(i), expected[i]) << i;
    EXPECT_EQ(M->Programs()[0].Parameter(i), expected[i]) << i;
  }
  EXPECT_DOUBLE_EQ(M->Drive(), 100.0);
  EXPECT_DOUBLE_EQ(M->Trim(), 0.2475);
  EXPECT_EQ(M->EffectMix(), 0.0);
  EXPECT_EQ(M->InputGain(), 1.0);
  EXPECT_EQ(M->OutputGain(), 1.0);
  EXPECT_EQ(M->OSFactor(), 1);
  EXPECT_TRUE(M->Symmetric());
  EXPECT_FALSE(M->Stereo());
  EXPECT_FALSE(M->Bypass());
  EXPECT_EQ(M->Tone(0)->Gain(), 0.0);
  EXPECT_EQ(M->Tone(1)->BandWidth(), 3.6);
  EXPECT_EQ(M->HighPass(1)->Frequency(), 275.0);
  EXPECT_EQ(M->HighPass(0)->BandWidth(), 2.0);
  EXPECT_EQ(M->UpDownSampling(0)->Order(), 4);
  EXPECT_FALSE(M->Flags().Contains(effFlagsHasEditor)) << "a module given no editor declares none";
  // Creation sets the defaults before the host is connected: no amAutomate.
  EXPECT_EQ(Host.Count(amAutomate), 0);
}

TEST_F(Effect, DriveSetsGainAndTrim) {
  // The drive factors 0.1, 3.16228 and 100 grow by the same ratio for each 50 units of Drive. Trim
  // shrinks as the drive rises, and the third case also switches Mode.
  struct {
    float Drive;
    bool Mode;
    double WantDrive, WantTrim;
  } cases[] = {{0, false, 0.1, 4.46625}, {50, false, 3.16228, 0.511172}, {100, true, 100.0, 0.3245}};
  for (auto c : cases) {
    Set(opMode, c.Mode ? 1.0f : 0.0f);
    Set(opDrive, c.Drive);
    EXPECT_NEAR(M->Drive(), c.WantDrive, 5e-6) << c.Drive;
    EXPECT_NEAR(M->Trim(), c.WantTrim, 5e-7) << c.Drive;
  }
}

// Stereo alone does not touch Trim, and neither do Symmetric or Level. The Drive change recomputes
// it doubled (0.2475 to 0.495). Toggling Mode to 1 and back to 0 recomputes it in mono, with mode
// 0's base, which gives 0.2475 again.
TEST_F(Effect, StereoDoublesTheTrimOnlyAtTheNextDriveOrModeChange) {
  Set(opStereo, 1);
  EXPECT_DOUBLE_EQ(M->Trim(), 0.2475);
  Set(opSymmetric, 0);
  Set(opLevel, 40);
  EXPECT_DOUBLE_EQ(M->Trim(), 0.2475);
  Set(opDrive, 100);
  EXPECT_DOUBLE_EQ(M->Trim(), 0.495);
  Set(opStereo, 0);
  Set(opMode, 1);
  Set(opMode, 0);
  EXPECT_DOUBLE_EQ(M->Trim(), 0.2475);
}

// Tone settles only after ApplyPendingChanges, unlike Drive and Trim, which are read straight
// after Set. Bandwidth moves linearly from 3.5 to 3.7, so 7.5 gives 3.65. Gain is not symmetric:
// -13.35 at -15 but 11.42 at +15, and 7.5 gives half of 11.42. The centre stays at 1700 Hz on both
// channels.
TEST_F(Effect, ToneSetsGainAndBandwidthOfBothFilters) {
  struct {
    float Tone;
    double Gain, BandWidth;
  } cases[] = {{-15, -13.35, 3.5}, {0, 0, 3.6}, {15, 11.42, 3.7}, {7.5, 5.71, 3.65}};
  for (auto c : cases) {
    Set(opTone, c.Tone);
    M->ApplyPendingChanges();
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_NEAR(M->Tone(ch)->Gain(), c.Gain, 1e-12) << c.Tone;
      EXPECT_NEAR(M->Tone(ch)->BandWidth(), c.BandWidth, 1e-12) << c.Tone;
      EXPECT_EQ(M->Tone(ch)->Frequency(), 1700.0);
    }
  }
}

// 50 maps to 0.125, one eighth, so the mix does not follow Level linearly.
TEST_F(Effect, LevelIsRoundedToFourDecimals) {
  Set(opLevel, 100);
  EXPECT_EQ(M->EffectMix(), 1.0);
  Set(opLevel, 50);
  EXPECT_EQ(M->EffectMix(), 0.125);
  Set(opLevel, 0);
  EXPECT_EQ(M->EffectMix(), 0.0);
}

// Only exactly 1 and 16 keep their value; anything between them (4, 8.5, 15.9, 1.01) becomes 8,
// both when read back and as the factor. Each case first sets 1 so it starts from the same factor.
TEST_F(Effect, OversamplingFactorIsOneEightOrSixteen) {
  struct {
    float Value;
    float ReadBack;
    int32_t Factor;
  } cases[] = {{4, 8, 8}, {16, 16, 16}, {1, 1, 1}, {8.5f, 8, 8}, {15.9f, 8, 8}, {1.01f, 8, 8}};
  for (auto c : cases) {
    Set(opOversampling, 1);
    Set(opOversampling, c.Value);
    M->ApplyPendingChanges();
    EXPECT_EQ(M->GetParameter(opOversampling), c.ReadBack) << c.Value;
    EXPECT_EQ(M->OSFactor(), c.Factor) << c.Value;
    EXPECT_EQ(M->UpDownSampling(1)->Factor(), c.Factor) << c.Value;
    // Every filter runs at the oversampled rate, the resampler cutoff stays at 0.495 x host rate.
    EXPECT_EQ(M->HighPass(0)->SampleRate(), 44100.0 * c.Factor);
    // The filters and resampler run at 44100 times the factor, and the temporary buffer grows with
    // the factor, e.g. 8192 at 8.
    EXPECT_EQ(M->Tone(1)->SampleRate(), 44100.0 * c.Factor);
    EXPECT_EQ(M->UpDownSampling(0)->SampleRate(), 44100.0 * c.Factor);
    EXPECT_EQ(M->TempBufferSize(), 1024 * c.Factor);
  }
}

// At each frequency the coefficient rises toward 1 as the factor raises the working rate.
TEST_F(Effect, OnePoleCoefficientsFollowRateAndFactor) {
  // At 44100 Hz, for 3000, 20 and 250 Hz at factors 1, 8 and 16.
  struct {
    double Frequency;
    int32_t Factor;
    double Want;
  } cases[] = {{3000, 1, 0.3877042361}, {3000, 8, 0.8843944944}, {3000, 16, 0.9403952154},
               {20, 1, 0.9934652179},   {20, 8, 0.9991808058},   {20, 16, 0.9995903191},
               {250, 1, 0.9213364270},  {250, 8, 0.9898082133},  {250, 16, 0.9948910392}};
  for (auto c : cases) {
    // 1, 8 and 16 are the values that the oversampling parameter keeps as they are.
    Set(opOversampling, static_cast<float>(c.Factor));
    EXPECT_NEAR(M->CalculateOnePoleCoefficient(c.Frequency), c.Want, 5e-11) << c.Frequency << " " << c.Factor;
  }
  // In mode 0 the LPF coefficient matches the 3000 Hz case and the HPF coefficient the 20 Hz case
  // at factor 16, in line with CutoffLP 3000 and CutoffHP 20.
  Set(opOversampling, 16);
  EXPECT_NEAR(M->LPF(), 0.9403952154, 5e-11);
  EXPECT_NEAR(M->HPF(), 0.9995903191, 5e-11);
}

// Mode 1 puts both high-passes at 100 Hz, CutoffHP at 250 and the trim base at 0.59. Its HPF at
// factor 1 equals the 250 Hz, factor 1 entry of the coefficient table. Mode 0 restores 275 Hz, 20,
// 0.45 and LP 3000.
TEST_F(Effect, ModeSwitchesVoicing) {
  Set(opMode, 1);
  M->ApplyPendingChanges();
  EXPECT_EQ(M->HighPass(0)->Frequency(), 100.0);
  EXPECT_EQ(M->HighPass(1)->Frequency(), 100.0);
  EXPECT_EQ(M->CutoffHP(), 250);
  EXPECT_EQ(M->TrimBase(), 0.59);
  EXPECT_NEAR(M->HPF(), 0.9213364270, 5e-11);
  Set(opMode, 0);
  M->ApplyPendingChanges();
  EXPECT_EQ(M->HighPass(0)->Frequency(), 275.0);
  EXPECT_EQ(M->CutoffHP(), 20);
  EXPECT_EQ(M->TrimBase(), 0.45);
  EXPECT_EQ(M->CutoffLP(), 3000);
}

// -200 tenths is -20 dB, a gain of 0.1, and +100 tenths is +10 dB, sqrt(10).
TEST_F(Effect, InputAndOutputAreTenthsOfADecibel) {
  Set(opInput, -200);
  Set(opOutput, 100);
  EXPECT_NEAR(M->InputGain(), 0.1, 1e-15);
  EXPECT_NEAR(M->OutputGain(), std::sqrt(10.0), 1e-14);
  Set(opOutput, 0);
  EXPECT_EQ(M->OutputGain(), 1.0);
  Set(opInput, 200);
  EXPECT_NEAR(M->InputGain(), 10.0, 1e-13);
}

// The stored rate is the magnitude, 48000. The filters run at 8 times it, 384000, but the
// resampler's filter cutoff stays at 0.495 of the host rate.
TEST_F(Effect, NegativeHostRateIsTakenByMagnitude) {
  Set(opOversampling, 8);
  Dispatch(Record, effSetSampleRate, 0, 0, nullptr, -48000.0f);
  M->ApplyPendingChanges();
  EXPECT_EQ(M->HostSampleRate(), 48000.0f);
  EXPECT_EQ(M->HighPass(0)->SampleRate(), 384000.0);
  EXPECT_EQ(M->UpDownSampling(1)->SampleRate(), 384000.0);
  EXPECT_NEAR(M->UpDownSampling(1)->Filter(0)->Frequency(), 0.495 * 48000, 1e-9);
}

// Fully wet and stereo, both chains get state; index 0 belongs to channel zero's chain and 5 to
// channel one's. After a mono block, states 5 to 9 are zero again while state 0 keeps its value.
TEST_F(Effect, MonoBlockRestartsChannelOnesChain) {
  Set(opLevel, 100);
  Set(opStereo, 1);
  Process(256);
  EXPECT_NE(M->FilterState(5), 0.0);
  EXPECT_NE(M->FilterState(0), 0.0);
  const double hp1 = M->HighPass(1)->State(0);
  Set(opStereo, 0);
  Process(256);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(M->FilterState(i), 0.0) << i;
  EXPECT_NE(M->FilterState(0), 0.0);
  // In mono the second high-pass is left untouched.
  EXPECT_EQ(M->HighPass(1)->State(0), hp1);
}

// Suspending and resuming zeroes all ten chain states, but the tone filter keeps the state it had
// before.
TEST_F(Effect, SuspendClearsOnlyTheChains) {
  Set(opStereo, 1);
  Process(256);
  const double tone = M->Tone(0)->State(0);
  Dispatch(Record, effMainsChanged, 0, 0);
  Dispatch(Record, effMainsChanged, 0, 1);
  M->ApplyPendingChanges();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(M->FilterState(i), 0.0) << i;
  EXPECT_EQ(M->Tone(0)->State(0), tone);
}

// effSetBypass returns 1, stores the bypass parameter as 1.0 and reports it to the host through
// amAutomate. While bypassed, the 32-bit output equals the input sample for sample.
TEST_F(Effect, SoftBypassFromTheHost) {
  EXPECT_EQ(Dispatch(Record, effSetBypass, 0, 1), 1);
  EXPECT_EQ(M->GetParameter(opBypass), 1.0f);
  EXPECT_TRUE(M->Bypass());
  bool reported = false;
  for (const auto& call : Host.Calls())
    if (call.Opcode == amAutomate && call.Index == opBypass && call.opt == 1.0f) reported = true;
  EXPECT_TRUE(reported);
  std::vector<float> l(64, 0.25f), r(64, -0.5f), o0(64), o1(64);
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {o0.data(), o1.data()};
  Record->Process32Replacing(Record, in, out, 64);
  EXPECT_EQ(o0, l);
  EXPECT_EQ(o1, r);
  Dispatch(Record, effSetBypass, 0, 0);
  EXPECT_FALSE(M->Bypass());
  Record->Process32Replacing(Record, in, out, 64);
  EXPECT_NE(o1, r);
}

// Every parameter is moved off its default first, including Oversampling 16. The defaults must
// then bring back both the stored values and everything derived from them, down to the filters'
// 44100 Hz rate.
TEST_F(Effect, SetParamsToDefaultRestoresTheDerivedState) {
  const float changed[opCount] = {12, -7, 33, 1, 1, 0, 16, 1, 55, -20};
  for (int32_t i = 0; i < opCount; ++i) M->SetParameter(i, changed[i]);
  M->SetParamsToDefault();
  M->ApplyPendingChanges();
  const float expected[opCount] = {100, 0, 0, 0, 0, 1, 1, 0, 0, 0};
  for (int32_t i = 0; i < opCount; ++i) EXPECT_EQ(M->GetParameter(i), expected[i]) << i;
  EXPECT_DOUBLE_EQ(M->Drive(), 100.0);
  EXPECT_DOUBLE_EQ(M->Trim(), 0.2475);
  EXPECT_EQ(M->EffectMix(), 0.0);
  EXPECT_EQ(M->OSFactor(), 1);
  EXPECT_FALSE(M->Bypass());
  EXPECT_EQ(M->Tone(0)->Gain(), 0.0);
  EXPECT_EQ(M->Tone(0)->BandWidth(), 3.6);
  EXPECT_EQ(M->HighPass(0)->Frequency(), 275.0);
  EXPECT_EQ(M->HighPass(0)->SampleRate(), 44100.0);
  EXPECT_EQ(M->InputGain(), 1.0);
}
