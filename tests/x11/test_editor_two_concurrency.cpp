// Two plug-in instances in one process, both editors open: each editor's window keeps its
// pointer shape, tool tip, timers and input to itself, whichever thread pumps it. Headless
// (every backend records the pointer shapes it was given) and under X (an Xvfb of the suite's
// own). ThreadSanitizer and AddressSanitizer run the suite: the second editor opens, is pumped,
// dragged and closed on a thread of its own while the first is dragged.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/GUI.h"
#include "effect/Process.h"
#include "gui/KVX_GuiPixelMap.h"
#include "gui/KVX_GuiStitchedDial.h"
#include "gui/KVX_GuiStitchedPngList.h"
#include "platform/KVX_ExtCtrls.h"
#include "platform/KVX_HeadlessBackend.h"
#include "platform/KVX_System.h"
#include "platform/KVX_Timers.h"
#include "support/KVX_TestHost.h"
#include "support/x11/KVX_X11TestDisplay.h"
#include "host/lib/x11/KVX_HostX11.h"
#include "ub37t/KVX_Ub37t.h"

// Last: only the X suite places its host windows with Xlib, whose macros clash with others.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef True
#undef False

using namespace kvx;
using kvx::test::Dispatch;

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps what it allocates for the whole process (platform/KVX_Font.cpp says why).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

namespace {

// The fake clock: every reading is one millisecond later than the one before, so time passes
// with the work done, on every thread, without sleeping.
std::atomic<int64_t> GNow{0};
int64_t TickingClock() { return GNow.fetch_add(1, std::memory_order_relaxed) + 1; }
// A clock that stands still until the test moves it.
int64_t StillClock() { return GNow.load(std::memory_order_relaxed); }

// Wraps the backend a form would get and notes every pointer shape the layer gives it (touched
// on the form's thread only).
class TRecordingBackend : public TWindowBackend {
 public:
  explicit TRecordingBackend(std::unique_ptr<TWindowBackend> Inner) : FInner(std::move(Inner)) {}
  void SetParentWindow(TNativeWindowHandle Parent) override { FInner->SetParentWindow(Parent); }
  void SetVisible(bool Visible) override { FInner->SetVisible(Visible); }
  void SetBorderStyle(TBorderStyle Style) override { FInner->SetBorderStyle(Style); }
  void SetBounds(const TRect& Bounds) override { FInner->SetBounds(Bounds); }
  void SetCaption(const std::string& Caption) override { FInner->SetCaption(Caption); }
  void Invalidate() override { FInner->Invalidate(); }
  TNativeWindowHandle Handle() const override { return FInner->Handle(); }
  TRect DesktopRect() const override { return FInner->DesktopRect(); }
  void PutImage(const TSurface& Surface, const TRect& Region) override { FInner->PutImage(Surface, Region); }
  bool PollEvent(TNativeEvent& Event) override { return FInner->PollEvent(Event); }
  void SetCursor(TCursor Cursor) override {
    Cursors.push_back(Cursor);
    FInner->SetCursor(Cursor);
  }
  void WarpPointer(TPoint Client) override { FInner->WarpPointer(Client); }
  TPoint ClientToScreen(TPoint Client) const override { return FInner->ClientToScreen(Client); }
  TPoint ScreenToClient(TPoint Screen) const override { return FInner->ScreenToClient(Screen); }
  TPoint PointerPosition() const override { return FInner->PointerPosition(); }
  TShiftState QueryShiftState() const override { return FInner->QueryShiftState(); }

  // The headless backend inside, or null under X.
  THeadlessWindowBackend* Headless() const { return dynamic_cast<THeadlessWindowBackend*>(FInner.get()); }
  bool Hidden() const { return !Cursors.empty() && Cursors.back() == crNone; }

  std::vector<TCursor> Cursors;

 private:
  std::unique_ptr<TWindowBackend> FInner;
};

// The factory the forms of the suite get their backends from: headless, or the X11 backend.
std::atomic<TWindowBackendFactory> GInnerFactory{nullptr};
std::unique_ptr<TWindowBackend> RecordingFactory() {
  const TWindowBackendFactory Inner = GInnerFactory.load();
  std::unique_ptr<TWindowBackend> B = Inner != nullptr ? Inner() : nullptr;
  if (!B) B = std::make_unique<THeadlessWindowBackend>();
  return std::make_unique<TRecordingBackend>(std::move(B));
}

// One plug-in instance with its editor.
class TInstance {
 public:
  TInstance() {
    Effect = InstantiateModule(&kvx::test::QuietHostCallback, &Ub37tModuleClass);
    if (Effect == nullptr) return;
    Module = static_cast<TProcessModule*>(Effect->User);
    Dispatch(Effect, effOpen);
  }
  ~TInstance() {
    if (Effect != nullptr) Dispatch(Effect, effClose);
  }
  TInstance(const TInstance&) = delete;
  TInstance& operator=(const TInstance&) = delete;

  // Opens the editor in Parent (any handle headless, a window under X).
  bool Open(intptr_t Parent) {
    if (Dispatch(Effect, effEditOpen, 0, 0, reinterpret_cast<void*>(Parent)) != 1) return false;
    Window = dynamic_cast<TWndGUI*>(Module->EditorForm());
    Backend = Window != nullptr ? dynamic_cast<TRecordingBackend*>(Window->Backend()) : nullptr;
    Pump();
    return Backend != nullptr;
  }
  void Close() {
    Dispatch(Effect, effEditClose);
    Window = nullptr;
    Backend = nullptr;
  }
  // One idle call of the host.
  void Pump() { Dispatch(Effect, effEditIdle); }
  // A vertical drag on a control of the editor, headless, pumped after every step.
  void Drag(const TControl* C, int32_t Dy) { DragHeadless(*Window, *Backend->Headless(), C, Dy, [this] { Pump(); }); }

  template <class F>
  static void DragHeadless(TCustomForm& Form, THeadlessWindowBackend& B, const TControl* C, int32_t Dy, F&& Pump) {
    const TPoint P = C->ClientToParent(TPoint{C->Width() / 2, C->Height() / 2}, &Form);
    B.InjectMouseMove(P.X, P.Y);
    B.InjectMouseDown(P.X, P.Y);
    Pump();
    for (int32_t i = 1; i <= 4; ++i) {
      B.InjectMouseMove(P.X, P.Y + Dy * i / 4);
      Pump();
    }
    B.InjectMouseUp(P.X, P.Y + Dy);
    Pump();
  }

  PVSTEffect Effect = nullptr;
  TProcessModule* Module = nullptr;
  TWndGUI* Window = nullptr;
  TRecordingBackend* Backend = nullptr;
};

// A form of the test with one dial whose pointer lock is on: dragging it hides the pointer and
// keeps it at the dial's centre; the release shows it again.
class TLockingForm {
 public:
  explicit TLockingForm(intptr_t Parent) {
    Form = std::make_unique<TForm>();
    Backend = dynamic_cast<TRecordingBackend*>(Form->Backend());
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 120, 120);
    auto* List = new TGuiStitchedPNGList(Form.get());
    TGuiStitchedPNGCollectionItem* Item = List->Add();
    TGuiPixelMapMemory Picture;
    Picture.SetSize(40, 40 * 16);
    for (int32_t y = 0; y < Picture.Height(); ++y)
      for (int32_t x = 0; x < 40; ++x) Picture.PixelPointer(x, y)->SetARGB(0xFF000000u | uint32_t(y / 40 * 15) << 8);
    Item->SetStitchKind(skVertical);
    Item->SetGlyphCount(16);
    Item->SetPixelMap(Picture);
    Dial = new TGuiStitchedDial(Form.get());
    Dial->SetParent(Form.get());
    Dial->SetBounds(40, 40, 40, 40);
    Dial->SetImageList(List);
    Dial->SetImageIndex(0);
    Dial->SetLockCursor(true);
    Form->SetParentWindow(Parent);
    Form->Show();
    Form->ProcessMessages();
  }
  void Pump() { Form->ProcessMessages(); }

  std::unique_ptr<TForm> Form;
  TRecordingBackend* Backend = nullptr;
  TGuiStitchedDial* Dial = nullptr;
};

bool OnlyDefault(const std::vector<TCursor>& Cursors) {
  return std::all_of(Cursors.begin(), Cursors.end(), [](TCursor C) { return C == crDefault; });
}

class TwoEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    GNow = 1000;
    SetClock(StillClock);
    SetWindowBackendFactory(&RecordingFactory);
    ASSERT_NE(A.Effect, nullptr);
    ASSERT_NE(B.Effect, nullptr);
    ASSERT_TRUE(A.Open(0x4711));
    ASSERT_TRUE(B.Open(0x4712));
  }
  void TearDown() override {
    SetWindowBackendFactory(nullptr);
    SetClock(nullptr);
  }
  TInstance A, B;
};

}  // namespace

// The test form's locking dial hides the pointer of its own window only; neither editor's
// pointer changes meanwhile, and the editors' own dials never hide theirs.
TEST_F(TwoEditors, APointerLockHidesThePointerOfItsOwnWindowOnly) {
  TLockingForm T(0x4713);
  THeadlessWindowBackend& H = *T.Backend->Headless();
  const TPoint Centre{60, 60};
  H.InjectMouseMove(Centre.X, Centre.Y);
  H.InjectMouseDown(Centre.X, Centre.Y);
  T.Pump();
  const float Before = T.Dial->Value();
  for (int32_t Step = 1; Step <= 5; ++Step) {
    H.InjectMouseMove(Centre.X, Centre.Y - 6);
    T.Pump();
    ASSERT_TRUE(T.Backend->Hidden()) << "step " << Step;
    EXPECT_EQ(T.Form->Context().Cursor, crNone);
    // The pointer is held at the dial's centre (each warp's echo is skipped).
    EXPECT_EQ(H.PointerPosition(), Centre);
    // Both editors pumped and dragged meanwhile: the test form's pointer stays hidden.
    A.Drag(A.Window->DialTone, -10);
    B.Pump();
    EXPECT_TRUE(T.Backend->Hidden());
  }
  H.InjectMouseUp(Centre.X, Centre.Y);
  T.Pump();
  EXPECT_GT(T.Dial->Value(), Before);
  ASSERT_FALSE(T.Backend->Cursors.empty());
  EXPECT_EQ(T.Backend->Cursors.back(), crDefault);
  EXPECT_EQ(T.Form->Context().Cursor, crDefault);
  // A's dial (lock off) only ever asked for the default pointer; B was told nothing at all.
  EXPECT_FALSE(A.Backend->Cursors.empty());
  EXPECT_TRUE(OnlyDefault(A.Backend->Cursors));
  EXPECT_TRUE(B.Backend->Cursors.empty());
  EXPECT_EQ(A.Window->Context().Cursor, crDefault);
  EXPECT_EQ(B.Window->Context().Cursor, crDefault);
}

// A's tool tip shows and hides at A's pumps only, however often B is pumped; B's timers run at
// B's pumps only.
TEST_F(TwoEditors, AToolTipHidesAtItsOwnFormsFirstPumpAfterItsTimeout) {
  const TPoint P = A.Window->ImgRotateFront->ClientToParent(TPoint{4, 4}, A.Window);
  A.Backend->Headless()->InjectMouseMove(P.X, P.Y);
  A.Pump();
  ASSERT_EQ(A.Window->HintControl(), nullptr);
  int TimerA = 0, TimerB = 0;
  auto* OfA = new TTimer(A.Window);
  OfA->SetInterval(100);
  OfA->OnTimer = [&](TObject*) { ++TimerA; };
  auto* OfB = new TTimer(B.Window);
  OfB->SetInterval(100);
  OfB->OnTimer = [&](TObject*) { ++TimerB; };

  // The pause runs out: B's pumps show nothing, A's first pump shows the tip.
  GNow += A.Window->HintPause();
  for (int i = 0; i < 10; ++i) B.Pump();
  EXPECT_EQ(A.Window->HintControl(), nullptr);
  EXPECT_EQ(TimerA, 0);
  A.Pump();
  ASSERT_EQ(A.Window->HintControl(), A.Window->ImgRotateFront);
  EXPECT_EQ(B.Window->HintControl(), nullptr);
  const int64_t Shown = GNow;
  const int64_t HideAt = Shown + A.Window->HintHidePause();

  // 100 ms per round: ten pumps of B, then one of A.
  bool Hidden = false;
  int Rounds = 0;
  while (!Hidden) {
    GNow += 100;
    ++Rounds;
    for (int i = 0; i < 10; ++i) {
      B.Pump();
      ASSERT_EQ(A.Window->HintControl(), A.Window->ImgRotateFront) << "B's pump at " << GNow - Shown << " ms";
    }
    A.Pump();
    Hidden = A.Window->HintControl() == nullptr;
    EXPECT_EQ(Hidden, GNow >= HideAt) << GNow - Shown << " ms after it showed";
    ASSERT_LT(Rounds, 100);
  }
  EXPECT_EQ(GNow, HideAt);
  // Each form's pump ran its own timer once when the pause ran out and once per 100 ms since,
  // B's ten pumps a round no more often than A's one.
  EXPECT_EQ(TimerA, Rounds + 1);
  EXPECT_EQ(TimerB, Rounds + 1);
  EXPECT_EQ(OfA->Form(), A.Window);
  EXPECT_EQ(OfB->Form(), B.Window);
}

// A closed editor leaves the other one working: a drag writes its parameter, its tool tip and
// timers work, its pointer is its own.
TEST_F(TwoEditors, ClosingOneEditorLeavesTheOtherFullyWorking) {
  A.Drag(A.Window->DialLevel, -20);
  const float LevelA = A.Module->GetParameter(2);
  A.Close();
  EXPECT_EQ(A.Module->EditorForm(), nullptr);

  const float Tone = B.Module->GetParameter(1);
  B.Drag(B.Window->DialTone, -30);
  EXPECT_GT(B.Module->GetParameter(1), Tone);
  EXPECT_EQ(A.Module->GetParameter(2), LevelA);
  const float Raised = B.Module->GetParameter(1);
  B.Drag(B.Window->DialTone, 30);
  EXPECT_LT(B.Module->GetParameter(1), Raised);

  int Fired = 0;
  auto* Timer = new TTimer(B.Window);
  Timer->SetInterval(50);
  Timer->OnTimer = [&](TObject*) { ++Fired; };
  const TPoint P = B.Window->ImgRotateFront->ClientToParent(TPoint{4, 4}, B.Window);
  B.Backend->Headless()->InjectMouseMove(P.X, P.Y);
  B.Pump();
  GNow += B.Window->HintPause();
  B.Pump();
  EXPECT_EQ(B.Window->HintControl(), B.Window->ImgRotateFront);
  EXPECT_EQ(Fired, 1);
  GNow += B.Window->HintHidePause();
  B.Pump();
  EXPECT_EQ(B.Window->HintControl(), nullptr);
  EXPECT_EQ(Fired, 2);

  // The faces still flip, and the new face is painted.
  THeadlessWindowBackend& H = *B.Backend->Headless();
  std::vector<uint32_t> Front;
  for (int32_t y = 0; y < B.Window->Height(); ++y)
    for (int32_t x = 0; x < B.Window->Width(); ++x) Front.push_back(H.ScreenPixel(x, y));
  H.InjectMouseDown(P.X, P.Y);
  H.InjectMouseUp(P.X, P.Y);
  B.Pump();
  EXPECT_TRUE(B.Window->PanelBack->Visible());
  size_t Changed = 0;
  for (int32_t y = 0; y < B.Window->Height(); ++y)
    for (int32_t x = 0; x < B.Window->Width(); ++x)
      Changed += H.ScreenPixel(x, y) != Front[size_t(y) * size_t(B.Window->Width()) + size_t(x)];
  EXPECT_GT(Changed, Front.size() / 10);
  EXPECT_TRUE(OnlyDefault(B.Backend->Cursors));
  EXPECT_FALSE(A.Module->EditorLink().Attached());
}

// B's editor is opened, pumped, dragged and closed again and again on a thread of its own while
// A and the test form are dragged on this one. Nothing of one editor reaches the other: each
// timer runs on its own form's thread, B never sees a hidden pointer, the test form always does.
TEST_F(TwoEditors, TheSecondEditorLivesOnAThreadOfItsOwnWhileTheFirstIsDragged) {
  B.Close();
  SetClock(TickingClock);
  TLockingForm T(0x4713);
  std::atomic<int> OtherThreadTimers{0};
  const std::thread::id Main = std::this_thread::get_id();
  auto* OfA = new TTimer(A.Window);
  OfA->SetInterval(5);
  OfA->OnTimer = [&](TObject*) {
    if (std::this_thread::get_id() != Main) ++OtherThreadTimers;
  };

  std::atomic<bool> Done{false};
  std::atomic<int> Cycles{0};
  std::atomic<int> Failures{0};
  std::thread Second([&] {
    const std::thread::id Mine = std::this_thread::get_id();
    for (int Cycle = 0; Cycle < 12; ++Cycle) {
      TInstance C;
      if (C.Effect == nullptr || !C.Open(0x4800 + Cycle)) {
        ++Failures;
        break;
      }
      int Fired = 0;
      auto* Timer = new TTimer(C.Window);
      Timer->SetInterval(5);
      Timer->OnTimer = [&](TObject*) {
        if (std::this_thread::get_id() != Mine) ++OtherThreadTimers;
        ++Fired;
      };
      const TPoint Tip = C.Window->ImgRotateFront->ClientToParent(TPoint{4, 4}, C.Window);
      for (int Round = 0; Round < 6; ++Round) {
        C.Drag(C.Window->DialOutput, Round % 2 == 0 ? -12 : 12);
        C.Backend->Headless()->InjectMouseMove(Tip.X, Tip.Y);
        for (int i = 0; i < 20; ++i) C.Pump();
      }
      if (Fired == 0 || !OnlyDefault(C.Backend->Cursors)) ++Failures;
      C.Close();
      ++Cycles;
    }
    Done = true;
  });

  int Drags = 0;
  while (!Done.load() || Drags < 10) {
    A.Drag(A.Window->DialTone, Drags % 2 == 0 ? -15 : 15);
    TInstance::DragHeadless(*T.Form, *T.Backend->Headless(), T.Dial, -9, [&] { T.Pump(); });
    ++Drags;
  }
  Second.join();
  EXPECT_EQ(Failures.load(), 0);
  EXPECT_EQ(Cycles.load(), 12);
  EXPECT_EQ(OtherThreadTimers.load(), 0);
  EXPECT_TRUE(OnlyDefault(A.Backend->Cursors));
  // Every drag of the test form hid its pointer and showed it again.
  const auto& Seen = T.Backend->Cursors;
  EXPECT_EQ(std::count(Seen.begin(), Seen.end(), crDefault), Drags);
  EXPECT_GE(std::count(Seen.begin(), Seen.end(), crNone), Drags);
  EXPECT_EQ(Seen.back(), crDefault);
}

// ---- under X ----------------------------------------------------------------------------------

namespace {

// The plug-in's editors and the test form in windows of their own, side by side on the suite's
// Xvfb, driven with XTest.
class TwoEditorsX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::RequireX11Display());
    static const TWindowBackendFactory X11 = [] {
      SetWindowBackendFactory(nullptr);
      UseNativeWindowBackend();
      return WindowBackendFactory();
    }();
    ASSERT_NE(X11, nullptr);
    GInnerFactory = X11;
    SetWindowBackendFactory(&RecordingFactory);
    GNow = 1000;
    SetClock(StillClock);
    HostA = Place(0);
    HostB = Place(300);
    HostT = Place(600);
    ASSERT_TRUE(A.Open(static_cast<intptr_t>(HostA->Window())));
    ASSERT_TRUE(B.Open(static_cast<intptr_t>(HostB->Window())));
  }
  void TearDown() override {
    SetWindowBackendFactory(nullptr);
    GInnerFactory = nullptr;
    SetClock(nullptr);
  }
  // A host window at X on the screen (there is no window manager to place it), on the calling
  // thread's own connection.
  static std::unique_ptr<THostWindow> Place(int32_t X) {
    auto W = std::make_unique<THostWindow>(254, 353, "two editors");
    ::Display* d = XOpenDisplay(nullptr);
    XMoveWindow(d, W->Window(), X, 0);
    XCloseDisplay(d);
    W->Show();
    return W;
  }
  // Pumps everything until Done, for about three seconds.
  template <class F>
  bool PumpUntil(F&& Done, TLockingForm* T = nullptr) {
    for (int i = 0; i < 150; ++i) {
      for (THostWindow* W : {HostA.get(), HostB.get(), HostT.get()}) W->Pump();
      A.Pump();
      if (B.Window != nullptr) B.Pump();
      if (T != nullptr) T->Pump();
      if (Done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // A drag with the real pointer: press at P of Window, Steps moves of Dy, release.
  template <class F>
  void Drag(THostWindowId Window, TPoint P, int32_t Dy, int Steps, F&& Pump) {
    HostA->MovePointer(Window, P.X, P.Y);
    Pump();
    HostA->PressButton(1);
    Pump();
    for (int i = 1; i <= Steps; ++i) {
      HostA->MovePointer(Window, P.X, P.Y + Dy);
      Pump();
    }
    HostA->ReleaseButton(1);
    Pump();
  }

  std::unique_ptr<THostWindow> HostA, HostB, HostT;
  TInstance A, B;
};

}  // namespace

TEST_F(TwoEditorsX11, PointerLockToolTipAndCloseKeepToTheirOwnEditor) {
  TLockingForm T(static_cast<intptr_t>(HostT->Window()));
  ASSERT_NE(T.Form->Backend()->Handle(), 0);
  const auto Window = static_cast<THostWindowId>(T.Form->Backend()->Handle());
  // The lock hides the pointer of the test form's window while the drag lasts.
  const float Before = T.Dial->Value();
  bool HiddenDuringDrag = false;
  Drag(Window, TPoint{60, 60}, -8, 6, [&] {
    PumpUntil([] { return true; }, &T);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PumpUntil([] { return true; }, &T);
    HiddenDuringDrag = HiddenDuringDrag || T.Backend->Hidden();
  });
  ASSERT_TRUE(PumpUntil([&] { return T.Dial->Value() > Before && !T.Backend->Hidden(); }, &T));
  EXPECT_TRUE(HiddenDuringDrag);
  EXPECT_TRUE(A.Backend->Cursors.empty());
  EXPECT_TRUE(B.Backend->Cursors.empty());

  // A's tool tip: shown and hidden by A's pumps, never by B's ten times as many.
  const TPoint Tip = A.Window->ImgRotateFront->ClientToParent(TPoint{4, 4}, A.Window);
  HostA->MovePointer(HostA->Window(), Tip.X, Tip.Y);
  ASSERT_TRUE(PumpUntil([&] { return A.Window->HoverControl() == A.Window->ImgRotateFront; }));
  GNow += A.Window->HintPause();
  for (int i = 0; i < 10; ++i) B.Pump();
  EXPECT_EQ(A.Window->HintControl(), nullptr);
  A.Pump();
  ASSERT_EQ(A.Window->HintControl(), A.Window->ImgRotateFront);
  GNow += A.Window->HintHidePause() - 1;
  for (int i = 0; i < 10; ++i) B.Pump();
  A.Pump();
  EXPECT_EQ(A.Window->HintControl(), A.Window->ImgRotateFront);
  GNow += 1;
  for (int i = 0; i < 10; ++i) B.Pump();
  EXPECT_EQ(A.Window->HintControl(), A.Window->ImgRotateFront);
  A.Pump();
  EXPECT_EQ(A.Window->HintControl(), nullptr);

  // A closed, B still answers the pointer.
  A.Close();
  const float Tone = B.Module->GetParameter(1);
  const TPoint Knob = B.Window->DialTone->ClientToParent(TPoint{B.Window->DialTone->Width() / 2, B.Window->DialTone->Height() / 2}, B.Window);
  Drag(HostB->Window(), Knob, -30, 4, [&] {
    for (int i = 0; i < 5; ++i) {
      HostB->Pump();
      B.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return B.Module->GetParameter(1) > Tone; }));
  EXPECT_TRUE(OnlyDefault(B.Backend->Cursors));
  EXPECT_EQ(HostB->Errors(), 0);
}

// B's editor is opened, pumped and closed on a thread of its own, in a window of that thread,
// while A is dragged with the real pointer on this one.
TEST_F(TwoEditorsX11, TheSecondEditorOpensAndClosesOnItsOwnThreadWhileTheFirstIsDragged) {
  B.Close();
  std::atomic<bool> Done{false};
  std::atomic<int> Failures{0};
  std::thread Second([&] {
    for (int Cycle = 0; Cycle < 5; ++Cycle) {
      TInstance C;
      // Beside A's window, never over it: the pointer that drags A must find A.
      std::unique_ptr<THostWindow> Placed = Place(300);
      THostWindow& Host = *Placed;
      if (C.Effect == nullptr || !C.Open(static_cast<intptr_t>(Host.Window()))) {
        ++Failures;
        break;
      }
      for (int i = 0; i < 20; ++i) {
        Host.Pump();
        C.Pump();
      }
      if (!C.Backend->Cursors.empty()) ++Failures;
      C.Close();
    }
    Done = true;
  });
  const TPoint Knob = A.Window->DialLevel->ClientToParent(TPoint{A.Window->DialLevel->Width() / 2, A.Window->DialLevel->Height() / 2}, A.Window);
  int Drags = 0;
  const float Level = A.Module->GetParameter(2);
  while (!Done.load() || Drags < 2) {
    Drag(HostA->Window(), Knob, Drags % 2 == 0 ? -20 : 10, 3, [&] {
      HostA->Pump();
      A.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      HostA->Pump();
      A.Pump();
    });
    ++Drags;
  }
  Second.join();
  EXPECT_EQ(Failures.load(), 0);
  EXPECT_TRUE(PumpUntil([&] { return A.Module->GetParameter(2) != Level; }));
  EXPECT_TRUE(OnlyDefault(A.Backend->Cursors));
  EXPECT_EQ(HostA->Errors(), 0);
}
