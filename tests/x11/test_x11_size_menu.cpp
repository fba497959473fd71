// The Size menu of the plug-in's editor under a real X server: a right click on a face's
// background picture opens it, a choice resizes the running editor, effEditGetRect follows, the
// host is asked to resize its window when it can (and the editor works at its new size when it
// cannot), the choice holds for editors opened afterwards, and two editors keep their own
// scales. A suite of its own: the choice lasts as long as the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "effect/Process.h"
#include "host/lib/KVX_HostPlugin.h"
#include "host/lib/x11/KVX_HostEditor.h"
#include "host/lib/x11/KVX_HostX11.h"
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
// The menu: its title, then 100, 125, 150, 175 and 200 %.
constexpr int32_t CMenuRows = 6;
constexpr int32_t CRow100 = 1, CRow200 = 5;

// One plug-in with its editor open in a host window of its own.
struct TEditor {
  // At (X, Y) of the screen, so that two editors do not cover each other.
  TEditor(bool CanSizeWindow, int32_t X, int32_t Y) : Plugin(CPlugin) {
    Plugin.SetCanSizeWindow(CanSizeWindow);
    Plugin.Open();
    Session = std::make_unique<TEditorSession>(Plugin, "size menu");
    Session->Window().Move(X, Y);
    Session->OnSizeRequest = [this](int32_t Width, int32_t Height) {
      Requests.push_back(std::to_string(Width) + "x" + std::to_string(Height));
    };
    Child = Session->WaitForEditorWindow();
    Session->IdleFor(100);
  }
  ~TEditor() {
    Session.reset();
    Plugin.Close();
  }
  std::vector<uint32_t> Capture(int32_t& Width, int32_t& Height) {
    return Session->Window().Capture(Child, Width, Height);
  }
  std::array<int32_t, 2> EditorSize() {
    TWindowGeometry g;
    Session->Window().Geometry(Child, g);
    return {g.Width, g.Height};
  }
  std::array<int32_t, 2> Rect() {
    ERect* r = nullptr;
    Plugin.Dispatch(effEditGetRect, 0, 0, &r);
    return r ? std::array<int32_t, 2>{r->right - r->left, r->bottom - r->top} : std::array<int32_t, 2>{0, 0};
  }
  // The pointer moves there first, so the editor knows where it is before the press.
  void Click(int32_t X, int32_t Y, unsigned Button = 1) {
    Session->Window().MovePointer(Session->Window().Window(), X, Y);
    Session->IdleFor(60);
    Session->Window().PressButton(Button);
    Session->Window().ReleaseButton(Button);
    Session->IdleFor(150);
  }
  // A right click at (X, Y) opens the menu; the area it covers (left, top, right, bottom,
  // inclusive) is where the picture changed.
  std::array<int32_t, 4> OpenMenu(int32_t X, int32_t Y) {
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> Before = Capture(w, h);
    Click(X, Y, 3);
    int32_t w2 = 0, h2 = 0;
    const std::vector<uint32_t> After = Capture(w2, h2);
    std::array<int32_t, 4> Area{w, h, -1, -1};
    if (w != w2 || h != h2) return Area;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (Before[size_t(y) * size_t(w) + size_t(x)] != After[size_t(y) * size_t(w) + size_t(x)]) {
          Area[0] = std::min(Area[0], x), Area[2] = std::max(Area[2], x);
          Area[1] = std::min(Area[1], y), Area[3] = std::max(Area[3], y);
        }
    return Area;
  }
  // The centre of a row of the open menu.
  static std::array<int32_t, 2> Row(const std::array<int32_t, 4>& Menu, int32_t Index) {
    const int32_t Height = Menu[3] - Menu[1] + 1;
    return {(Menu[0] + Menu[2]) / 2, Menu[1] + Height * (2 * Index + 1) / (2 * CMenuRows)};
  }
  // Dark pixels (the check mark) in the left margin of a row of the open menu.
  int32_t MarkPixels(const std::array<int32_t, 4>& Menu, int32_t Index) {
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = Capture(w, h);
    const int32_t RowHeight = (Menu[3] - Menu[1] + 1) / CMenuRows;
    const int32_t Top = Menu[1] + Index * RowHeight;
    int32_t Count = 0;
    for (int32_t y = Top + 2; y < Top + RowHeight - 2; ++y)
      for (int32_t x = Menu[0] + 2; x < Menu[0] + RowHeight * 3 / 4; ++x)
        Count += (px[size_t(y) * size_t(w) + size_t(x)] & 0xFFu) < 0x60u ? 1 : 0;
    return Count;
  }
  // Chooses a size: the menu at (X, Y), then its row.
  void Choose(int32_t X, int32_t Y, int32_t Index) {
    const auto Menu = OpenMenu(X, Y);
    ASSERT_GE(Menu[2], Menu[0]) << "no menu appeared";
    const auto P = Row(Menu, Index);
    Click(P[0], P[1]);
  }

  TVstHostPlugin Plugin;
  std::unique_ptr<TEditorSession> Session;
  THostWindowId Child = 0;
  std::vector<std::string> Requests;
};

using TSize = std::array<int32_t, 2>;

}  // namespace

TEST(SizeMenu, SwitchesARunningEditorAndHoldsForTheNextOnes) {
  ASSERT_TRUE(RequireX11Display());
  TScopedX11Resources Resources("");
  auto A = std::make_unique<TEditor>(true, 0, 0);
  auto B = std::make_unique<TEditor>(false, 600, 0);
  ASSERT_NE(A->Child, 0u);
  ASSERT_NE(B->Child, 0u);
  ASSERT_EQ(A->EditorSize(), (TSize{254, 353}));

  // A right click on a control is not the face's: the slider's own menu, not Size.
  const auto SliderMenu = A->OpenMenu(126, 341);
  ASSERT_GE(SliderMenu[2], SliderMenu[0]);
  EXPECT_LT(SliderMenu[3] - SliderMenu[1], 60) << "one item, not six";
  A->Click(5, 5);  // closes it

  // 100 % is checked; choosing 200 % resizes the editor and asks the host, whose window
  // follows.
  const auto Menu = A->OpenMenu(20, 150);
  ASSERT_GE(Menu[2], Menu[0]) << "no menu appeared";
  EXPECT_GT(A->MarkPixels(Menu, CRow100), 3);
  EXPECT_EQ(A->MarkPixels(Menu, CRow200), 0);
  const auto P = TEditor::Row(Menu, CRow200);
  A->Click(P[0], P[1]);
  EXPECT_EQ(A->EditorSize(), (TSize{508, 706}));
  EXPECT_EQ(A->Rect(), (TSize{508, 706}));
  EXPECT_EQ(A->Requests, (std::vector<std::string>{"508x706"}));
  EXPECT_EQ(A->Session->Width(), 508);
  // The other editor keeps its scale.
  EXPECT_EQ(B->EditorSize(), (TSize{254, 353}));

  // At 200 % the menu opens from the same spot of the face (twice the pixels), 200 % checked;
  // back to 100 %.
  const auto Menu2 = A->OpenMenu(40, 300);
  ASSERT_GE(Menu2[2], Menu2[0]);
  EXPECT_GT(A->MarkPixels(Menu2, CRow200), 3);
  EXPECT_EQ(A->MarkPixels(Menu2, CRow100), 0);
  const auto P2 = TEditor::Row(Menu2, CRow100);
  A->Click(P2[0], P2[1]);
  EXPECT_EQ(A->EditorSize(), (TSize{254, 353}));
  EXPECT_EQ(A->Rect(), (TSize{254, 353}));
  EXPECT_EQ(A->Requests, (std::vector<std::string>{"508x706", "254x353"}));

  // A host that cannot resize is not asked; the editor has its new size all the same, says so
  // in effEditGetRect, and works at it once the host's window holds it: the footswitch at its
  // place at 200 %.
  B->Choose(20, 150, CRow200);
  EXPECT_TRUE(B->Requests.empty());
  EXPECT_EQ(B->EditorSize(), (TSize{508, 706}));
  EXPECT_EQ(B->Rect(), (TSize{508, 706}));
  EXPECT_TRUE(B->Session->FitToEditor());
  B->Session->IdleFor(100);
  const float Bypass = B->Plugin.Parameter(opBypass);
  B->Click(2 * 127, 2 * 248);
  EXPECT_NE(B->Plugin.Parameter(opBypass), Bypass);
  EXPECT_EQ(B->Session->Window().Errors(), 0);

  // The choice holds for the editors opened afterwards, whatever factor their host gives.
  A.reset();
  TVstHostPlugin C(CPlugin);
  C.Open();
  C.Dispatch(effVendorSpecific, CHostScaleIndex, CHostScaleValue, nullptr, 1.0f);
  {
    TEditorSession Editor(C, "size menu, later");
    EXPECT_EQ(Editor.SizeBeforeOpenWidth(), 508);
    EXPECT_EQ(Editor.Width(), 508);
    EXPECT_EQ(Editor.Height(), 706);
  }
  C.Close();
}
