/*
 * Tests the host library that loads VST 2.4 plug-ins: the messages for modules that fail to load,
 * loading from UTF-8 paths, the host callback's answers, the helpers that read the effect record
 * and its texts, and the parameter layer that turns displayed values and name=value settings into
 * host values. Most tests build a TVstHostPlugin from the gain test module and call Open before
 * they query it. The parameter tests rely on that module's three parameters: Gain, Mix and Mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/lib/KVX_HostParameters.h"
#include "host/lib/KVX_HostPlugin.h"
#include "host/lib/KVX_HostSystem.h"

using namespace kvx;

namespace {

// The gain test module's path, joined at compile time from the build's test plug-in folder and the
// platform's module suffix.
const std::string CGain = KVX_TESTPLUGIN_DIR "/gain" KVX_MODULE_SUFFIX;

// Returns the message of the EVstError the constructor throws, or an empty string if the load
// succeeds. Other exception types are not caught and fail the test.
std::string LoadError(const std::string& File) {
  try {
    TVstHostPlugin p(File);
  } catch (const EVstError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

TEST(HostPlugin, LoadErrorsAreOneClearLine) {
  // A text file with a library extension, so the loader finds a real file that is not a shared
  // library, as opposed to a missing one.
  const std::string text = (std::filesystem::temp_directory_path() / "kvx_not_a_library.so").string();
  std::ofstream(text) << "plain text";
  struct TCase {
    std::string File, Reason;
  } cases[] = {{"/nonexistent/plugin.so", "no such file"},
               {text, "not a loadable shared library"},
               {KVX_TESTPLUGIN_DIR "/not_vst" KVX_MODULE_SUFFIX, "not a VST 2.4 plug-in"},
               {KVX_TESTPLUGIN_DIR, "folder"}};
  // Each case only checks that the reason appears somewhere in a one-line message. A load that
  // succeeds yields an empty message, which fails the find check.
  for (const TCase& c : cases) {
    const std::string message = LoadError(c.File);
    EXPECT_NE(message.find(c.Reason), std::string::npos) << c.File << ": " << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  std::filesystem::remove(text);
}

// File names are UTF-8 on every system: a plug-in in a folder and under a name outside ASCII
// loads (on Windows through the UTF-16 API, which the system's code page cannot stand in for).
TEST(HostPlugin, LoadsFromANameOutsideAscii) {
  namespace fs = std::filesystem;
  // Utf8FromPath and PathFromUtf8 convert between filesystem paths and UTF-8 strings. The folder
  // name mixes Latin umlauts and CJK characters.
  const std::string folder = Utf8FromPath(fs::temp_directory_path()) + "/kvx_\u00fcml\u00e4ut_\u65e5\u672c";
  const std::string file = folder + "/g\u00e4in" KVX_MODULE_SUFFIX;
  fs::create_directories(PathFromUtf8(folder));
  fs::copy_file(CGain, PathFromUtf8(file), fs::copy_options::overwrite_existing);
  {
    TVstHostPlugin p(file);
    p.Open();
    EXPECT_EQ(p.EffectName(), "KVX test gain");
  }
  fs::remove_all(PathFromUtf8(folder));
}

// What the plug-in hears when it asks the host.
TEST(HostPlugin, CallbackAnswersAsAVst24Host) {
  TVstHostPlugin p(CGain, 48000, 256);
  p.Open();
  PVSTEffect e = p.Effect();
  // The effect record points back at its host object. amVersion answers 2400 even without an
  // effect.
  ASSERT_EQ(e->ReservedForHost, &p);
  EXPECT_EQ(HostCallback(e, amVersion, 0, 0, nullptr, 0), 2400);
  EXPECT_EQ(HostCallback(nullptr, amVersion, 0, 0, nullptr, 0), 2400);
  char text[256] = {};
  EXPECT_EQ(HostCallback(e, amGetProductString, 0, 0, text, 0), 1);
  EXPECT_STREQ(text, "vsthost");
  EXPECT_EQ(HostCallback(e, hostop::amGetVendorString, 0, 0, text, 0), 1);
  EXPECT_STREQ(text, "KVX");
  // Without a buffer the string query returns 0 and writes nothing.
  EXPECT_EQ(HostCallback(e, amGetProductString, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(HostCallback(e, amGetSampleRate, 0, 0, nullptr, 0), 48000);
  EXPECT_EQ(HostCallback(e, amGetBlockSize, 0, 0, nullptr, 0), 256);
  // Changing rate and block size after Open shows that the callback reports current values, not
  // the constructor's.
  p.SetSampleRate(96000);
  p.SetBlockSize(64);
  EXPECT_EQ(HostCallback(e, amGetSampleRate, 0, 0, nullptr, 0), 96000);
  EXPECT_EQ(HostCallback(e, amGetBlockSize, 0, 0, nullptr, 0), 64);
  EXPECT_EQ(HostCallback(e, amAutomate, 1, 0, nullptr, 0.5f), 0);
  EXPECT_EQ(HostCallback(e, amAutomate, 2, 0, nullptr, 0.25f), 0);
  // Each amAutomate call is counted once on the host.
  EXPECT_EQ(p.AutomateCount(), 2);
  EXPECT_EQ(HostCallback(e, amIOChanged, 0, 0, nullptr, 0), 1);
  EXPECT_TRUE(p.IOChanged());
  EXPECT_EQ(HostCallback(e, hostop::amGetCurrentProcessLevel, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(HostCallback(e, hostop::amPinConnected, 1, 0, nullptr, 0), 0);  // input 2: connected
  EXPECT_EQ(HostCallback(e, hostop::amPinConnected, 2, 1, nullptr, 0), 1);  // output 3: none
  // An unknown opcode answers 0.
  EXPECT_EQ(HostCallback(e, 9999, 0, 0, nullptr, 0), 0);
  struct TCanDo {
    const char* Text;
    intptr_t Answer;
  } cando[] = {{"acceptIOChanges", 1}, {"startStopProcess", 1}, {"sizeWindow", 1},
               {"sendVstTimeInfo", -1}, {"offline", -1}, {"somethingElse", 0}};
  for (const TCanDo& c : cando) {
    // Copied into a writable buffer because the callback takes a non-const pointer. The answers
    // are 1 for yes, -1 for no and 0 for unknown texts.
    std::vector<char> t(c.Text, c.Text + std::strlen(c.Text) + 1);
    EXPECT_EQ(HostCallback(e, hostop::amCanDo, 0, 0, t.data(), 0), c.Answer) << c.Text;
  }
  EXPECT_EQ(HostCallback(e, hostop::amCanDo, 0, 0, nullptr, 0), 0);
}

TEST(HostPlugin, HelpersReadTheRecordAndTexts) {
  TVstHostPlugin p(CGain);
  p.Open();
  EXPECT_EQ(p.NumParams(), 3);
  EXPECT_EQ(p.NumInputs(), 2);
  EXPECT_TRUE(p.HasFlag(effFlagsCanDoubleReplacing));
  EXPECT_EQ(p.EffectName(), "KVX test gain");
  EXPECT_EQ(p.ParameterName(1), "Mix");
  EXPECT_EQ(p.ParameterDisplay(1), "100.0");
  EXPECT_EQ(p.CanDo("bypass"), 1);
  p.SetProgramName("a name longer than twenty-four bytes");
  // The program name is cut to 23 bytes, which leaves room for the terminator.
  EXPECT_EQ(p.ProgramName(), std::string("a name longer than twenty-four bytes").substr(0, 23));
  // Bytes are shown from most significant to least, with a zero byte written as \0. Flag bits 0,
  // 3, 4 and 12 of 0x1019 give the four names below.
  EXPECT_EQ(FourCharacterText(0x33377400), "'37t\\0'");
  EXPECT_EQ(FourCharacterText(0x56737450), "'VstP'");
  EXPECT_EQ(FlagNames(0x1019), "HasEditor CanMono CanReplacing CanDoubleReplacing");
  EXPECT_EQ(CategoryName(1), "Effect");
  EXPECT_EQ(CategoryName(99), "?");
}

// Decimals count the digits after a point or comma, and trailing units are allowed. Exponent forms
// and "5." count 0 decimals. Infinity, a bare point, empty text and a sign separated by a space
// are rejected.
TEST(HostParameters, ParseDisplayNumber) {
  struct TCase {
    const char* Text;
    bool Ok;
    double Value;
    int Decimals;
  } cases[] = {{"80.0", true, 80, 1},   {"-6,02 dB", true, -6.02, 2}, {"16x", true, 16, 0},
               {"  +3", true, 3, 0},    {"1e-3", true, 0.001, 0},     {"0.5%", true, 0.5, 1},
               {"abc", false, 0, 0},    {"-inf", false, 0, 0},        {".", false, 0, 0},
               {"", false, 0, 0},       {"- 5", false, 0, 0},         {"5.", true, 5, 0}};
  for (const TCase& c : cases) {
    double v = -1;
    int d = -1;
    EXPECT_EQ(ParseDisplayNumber(c.Text, v, &d), c.Ok) << c.Text;
    if (!c.Ok) continue;
    EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
    EXPECT_EQ(d, c.Decimals) << c.Text;
  }
}

// Displayed units to host values: linear through the displayed range, bisection for the dB
// display of the gain, texts for the mode, raw values after @.
TEST(HostParameters, DisplayedValuesMapToHostValues) {
  TVstHostPlugin p(CGain);
  p.Open();
  struct TCase {
    int32_t Index;
    const char* Value;
    const char* Display;
  } cases[] = {{1, "80", "80.0"},   {1, "0", "0.0"},       {1, "33,3", "33.3"},  {1, "100 %", "100.0"},
               {0, "-6", "-6.00"},  {0, "-40", "-40.00"},  {0, "6.02", "6.02"},  {0, "-inf", "-inf"},
               {0, "0 dB", "0.00"}, {2, "half", "Half"},   {2, "CLEAN", "Clean"}};
  for (const TCase& c : cases) {
    // HostValueForDisplay also sets the parameter, so reading it back must give the returned value
    // and the matching display.
    const float x = HostValueForDisplay(p, c.Index, c.Value);
    EXPECT_EQ(p.Parameter(c.Index), x) << c.Value;
    EXPECT_EQ(p.ParameterDisplay(c.Index), c.Display) << c.Value;
  }
  // Linear: exactly the host value of the same number written raw.
  EXPECT_EQ(HostValueForDisplay(p, 1, "80"), HostValueForDisplay(p, 1, "@0.8"));
  EXPECT_EQ(HostValueForDisplay(p, 1, "@0.8"), 0.8f);
  // Bisection lands in the middle of what the display rounds to -6.00: near the exact value.
  EXPECT_NEAR(HostValueForDisplay(p, 0, "-6"), 0.5 * std::pow(10.0, -6.0 / 20), 1e-5);

  // A value that cannot be set leaves the parameter as it was.
  const char* const bad[][2] = {{"1", "101"}, {"1", "-1"}, {"0", "7"}, {"0", "abc"}, {"2", "loud"},
                                {"1", "@1.5"}, {"1", "@x"}, {"1", ""}, {"1", "2x4"}, {"2", "on"}};
  for (const auto& b : bad) {
    // Each bad case first sets 0.375, so the check can see whether a failed conversion changed
    // anything.
    const int32_t index = std::atoi(b[0]);
    p.SetParameter(index, 0.375f);
    EXPECT_THROW(HostValueForDisplay(p, index, b[1]), EArgumentError) << b[1];
    EXPECT_EQ(p.Parameter(index), 0.375f) << b[1];
  }
}

TEST(HostParameters, SettingsNameParametersIgnoringCase) {
  TVstHostPlugin p(CGain);
  p.Open();
  // Names match ignoring case and surrounding spaces, and "@0.25" sets the raw host value. Mix 50
  // maps linearly to 0.5.
  ApplyParameterSettings(p, {"mix=50", " GAIN =@0.25", "Mode=Half"});
  // "on" and "off" only where the texts do not say otherwise.
  EXPECT_THROW(ApplyParameterSettings(p, {"Mode=on"}), EArgumentError);
  EXPECT_EQ(p.Parameter(1), 0.5f);
  EXPECT_EQ(p.Parameter(0), 0.25f);
  // Only a lower bound, because where Half falls depends on the plug-in's text mapping.
  EXPECT_GE(p.Parameter(2), 0.5f);
  EXPECT_EQ(FindParameter(p, "MODE"), 2);
  // A prefix is not a match, and no match gives -1.
  EXPECT_EQ(FindParameter(p, "Mod"), -1);
  try {
    ApplyParameterSettings(p, {"Drive=80"});
    ADD_FAILURE();
  } catch (const EArgumentError& e) {
    // The error lists every parameter name in index order.
    EXPECT_STREQ(e.what(), "unknown parameter 'Drive' (parameters: Gain, Mix, Mode)");
  }
  // A setting without '=' or without a name is rejected.
  EXPECT_THROW(ApplyParameterSettings(p, {"Mix"}), EArgumentError);
  EXPECT_THROW(ApplyParameterSettings(p, {"=5"}), EArgumentError);
}
