// Which size the plug-in's editor opens at under a real X server: the desktop's Xft.dpi (set
// in the display's resources, as xrdb does) when the host gives no factor, the host's factor
// whatever Xft.dpi says, and effEditGetRect before opening giving the size the editor then has.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/lib/KVX_HostPlugin.h"
#include "host/lib/x11/KVX_HostEditor.h"
#include "host/lib/x11/KVX_HostX11.h"
#include "support/KVX_ChildProcess.h"
#include "support/x11/KVX_X11TestDisplay.h"

using namespace kvx;
using namespace kvx::test;

#if defined(__SANITIZE_ADDRESS__)
// The plug-in's texts go through fontconfig, which keeps its blocks for the whole process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

namespace {

const std::string CPlugin = KVX_BUILD_DIR "/ub37t.so";

struct TOpened {
  int32_t BeforeWidth, BeforeHeight;  // effEditGetRect before effEditOpen
  int32_t Width, Height;              // the editor's window once open
};

// Opens the editor as a host does, after giving it HostFactor (0: none), and measures it.
TOpened OpenEditor(float HostFactor) {
  TVstHostPlugin p(CPlugin);
  p.Open();
  if (HostFactor != 0) {
    EXPECT_EQ(p.Dispatch(effVendorSpecific, CHostScaleIndex, CHostScaleValue, nullptr, HostFactor), 1);
  }
  TOpened r{};
  {
    TEditorSession editor(p, "sizes");
    const THostWindowId Child = editor.WaitForEditorWindow();
    EXPECT_NE(Child, 0u);
    TWindowGeometry g;
    EXPECT_TRUE(editor.Window().Geometry(Child, g));
    r = TOpened{editor.SizeBeforeOpenWidth(), editor.SizeBeforeOpenHeight(), g.Width, g.Height};
    EXPECT_EQ(editor.Window().Errors(), 0);
  }
  p.Close();
  return r;
}

}  // namespace

TEST(EditorOpensAt, TheDesktopsDensityUnlessTheHostGivesAFactor) {
  ASSERT_TRUE(RequireX11Display());
  const struct {
    const char* Resources;
    float HostFactor;
    int32_t Width, Height;
  } Cases[] = {
      {"", 0, 254, 353},                      // nothing says anything: 100 %
      {"Xft.dpi:\t192\n", 0, 508, 706},       // a 200 % desktop
      {"Xft.dpi:\t144\n", 0, 381, 530},
      {"Xft.dpi:\t108\n", 0, 318, 441},       // 1.125: halfway, the larger step
      {"Xft.dpi:\t192\n", 1.5f, 381, 530},    // the host's factor, never times the desktop's
      {"Xft.dpi:\t192\n", 1.0f, 254, 353},
      {"", 2.0f, 508, 706},
  };
  for (const auto& c : Cases) {
    TScopedX11Resources Resources(c.Resources);
    const TOpened o = OpenEditor(c.HostFactor);
    SCOPED_TRACE(std::string(c.Resources) + " host " + std::to_string(c.HostFactor));
    EXPECT_EQ(o.Width, c.Width);
    EXPECT_EQ(o.Height, c.Height);
    // Hosts that size their window from the first answer get the editor's size.
    EXPECT_EQ(o.BeforeWidth, c.Width);
    EXPECT_EQ(o.BeforeHeight, c.Height);
  }
}

TEST(EditorOpensAt, TheHostsFactorAfterOpeningResizesTheEditorAndTheHostsWindow) {
  ASSERT_TRUE(RequireX11Display());
  TScopedX11Resources Resources("Xft.dpi:\t192\n");
  TVstHostPlugin p(CPlugin);
  p.Open();
  {
    TEditorSession editor(p, "sizes");
    int Requests = 0;
    editor.OnSizeRequest = [&](int32_t, int32_t) { ++Requests; };
    const THostWindowId Child = editor.WaitForEditorWindow();
    ASSERT_NE(Child, 0u);
    EXPECT_EQ(editor.Width(), 508);
    // Some hosts give their factor only once the editor is open.
    EXPECT_EQ(p.Dispatch(effVendorSpecific, CHostScaleIndex, CHostScaleValue, nullptr, 1.25f), 1);
    editor.IdleFor(100);
    EXPECT_EQ(Requests, 1);
    EXPECT_EQ(editor.Width(), 318);
    EXPECT_EQ(editor.Height(), 441);
    TWindowGeometry g;
    ASSERT_TRUE(editor.Window().Geometry(Child, g));
    EXPECT_EQ(g.Width, 318);
    EXPECT_EQ(g.Height, 441);
    ERect* Rect = nullptr;
    EXPECT_EQ(p.Dispatch(effEditGetRect, 0, 0, &Rect), 1);
    ASSERT_NE(Rect, nullptr);
    EXPECT_EQ(Rect->right, 318);
    EXPECT_EQ(Rect->bottom, 441);
    EXPECT_EQ(editor.Window().Errors(), 0);
  }
  p.Close();
}

// vsthost gives its factor only when told to: without --scale the desktop's density decides.
TEST(EditorOpensAt, VsthostScreenshotsAtTheDesktopsDensityOrAtItsScale) {
  ASSERT_TRUE(RequireX11Display());
  TScopedX11Resources Resources("Xft.dpi:\t192\n");
  const std::string Out =
      (std::filesystem::temp_directory_path() / ("kvx_sizes_" + std::to_string(getpid()) + ".png")).string();
  const struct {
    std::vector<std::string> Extra;
    int32_t Width, Height;
  } Cases[] = {{{}, 508, 706}, {{"--scale", "1.5"}, 381, 530}, {{"--scale", "1"}, 254, 353}};
  for (const auto& c : Cases) {
    std::vector<std::string> Args = {KVX_BUILD_DIR "/vsthost", "screenshot", CPlugin, "-o", Out};
    Args.insert(Args.end(), c.Extra.begin(), c.Extra.end());
    const TChildResult r = RunChild(Args);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    int32_t w = 0, h = 0;
    LoadArgbPng(Out, w, h);
    std::filesystem::remove(Out);
    EXPECT_EQ(w, c.Width) << r.Stdout;
    EXPECT_EQ(h, c.Height);
  }
}
