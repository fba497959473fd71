// The editor's size under a real X server: the desktop's density read from the display's
// resources (as xrdb sets them), and a host that resizes its window when the editor asks
// (vsthost) or that cannot, and still gets the editor's new size from effEditGetRect.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/lib/x11/KVX_HostEditor.h"
#include "platform/KVX_System.h"
#include "support/KVX_ChildProcess.h"
#include "support/KVX_TestHost.h"
#include "support/x11/KVX_X11TestDisplay.h"

using namespace kvx;
using namespace kvx::test;

namespace {

const std::string CHost = KVX_BUILD_DIR "/vsthost";
const std::string CTestEditor = KVX_TESTPLUGIN_DIR "/x11_editor.so";
// The test editor's grey form; a left click on it doubles the editor.
constexpr uint32_t CFormGrey = 0xFF404040u;

TChildResult Host(std::vector<std::string> Args) {
  Args.insert(Args.begin(), CHost);
  return RunChild(Args);
}

std::string TempPng(const char* Name) {
  return (std::filesystem::temp_directory_path() / (std::string("kvx_sizes_") + std::to_string(getpid()) + Name))
      .string();
}

}  // namespace

TEST(SystemScale, XftDpiOfTheDisplayIsReadWithoutAWindow) {
  ASSERT_TRUE(RequireX11Display());
  const struct {
    const char* Resources;
    double Factor;
  } Cases[] = {
      {"Xft.dpi:\t192\n", 2.0},
      {"Xft.antialias:\t1\nXft.dpi:\t144\n", 1.5},
      {"Xft.antialias:\t1\n", 0.0},
      {"", 0.0},  // no database at all
  };
  for (const auto& c : Cases) {
    TScopedX11Resources Resources(c.Resources);
    EXPECT_DOUBLE_EQ(SystemScaleFactor(), c.Factor) << c.Resources;
  }
}

TEST(SystemScale, NoDisplayMeansTheSystemSaysNothing) {
  TScopedEnv NoDisplay("DISPLAY", ":999999");
  EXPECT_DOUBLE_EQ(SystemScaleFactor(), 0.0);
}

TEST(HostWindowSize, VsthostEditPrintsTheSizeTheEditorAsksFor) {
  ASSERT_TRUE(RequireX11Display());
  // Bigger, then back.
  const TChildResult r = Host({"edit", CTestEditor, "--click", "200,300", "--click", "400,600", "--seconds", "0.2"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  std::vector<std::string> sizes;
  for (const std::string& l : SplitLines(r.Stdout))
    if (l.rfind("size ", 0) == 0) sizes.push_back(l);
  EXPECT_EQ(sizes, (std::vector<std::string>{"size 508 706", "size 254 353"})) << r.Stdout;
}

TEST(HostWindowSize, ScreenshotHasTheSizeTheEditorHasAfterItsClicks) {
  ASSERT_TRUE(RequireX11Display());
  const std::string out = TempPng("_grown.png");
  const TChildResult r = Host({"screenshot", CTestEditor, "-o", out, "--click", "200,300"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> px = LoadArgbPng(out, w, h);
  std::filesystem::remove(out);
  ASSERT_EQ(w, 508);
  ASSERT_EQ(h, 706);
  // The editor fills the grown window: its grey reaches the far corner.
  EXPECT_EQ(px[size_t(700) * size_t(w) + 500], CFormGrey);
  EXPECT_EQ(px[size_t(30) * size_t(w) + 30], 0xFFFF0000u);  // the toggle, where it was
}

TEST(HostWindowSize, AHostThatCannotResizeStillGetsTheEditorsNewSize) {
  ASSERT_TRUE(RequireX11Display());
  for (const bool CanSize : {true, false}) {
    TVstHostPlugin p(CTestEditor);
    p.SetCanSizeWindow(CanSize);
    p.Open();
    int Requests = 0;
    {
      TEditorSession editor(p, "sizes");
      editor.OnSizeRequest = [&](int32_t, int32_t) { ++Requests; };
      ASSERT_NE(editor.WaitForEditorWindow(), 0u);
      editor.Click(200, 300);
      // Only a host that said it can was asked, and its window followed at once.
      EXPECT_EQ(Requests, CanSize ? 1 : 0);
      EXPECT_EQ(editor.Width(), CanSize ? 508 : 254);
      ERect* Rect = nullptr;
      EXPECT_EQ(p.Dispatch(effEditGetRect, 0, 0, &Rect), 1);
      ASSERT_NE(Rect, nullptr);
      EXPECT_EQ(Rect->right - Rect->left, 508);
      EXPECT_EQ(Rect->bottom - Rect->top, 706);
      // The host that could not be asked takes the new size from the rectangle; the editor
      // works at it: a click on the toggle still reaches it.
      EXPECT_EQ(editor.FitToEditor(), !CanSize);
      EXPECT_EQ(editor.Width(), 508);
      EXPECT_EQ(editor.Height(), 706);
      editor.Click(40, 40);
      EXPECT_FLOAT_EQ(p.Parameter(0), 1.0f);
      editor.Close();
    }
    p.Close();
  }
}
