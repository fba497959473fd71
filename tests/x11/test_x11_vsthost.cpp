// vsthost edit and vsthost screenshot as a user runs them, on our test plug-in and on a
// third-party plug-in from Debian (dpf-plugins-vst: used only as a subject to host).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/lib/x11/KVX_HostEditor.h"
#include "support/KVX_ChildProcess.h"
#include "support/KVX_TestHost.h"
#include "support/x11/KVX_X11TestDisplay.h"

using namespace kvx;
using namespace kvx::test;

namespace {

const std::string CHost = KVX_BUILD_DIR "/vsthost";
const std::string CThirdParty = "/usr/lib/vst/3BandEQ-vst.so";

TChildResult Host(std::vector<std::string> Args) {
  Args.insert(Args.begin(), CHost);
  return RunChild(Args);
}

// Under AddressSanitizer the third-party plug-in's own leaks (it and its OpenGL stack, unloaded
// by then) would fail vsthost's exit; only ours are checked.
struct TThirdPartyLeaksIgnored {
  TScopedEnv Options{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"};
};

// The third-party editor gives up (and crashes) when its own connection to a busy server fails
// ("Failed to create Pugl view"); that run says nothing about vsthost, so it is run again after a
// pause, and a plug-in that never manages to connect skips the test rather than failing ours.
constexpr const char* CThirdPartyGaveUp = "Failed to create Pugl view";

TChildResult ThirdPartyHost(const std::vector<std::string>& Args) {
  TChildResult r;
  for (int Try = 0; Try < 5; ++Try) {
    if (Try > 0) usleep(300000);
    r = Host(Args);
    if (r.Stderr.find(CThirdPartyGaveUp) == std::string::npos) break;
  }
  return r;
}

#define SKIP_IF_THIRD_PARTY_GAVE_UP(r)                                                   \
  if ((r).Stderr.find(CThirdPartyGaveUp) != std::string::npos)                           \
  GTEST_SKIP() << "the third-party editor could not connect to the server in 5 tries:\n" \
               << (r).Stderr

std::string TempPng(const char* Name) {
  return (std::filesystem::temp_directory_path() / (std::string("kvx_x11_") + std::to_string(getpid()) + Name)).string();
}

}  // namespace

TEST(VsthostEditor, UsageMistakes) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"screenshot"}, "screenshot needs a PLUGIN"},
      {{"screenshot", CThirdParty}, "screenshot needs -o FILE.png"},
      {{"screenshot", CThirdParty, "-o", "x.png", "--click", "10"}, "--click takes X,Y"},
      {{"screenshot", CThirdParty, "-o", "x.png", "--click", "-1,5"}, "--click takes X,Y"},
      {{"screenshot", CThirdParty, "-o", "x.png", "--after-ms", "soon"}, "--after-ms takes a number"},
      {{"edit", CThirdParty, "--seconds"}, "--seconds needs a value"},
      {{"edit", CThirdParty, "--scale", "1.1"}, "--scale takes 1, 1.25, 1.5, 1.75 or 2"},
      {{"screenshot", CThirdParty, "-o", "x.png", "--scale", "200%"}, "--scale takes 1, 1.25, 1.5, 1.75 or 2"},
      {{"edit", CThirdParty, "--frobnicate"}, "edit takes no option '--frobnicate'"},
  };
  for (const auto& [args, message] : cases) {
    const TChildResult r = Host(args);
    EXPECT_EQ(r.ExitCode, 2) << args.back();
    EXPECT_NE(r.Stderr.find(message), std::string::npos) << r.Stderr;
  }
}

TEST(VsthostEditor, ScreenshotOfAThirdPartyEditorStartsItsOwnServer) {
  if (!std::filesystem::exists(CThirdParty)) GTEST_SKIP() << "dpf-plugins-vst is not installed";
  const std::string out = TempPng("_thirdparty.png");
  TChildResult r;
  {
    TThirdPartyLeaksIgnored Leaks;
    TScopedEnv NoDisplay("DISPLAY", nullptr);
    r = ThirdPartyHost({"screenshot", CThirdParty, "-o", out});
  }
  SKIP_IF_THIRD_PARTY_GAVE_UP(r);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_NE(r.Stdout.find("on Xvfb"), std::string::npos) << r.Stdout;
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> px = LoadArgbPng(out, w, h);
  std::filesystem::remove(out);
  // The editor's own size, and a picture rather than an empty window.
  EXPECT_EQ(w, 392);
  EXPECT_EQ(h, 372);
  std::set<uint32_t> colours(px.begin(), px.end());
  EXPECT_GT(colours.size(), 500u);
}

TEST(VsthostEditor, EditPrintsTheChangesAThirdPartyEditorSends) {
  if (!std::filesystem::exists(CThirdParty)) GTEST_SKIP() << "dpf-plugins-vst is not installed";
  ASSERT_TRUE(RequireX11Display());
  // A click on the Low slider's track.
  TThirdPartyLeaksIgnored Leaks;
  const TChildResult r = ThirdPartyHost({"edit", CThirdParty, "--click", "80,200", "--seconds", "0.5"});
  SKIP_IF_THIRD_PARTY_GAVE_UP(r);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_NE(r.Stdout.find("automate   0 Low"), std::string::npos) << r.Stdout;
}

TEST(VsthostEditor, ScreenshotsOfThePedalAtEveryScaleHaveTheRoundedSizes) {
  ASSERT_TRUE(RequireX11Display());
  const struct {
    const char* Factor;
    int32_t Width, Height;
  } Cases[] = {{"1", 254, 353}, {"1.25", 318, 441}, {"1.5", 381, 530}, {"1.75", 444, 618}, {"2", 508, 706}};
  for (const auto& c : Cases) {
    for (bool Back : {false, true}) {
      const std::string out = TempPng("_scaled.png");
      std::vector<std::string> args = {"screenshot", KVX_BUILD_DIR "/ub37t.so", "-o", out, "--scale", c.Factor};
      // The arrow's centre at the scale, in the editor's pixels.
      const double f = std::stod(c.Factor);
      if (Back)
        args.insert(args.end(), {"--click", std::to_string(int(127 * f)) + "," + std::to_string(int(303 * f))});
      const TChildResult r = Host(args);
      ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
      int32_t w = 0, h = 0;
      const std::vector<uint32_t> px = LoadArgbPng(out, w, h);
      std::filesystem::remove(out);
      EXPECT_EQ(w, c.Width) << c.Factor;
      EXPECT_EQ(h, c.Height) << c.Factor;
      // The lit LED's red around its place on the front face; the back face has none there.
      const auto At = [&](int32_t x, int32_t y) { return px[size_t(y) * size_t(w) + size_t(x)]; };
      int32_t Red = 0;
      const int32_t R = int32_t(4 * f);
      for (int32_t y = int32_t(107 * f) - R; y <= int32_t(107 * f) + R; ++y)
        for (int32_t x = int32_t(211 * f) - R; x <= int32_t(211 * f) + R; ++x) {
          const uint32_t P = At(x, y);
          Red += ((P >> 16) & 0xFF) > 2 * ((P >> 8) & 0xFF) + 40;
        }
      if (Back) EXPECT_EQ(Red, 0) << c.Factor << " back";
      else EXPECT_GT(Red, (2 * R + 1) * (2 * R + 1) / 4) << c.Factor << " front";
    }
  }
}

TEST(VsthostEditor, ScreenshotOfOurTestEditorBeforeAndAfterAClick) {
  ASSERT_TRUE(RequireX11Display());
  const std::string plugin = KVX_TESTPLUGIN_DIR "/x11_editor.so";
  struct TCase {
    std::vector<std::string> Extra;
    uint32_t Toggle;
  };
  // Red while Toggle is off; a click on it (editor coordinates) turns it green.
  for (const TCase& c : {TCase{{}, 0xFFFF0000u}, TCase{{"--click", "40,40"}, 0xFF00FF00u},
                         TCase{{"--set", "Toggle=@1"}, 0xFF00FF00u}}) {
    const std::string out = TempPng("_ours.png");
    std::vector<std::string> args = {"screenshot", plugin, "-o", out};
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    const TChildResult r = Host(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = LoadArgbPng(out, w, h);
    std::filesystem::remove(out);
    ASSERT_EQ(w, 254);
    ASSERT_EQ(h, 353);
    auto At = [&](int32_t x, int32_t y) { return px[size_t(y) * size_t(w) + size_t(x)]; };
    EXPECT_EQ(At(30, 30), c.Toggle) << args.back();
    EXPECT_EQ(At(119, 79), c.Toggle);
    EXPECT_EQ(At(120, 80), 0xFF404040u);
    EXPECT_EQ(At(30, 130), 0xFF0000FFu);
    EXPECT_EQ(At(0, 0), 0xFF404040u);
  }
}

TEST(VsthostEditor, EditPrintsTheChangesOurTestEditorSends) {
  ASSERT_TRUE(RequireX11Display());
  const TChildResult r =
      Host({"edit", KVX_TESTPLUGIN_DIR "/x11_editor.so", "--click", "40,40", "--click", "40,40", "--seconds", "0.2"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  const std::vector<std::string> lines = SplitLines(r.Stdout);
  std::vector<std::string> automated;
  for (const std::string& l : lines)
    if (l.rfind("automate", 0) == 0) automated.push_back(l);
  ASSERT_EQ(automated.size(), 2u) << r.Stdout;
  EXPECT_NE(automated[0].find("automate   0 Toggle           1.000000"), std::string::npos) << automated[0];
  EXPECT_NE(automated[1].find("automate   0 Toggle           0.000000"), std::string::npos) << automated[1];
}

// vsthost prints the gestures around the changes, for any plug-in: here a click on our editor's
// footswitch.
TEST(VsthostEditor, EditPrintsTheGesturesAroundTheChanges) {
  ASSERT_TRUE(RequireX11Display());
  const TChildResult r = Host({"edit", KVX_BUILD_DIR "/ub37t.so", "--click", "127,248", "--seconds", "0.2"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  std::vector<std::string> told;
  for (const std::string& l : SplitLines(r.Stdout))
    if (l.rfind("automate", 0) == 0 || l.rfind("begin", 0) == 0 || l.rfind("end", 0) == 0) told.push_back(l);
  ASSERT_EQ(told.size(), 3u) << r.Stdout;
  EXPECT_EQ(told[0], "begin  3 Bypass");
  EXPECT_EQ(told[1].rfind("automate   3 Bypass           1.000000", 0), 0u) << told[1];
  EXPECT_EQ(told[2], "end    3 Bypass");
}
