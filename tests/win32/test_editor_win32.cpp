// The plug-in's editor for real under Windows (Wine in the test command): ub37t.dll loaded by a
// test host, its editor a child of the host's window, its pixels read back through the host's
// window and driven with SendInput as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/GUI.h"
#include "effect/Process.h"
#include "gui/KVX_GuiLabel.h"
#include "gui/KVX_GuiStitchedDial.h"
#include "host/lib/KVX_HostPlugin.h"
#include "platform/KVX_ExtCtrls.h"
#include "platform/win32/KVX_Win32Backend.h"
#include "support/KVX_TestHost.h"
#include "ub37t/KVX_Ub37t.h"

// After the layer's headers: <windows.h> defines the virtual keys they name as macros.
#include <windows.h>

using namespace kvx;
using kvx::test::Dispatch;

namespace {

const std::string CPlugin = KVX_BUILD_DIR "/ub37t" KVX_MODULE_SUFFIX;
constexpr int32_t CW = TWndGUI::CFaceWidth, CH = TWndGUI::CFaceHeight;

struct TPoint2 {
  int32_t X, Y;
};
// Editor coordinates of the controls' centres.
constexpr TPoint2 CLevel{60, 66}, CTone{126, 66}, COutput{192, 66}, CBypass{127, 248}, CSlider{126, 341},
    CFaceBackground{10, 10};

// ---- the host's window ------------------------------------------------------------------------

std::atomic<int> GHostWheels{0};

LRESULT CALLBACK HostProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_MOUSEWHEEL) {
    ++GHostWheels;
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

// A top-level window without a frame, as a host's plug-in window, at a place of the screen.
HWND CreateHostWindow(int32_t X, int32_t Y) {
  static const ATOM Class = [] {
    WNDCLASSEXW C{};
    C.cbSize = sizeof(C);
    C.lpfnWndProc = &HostProc;
    C.hInstance = GetModuleHandleW(nullptr);
    C.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    C.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    C.lpszClassName = L"kvx test host";
    return RegisterClassExW(&C);
  }();
  if (Class == 0) return nullptr;
  return CreateWindowExW(0, L"kvx test host", L"host", WS_POPUP | WS_VISIBLE, X, Y, CW + 40, CH + 40, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

void PumpMessages() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
}

// The host window's first child (the editor), or null.
HWND EditorOf(HWND Host) { return GetWindow(Host, GW_CHILD); }

// The pixels at the host's client origin, CW x CH, read through the host's window DC (0x00RRGGBB).
std::vector<uint32_t> Capture(HWND Host) {
  std::vector<uint32_t> Result;
  HDC DC = GetDC(Host);
  HDC Memory = CreateCompatibleDC(DC);
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
  Info.bmiHeader.biWidth = CW;
  Info.bmiHeader.biHeight = -CH;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  void* Bits = nullptr;
  HBITMAP Dib = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (Dib != nullptr && Bits != nullptr) {
    HGDIOBJ Old = SelectObject(Memory, Dib);
    BitBlt(Memory, 0, 0, CW, CH, DC, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* P = static_cast<const uint32_t*>(Bits);
    Result.assign(P, P + size_t(CW) * size_t(CH));
    for (uint32_t& Pixel : Result) Pixel &= 0xFFFFFFu;
    SelectObject(Memory, Old);
    DeleteObject(Dib);
  }
  DeleteDC(Memory);
  ReleaseDC(Host, DC);
  return Result;
}

// The smallest area holding every pixel that differs (Left, Top, Right, Bottom inclusive; Right <
// Left when none does).
std::array<int32_t, 4> ChangedArea(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  int32_t Left = CW, Top = CH, Right = -1, Bottom = -1;
  for (int32_t y = 0; y < CH; ++y)
    for (int32_t x = 0; x < CW; ++x)
      if (A[size_t(y) * CW + size_t(x)] != B[size_t(y) * CW + size_t(x)]) {
        Left = std::min(Left, x), Right = std::max(Right, x);
        Top = std::min(Top, y), Bottom = std::max(Bottom, y);
      }
  return {Left, Top, Right, Bottom};
}

// ---- input as a user gives it ---------------------------------------------------------------

void Send(INPUT In) { SendInput(1, &In, sizeof(In)); }

// Moves the pointer to a screen position through the input stream (absolute, normalised).
void MoveScreen(int32_t X, int32_t Y) {
  const int32_t W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  INPUT In{};
  In.type = INPUT_MOUSE;
  In.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  In.mi.dx = (X * 65536 + W / 2) / W;
  In.mi.dy = (Y * 65536 + H / 2) / H;
  Send(In);
}

void Button(int Which, bool Down) {
  static constexpr DWORD CDown[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_MIDDLEDOWN};
  static constexpr DWORD CUp[] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEUP};
  INPUT In{};
  In.type = INPUT_MOUSE;
  In.mi.dwFlags = Down ? CDown[Which] : CUp[Which];
  Send(In);
}

void Key(WORD VirtualKey, bool Down) {
  INPUT In{};
  In.type = INPUT_KEYBOARD;
  In.ki.wVk = VirtualKey;
  In.ki.dwFlags = Down ? 0 : KEYEVENTF_KEYUP;
  Send(In);
}

void WheelNotch(int32_t Notches) {
  INPUT In{};
  In.type = INPUT_MOUSE;
  In.mi.dwFlags = MOUSEEVENTF_WHEEL;
  In.mi.mouseData = static_cast<DWORD>(Notches * WHEEL_DELTA);
  Send(In);
}

// ---- one opened editor ----------------------------------------------------------------------

class TEditorHost {
 public:
  explicit TEditorHost(int32_t X = 40, int32_t Y = 40) : FX(X), FY(Y) {
    Plugin = std::make_unique<TVstHostPlugin>(CPlugin);
    Plugin->Open();
    Plugin->OnAutomate = [this](int32_t Index, float Value) {
      Automations.emplace_back(Index, Value);
      FCalls.push_back(Word('a', Index));
    };
    Plugin->OnEdit = [this](int32_t Index, bool Begin) { FCalls.push_back(Word(Begin ? 'b' : 'e', Index)); };
  }
  ~TEditorHost() {
    if (Plugin->IsOpen()) Plugin->Dispatch(effEditClose);
    if (Host != nullptr && IsWindow(Host)) DestroyWindow(Host);
    PumpMessages();
    Plugin->OnAutomate = nullptr;
    Plugin->OnEdit = nullptr;
    if (Plugin->IsOpen()) Plugin->Close();
  }

  // A new host window and the editor in it, pumped until painted.
  bool Open() {
    if (Host == nullptr || !IsWindow(Host)) Host = CreateHostWindow(FX, FY);
    if (Host == nullptr || Plugin->Dispatch(effEditOpen, 0, 0, Host) != 1) return false;
    Editor = EditorOf(Host);
    if (Editor == nullptr) return false;
    for (int i = 0; i < 100; ++i) {
      Idle(20);
      const auto P = Capture(Host);
      if (P.size() == size_t(CW) * CH && P[size_t(CLevel.Y) * CW + CLevel.X] != P[10 * CW + 10]) {
        Calls();
        Automations.clear();
        return true;
      }
    }
    return false;
  }
  void Close() { Plugin->Dispatch(effEditClose); }

  // The host's idle: its messages and effEditIdle, for Ms milliseconds.
  void Idle(int Ms) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    do {
      PumpMessages();
      Plugin->Dispatch(effEditIdle);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < End);
  }

  void MoveTo(TPoint2 P) {
    POINT S{P.X, P.Y};
    ClientToScreen(Editor, &S);
    MoveScreen(S.x, S.y);
    Idle(40);
  }
  void Click(TPoint2 P, int Which = 0) {
    MoveTo(P);
    Button(Which, true);
    Button(Which, false);
    Idle(100);
  }
  void CtrlClick(TPoint2 P, int Which = 0) {
    MoveTo(P);
    Key(VK_CONTROL, true);
    Idle(20);
    Button(Which, true);
    Button(Which, false);
    Idle(40);
    Key(VK_CONTROL, false);
    Idle(60);
  }
  void DoubleClick(TPoint2 P) {
    MoveTo(P);
    for (int i = 0; i < 2; ++i) {
      Button(0, true);
      Button(0, false);
    }
    Idle(120);
  }
  void Drag(TPoint2 P, int32_t Dy) {
    MoveTo(P);
    Button(0, true);
    Idle(30);
    for (int i = 1; i <= 4; ++i) MoveTo({P.X, P.Y + Dy * i / 4});
    Button(0, false);
    Idle(100);
  }

  // The gesture calls since the last call of this, one word each: "b2" amBeginEdit, "a2"
  // amAutomate, "e2" amEndEdit of parameter 2; a run of amAutomate for one parameter is one word.
  std::string Calls() {
    std::string Result, Last;
    for (const std::string& W : FCalls) {
      if (W[0] == 'a' && W == Last) continue;
      Result += (Result.empty() ? "" : " ") + W;
      Last = W;
    }
    FCalls.clear();
    return Result;
  }

  std::unique_ptr<TVstHostPlugin> Plugin;
  HWND Host = nullptr;
  HWND Editor = nullptr;
  std::vector<std::pair<int32_t, float>> Automations;

 private:
  static std::string Word(char Kind, int32_t Index) {
    std::string W(1, Kind);
    W += std::to_string(Index);
    return W;
  }
  int32_t FX, FY;
  std::vector<std::string> FCalls;
};

std::wstring ClassOf(HWND Wnd) {
  wchar_t Name[256] = {};
  GetClassNameW(Wnd, Name, 256);
  return Name;
}

bool ClassRegistered(const std::wstring& Name) {
  WNDCLASSEXW C{};
  C.cbSize = sizeof(C);
  return GetClassInfoExW(GetModuleHandleW(L"ub37t.dll"), Name.c_str(), &C) != FALSE;
}

// The thread's DPI awareness (-1 where Windows has no contexts).
int ThreadDpiAwareness() {
  HMODULE User = GetModuleHandleW(L"user32.dll");
  auto Get = reinterpret_cast<HANDLE(WINAPI*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(User, "GetThreadDpiAwarenessContext")));
  auto Of = reinterpret_cast<int(WINAPI*)(HANDLE)>(
      reinterpret_cast<void (*)()>(GetProcAddress(User, "GetAwarenessFromDpiAwarenessContext")));
  return Get != nullptr && Of != nullptr ? Of(Get()) : -1;
}

// The editor composed without a window, as the layer composes it: the reference picture.
class TReference {
 public:
  TReference() {
    Effect = InstantiateModule(&test::TTestHost::Callback, &Ub37tModuleClass);
    Dispatch(Effect, effOpen);
    Dispatch(Effect, effEditOpen, 0, 0, reinterpret_cast<void*>(intptr_t{0x4711}));
    Window = dynamic_cast<TWndGUI*>(static_cast<TProcessModule*>(Effect->User)->EditorForm());
    Dispatch(Effect, effEditIdle);
  }
  ~TReference() { Dispatch(Effect, effClose); }
  void Set(int32_t Index, float Value) {
    Effect->SetParameter(Effect, Index, Value);
    Dispatch(Effect, effEditIdle);
  }
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> Result;
    const TSurface S = Window->Surface().Surface();
    for (int32_t y = 0; y < CH; ++y)
      for (int32_t x = 0; x < CW; ++x)
        Result.push_back(reinterpret_cast<const uint32_t*>(S.Row(y))[x] & 0xFFFFFFu);
    return Result;
  }
  // The rectangles of the texts, which the compositor's font may draw otherwise than the host's.
  std::vector<TRect> TextAreas() const {
    std::vector<TRect> Result;
    for (const TControl* C : {static_cast<const TControl*>(Window->LblByKVX),
                              static_cast<const TControl*>(Window->LblInputLevelCaption),
                              static_cast<const TControl*>(Window->LblWebSite)}) {
      const TPoint O = C->ClientToParent(TPoint{}, Window);
      Result.push_back(TRect{O.X, O.Y, O.X + C->Width(), O.Y + C->Height()});
    }
    return Result;
  }
  TRect BoundsOf(const TControl* C) const {
    const TPoint O = C->ClientToParent(TPoint{}, Window);
    return TRect{O.X, O.Y, O.X + C->Width(), O.Y + C->Height()};
  }

  test::TTestHost Host;
  PVSTEffect Effect = nullptr;
  TWndGUI* Window = nullptr;
};

// Every pixel outside the text areas equal; the first one that is not, reported.
void ExpectSamePicture(const std::vector<uint32_t>& Got, const std::vector<uint32_t>& Want,
                       const std::vector<TRect>& Texts) {
  ASSERT_EQ(Got.size(), Want.size());
  for (int32_t y = 0; y < CH; ++y)
    for (int32_t x = 0; x < CW; ++x) {
      if (std::any_of(Texts.begin(), Texts.end(), [&](const TRect& R) { return x >= R.Left && x < R.Right && y >= R.Top && y < R.Bottom; }))
        continue;
      const size_t i = size_t(y) * CW + size_t(x);
      ASSERT_EQ(Got[i], Want[i]) << "pixel " << x << "," << y;
    }
}

}  // namespace

TEST(EditorWin32, AChildAtTheOriginThatShowsWhatTheCompositorComposed) {
  TEditorHost E;
  ASSERT_TRUE(E.Plugin->HasFlag(effFlagsHasEditor));
  EXPECT_EQ(E.Plugin->CanDo("conformsToWindowRules"), 1);
  ASSERT_TRUE(E.Open());
  const LONG_PTR Style = GetWindowLongPtrW(E.Editor, GWL_STYLE);
  for (LONG_PTR Bit : {WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN}) EXPECT_TRUE(Style & Bit) << Bit;
  RECT R{};
  GetWindowRect(E.Editor, &R);
  MapWindowPoints(nullptr, E.Host, reinterpret_cast<POINT*>(&R), 2);
  EXPECT_EQ(R.left, 0);
  EXPECT_EQ(R.top, 0);
  EXPECT_EQ(R.right, CW);
  EXPECT_EQ(R.bottom, CH);
  EXPECT_NE(GetFocus(), E.Editor) << "the editor never takes the keyboard focus";

  TReference Ref;
  ASSERT_NE(Ref.Window, nullptr);
  const auto Texts = Ref.TextAreas();
  const std::vector<uint32_t> Before = Capture(E.Host);
  ExpectSamePicture(Before, Ref.Pixels(), Texts);

  // One knob moved by the host: only its rectangle changes, and the rows are the right ones.
  E.Plugin->SetParameter(opLevel, 1.0f);
  Ref.Set(opLevel, 1.0f);
  std::vector<uint32_t> After;
  for (int i = 0; i < 50 && (After = Capture(E.Host)) == Before; ++i) E.Idle(20);
  ExpectSamePicture(After, Ref.Pixels(), Texts);
  const auto [Left, Top, Right, Bottom] = ChangedArea(Before, After);
  const TRect Knob = Ref.BoundsOf(Ref.Window->DialLevel);
  ASSERT_GE(Right, Left) << "nothing changed";
  EXPECT_GE(Left, Knob.Left);
  EXPECT_GE(Top, Knob.Top);
  EXPECT_LT(Right, Knob.Right);
  EXPECT_LT(Bottom, Knob.Bottom);
  E.Idle(60);
  EXPECT_TRUE(E.Automations.empty()) << "host automation is never sent back";
}

// What the host records of each gesture, in order, and the value it leaves.
TEST(EditorWin32, GesturesReachTheHostBetweenBeginAndEnd) {
  TEditorHost E;
  ASSERT_TRUE(E.Open());
  struct TCase {
    const char* Name;
    std::function<void(TEditorHost&)> Do;
    const char* Calls;
    int32_t Index;
    float Value;
  };
  const std::vector<TCase> Cases = {
      {"Level 40 px up", [](TEditorHost& T) { T.Drag(CLevel, -40); }, "b2 a2 e2", opLevel, 0.1f},
      {"Tone pressed and released", [](TEditorHost& T) { T.Click(CTone); }, "b1 e1", opTone, 0.5f},
      {"footswitch", [](TEditorHost& T) { T.Click(CBypass); }, "b3 a3 e3", opBypass, 1.0f},
      {"footswitch double click: two presses", [](TEditorHost& T) { T.DoubleClick(CBypass); },
       "b3 a3 e3 b3 a3 e3", opBypass, 1.0f},
      {"Level Ctrl + right click", [](TEditorHost& T) { T.CtrlClick(CLevel, 1); }, "b2 a2 e2", opLevel, 0.0f},
      {"slider at 3/4", [](TEditorHost& T) { T.Click({9 + 176, CSlider.Y}); }, "b8 a8 e8", 8, 176.0f / 234.0f},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Do(E);
    EXPECT_EQ(E.Calls(), C.Calls);
    EXPECT_NEAR(E.Plugin->Parameter(C.Index), C.Value, 1e-4);
  }
}

// The knob turns with the wheel and keeps the notches: the host's window, which would scroll under
// it, gets none.
TEST(EditorWin32, ThreeWheelNotchesOverAKnobAreOneGesture) {
  TEditorHost E;
  ASSERT_TRUE(E.Open());
  E.MoveTo(COutput);
  GHostWheels = 0;
  for (int i = 0; i < 3; ++i) WheelNotch(1);
  E.Idle(100);
  EXPECT_EQ(E.Calls(), "b9 a9");
  EXPECT_EQ(E.Automations.size(), 3u);
  EXPECT_NEAR(E.Plugin->Parameter(opOutput), 0.5f + 3.0f / 400, 1e-3);
  // The knob used every notch: none reached the host's window.
  EXPECT_EQ(GHostWheels.load(), 0);
  E.Idle(450);
  EXPECT_EQ(E.Calls(), "e9");
}

// A wheel a control used stays with the form's window; one no control used goes on to the host's.
TEST(Win32Backend, TheWheelReachesTheHostOnlyWhenNoControlUsedIt) {
  HWND Host = CreateHostWindow(40, 40);
  ASSERT_NE(Host, nullptr);
  int32_t Used = 0;
  {
    TForm Form(nullptr, CreateWin32WindowBackend());
    Form.SetBounds(0, 0, 200, 100);
    auto* Taker = new TPanel(&Form);
    Taker->SetParent(&Form);
    Taker->SetBounds(0, 0, 100, 100);
    Taker->OnMouseWheel = [&](TObject*, TShiftState, int32_t Delta, TPoint, bool& Handled) {
      Used += Delta;
      Handled = true;
    };
    Form.SetParentWindow(reinterpret_cast<TNativeWindowHandle>(Host));
    Form.SetVisible(true);
    HWND Child = EditorOf(Host);
    ASSERT_NE(Child, nullptr);
    auto Idle = [&](int Ms) {
      for (int i = 0; i < Ms / 10; ++i) {
        PumpMessages();
        Form.ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    struct TCase {
      int32_t X, Notches, Used, HostWheels;
    } Cases[] = {{50, 2, 240, 0}, {150, 1, 0, 1}, {50, -1, -120, 0}};
    for (const TCase& C : Cases) {
      SCOPED_TRACE(C.X);
      Used = 0;
      GHostWheels = 0;
      POINT P{C.X, 50};
      ClientToScreen(Child, &P);
      MoveScreen(P.x, P.y);
      Idle(40);
      for (int i = 0; i < std::abs(C.Notches); ++i) WheelNotch(C.Notches > 0 ? 1 : -1);
      Idle(80);
      EXPECT_EQ(Used, C.Used);
      EXPECT_EQ(GHostWheels.load(), C.HostWheels);
    }
  }
  DestroyWindow(Host);
  PumpMessages();
}

TEST(EditorWin32, TheCaptureTakenAwayInADragEndsTheGesture) {
  TEditorHost E;
  ASSERT_TRUE(E.Open());
  E.MoveTo(CLevel);
  Button(0, true);
  E.Idle(40);
  E.MoveTo({CLevel.X, CLevel.Y - 20});
  EXPECT_EQ(GetCapture(), E.Editor);
  EXPECT_EQ(E.Calls(), "b2 a2");
  // The host takes the capture (a menu of its own, say).
  SetCapture(E.Host);
  E.Idle(60);
  EXPECT_EQ(E.Calls(), "e2");
  const float Level = E.Plugin->Parameter(opLevel);
  ReleaseCapture();
  E.MoveTo({CLevel.X, CLevel.Y - 40});
  Button(0, false);
  E.Idle(60);
  EXPECT_EQ(E.Plugin->Parameter(opLevel), Level) << "the drag ended with the capture";
  EXPECT_EQ(E.Calls(), "");
  // The next press is an ordinary one.
  E.Click(CBypass);
  EXPECT_EQ(E.Calls(), "b3 a3 e3");
}

TEST(EditorWin32, TheHostMayDestroyItsWindowBeforeClosingTheEditor) {
  TEditorHost E;
  ASSERT_TRUE(E.Open());
  const std::wstring Class = ClassOf(E.Editor);
  DestroyWindow(E.Host);
  E.Host = nullptr;
  E.Idle(60);
  E.Close();
  EXPECT_FALSE(ClassRegistered(Class));
  // And opens it again in a new window.
  ASSERT_TRUE(E.Open());
  E.Click(CBypass);
  EXPECT_EQ(E.Calls(), "b3 a3 e3");
}

TEST(EditorWin32, FiftyOpenAndCloseCyclesLeaveNoClassNoTimerAndTheThreadsDpi) {
  TEditorHost E;
  E.Host = CreateHostWindow(40, 40);
  ASSERT_NE(E.Host, nullptr);
  const int Dpi = ThreadDpiAwareness();
  std::wstring Class;
  std::vector<HWND> Editors;
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(E.Plugin->Dispatch(effEditOpen, 0, 0, E.Host), 1);
    HWND Editor = EditorOf(E.Host);
    ASSERT_NE(Editor, nullptr);
    if (i == 0) Class = ClassOf(Editor);
    EXPECT_EQ(ClassOf(Editor), Class);
    EXPECT_EQ(ThreadDpiAwareness(), Dpi);
    PumpMessages();
    E.Plugin->Dispatch(effEditIdle);
    E.Close();
    EXPECT_FALSE(IsWindow(Editor));
    Editors.push_back(Editor);
  }
  EXPECT_FALSE(ClassRegistered(Class));
  EXPECT_EQ(ThreadDpiAwareness(), Dpi);
  // No timer of any of those windows fires.
  int Timers = 0;
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(120);
  while (std::chrono::steady_clock::now() < End) {
    MSG M;
    while (PeekMessageW(&M, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
      if (std::find(Editors.begin(), Editors.end(), M.hwnd) != Editors.end()) ++Timers;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Timers, 0);
}

TEST(EditorWin32, TwoInstancesWithBothEditorsOpen) {
  TEditorHost A(20, 40), B(20 + CW + 60, 40);
  ASSERT_TRUE(A.Open());
  ASSERT_TRUE(B.Open());
  EXPECT_EQ(ClassOf(A.Editor), ClassOf(B.Editor)) << "one class for the module";
  B.Drag(CLevel, -40);
  A.Idle(60);
  EXPECT_EQ(B.Calls(), "b2 a2 e2");
  EXPECT_EQ(A.Calls(), "");
  EXPECT_NEAR(B.Plugin->Parameter(opLevel), 0.1f, 1e-4);
  EXPECT_EQ(A.Plugin->Parameter(opLevel), 0.0f);
  A.Click(CBypass);
  EXPECT_EQ(A.Calls(), "b3 a3 e3");
  EXPECT_EQ(B.Calls(), "");
  // One closes: the other keeps the class and its window.
  const std::wstring Class = ClassOf(A.Editor);
  A.Close();
  EXPECT_TRUE(ClassRegistered(Class));
  B.Click(CBypass);
  EXPECT_EQ(B.Calls(), "b3 a3 e3");
  B.Close();
  EXPECT_FALSE(ClassRegistered(Class));
}

// A host that closes the editor, or the whole effect, on another thread than its window's: the
// window goes on its own thread, and nothing is left.
TEST(EditorWin32, ClosedOnAnotherThread) {
  for (const bool WholeEffect : {false, true}) {
    SCOPED_TRACE(WholeEffect ? "effClose" : "effEditClose");
    TVstHostPlugin Plugin(CPlugin);
    Plugin.Open();
    std::atomic<HWND> Editor{nullptr};
    std::atomic<bool> Stop{false};
    std::thread Ui([&] {
      HWND Host = CreateHostWindow(40, 40);
      if (Host != nullptr && Plugin.Dispatch(effEditOpen, 0, 0, Host) == 1) {
        Plugin.Dispatch(effEditIdle);
        Editor = EditorOf(Host);
      }
      if (Editor == nullptr) Stop = true;
      // The host's message loop, without idle calls: the window's timer pumps the editor.
      while (!Stop) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (Host != nullptr) DestroyWindow(Host);
    });
    while (Editor == nullptr && !Stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(HWND(Editor), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::wstring Class = ClassOf(Editor);
    if (WholeEffect)
      Plugin.Close();
    else
      Plugin.Dispatch(effEditClose);
    EXPECT_FALSE(IsWindow(Editor));
    EXPECT_FALSE(ClassRegistered(Class));
    Stop = true;
    Ui.join();
    if (Plugin.IsOpen()) Plugin.Close();
  }
}

// A second opening while open moves the same window under the new parent.
TEST(EditorWin32, ASecondOpeningMovesTheWindowToTheNewParent) {
  TEditorHost E;
  ASSERT_TRUE(E.Open());
  HWND First = E.Host;
  HWND Editor = E.Editor;
  E.Host = CreateHostWindow(40, 40);
  ASSERT_EQ(E.Plugin->Dispatch(effEditOpen, 0, 0, E.Host), 1);
  EXPECT_EQ(EditorOf(E.Host), Editor);
  EXPECT_EQ(EditorOf(First), nullptr);
  DestroyWindow(First);
  E.Idle(100);
  EXPECT_TRUE(IsWindow(Editor));
  E.Click(CBypass);
  EXPECT_EQ(E.Calls(), "b3 a3 e3");
}
