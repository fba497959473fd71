#include "platform/win32/KVX_Win32Backend.h"

#include <windows.h>
#include <windowsx.h>

#include <cstring>
#include <cwchar>
#include <mutex>
#include <type_traits>

#include "platform/KVX_EditorCallScope.h"

namespace kvx {

namespace {

// The timer that pumps the form when the host stops idling (inside its menus and modal loops).
constexpr UINT_PTR CPumpTimer = 1;
constexpr UINT CPumpPeriod = 20;
// How long without a pump before the timer runs one.
constexpr uint64_t CIdleGap = 50;
// Asks the window to destroy itself on its own thread.
constexpr UINT CDestroyMessage = WM_APP + 0x4B1;
// How long a close on another thread waits for the window's thread.
constexpr UINT CDestroyWait = 1000;
// WM_DPICHANGED_AFTERPARENT (Windows 10 1607 on): the DPI of the host's window changed, the
// host's window moved to a monitor of another density. Named here since older headers lack it.
constexpr UINT CDpiChangedAfterParent = 0x02E3;

// The module this code is part of (the plug-in's DLL, or the program linking the layer): never
// GetModuleHandle(NULL), which is the host's program.
HMODULE ThisModule() {
  HMODULE Module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &Module);
  return Module;
}

// ---- the window class ---------------------------------------------------------------------------
// One class per loaded module, named with the module's address, so that two copies of the plug-in
// in one host never share a window procedure. It is registered while windows of it exist (or are
// being created) and unregistered when the last one is gone: an unloaded DLL leaves no class
// behind. Nothing here has a destructor: none may call user32 under the loader lock.
struct TClassRegistry {
  SRWLOCK Lock = SRWLOCK_INIT;
  bool Registered = false;
  int32_t Windows = 0;   // alive, from WM_NCCREATE to WM_NCDESTROY
  int32_t Creating = 0;  // between AcquireClass and the end of CreateWindowExW
  wchar_t Name[48] = {};
};
static_assert(std::is_trivially_destructible_v<TClassRegistry>);

TClassRegistry& Registry() {
  static TClassRegistry R;
  return R;
}

class TRegistryLock {
 public:
  explicit TRegistryLock(TClassRegistry& R) : FLock(R.Lock) { AcquireSRWLockExclusive(&FLock); }
  ~TRegistryLock() { ReleaseSRWLockExclusive(&FLock); }
  TRegistryLock(const TRegistryLock&) = delete;
  TRegistryLock& operator=(const TRegistryLock&) = delete;

 private:
  SRWLOCK& FLock;
};

LRESULT CALLBACK WindowProcEntry(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);

const wchar_t* ClassNameLocked(TClassRegistry& R) {
  if (R.Name[0] == 0)
    std::swprintf(R.Name, sizeof(R.Name) / sizeof(R.Name[0]), L"KVX ub37t editor %p",
                  static_cast<void*>(ThisModule()));
  return R.Name;
}

// Registers the class if needed and reserves it for one creation; false when it cannot be had.
bool AcquireClass() {
  TClassRegistry& R = Registry();
  TRegistryLock Guard(R);
  if (!R.Registered) {
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    Class.style = CS_DBLCLKS;
    Class.lpfnWndProc = &WindowProcEntry;
    Class.hInstance = ThisModule();
    Class.hCursor = nullptr;         // WM_SETCURSOR sets the pointer of the client area
    Class.hbrBackground = nullptr;   // the frame covers everything
    Class.lpszClassName = ClassNameLocked(R);
    if (RegisterClassExW(&Class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    R.Registered = true;
  }
  ++R.Creating;
  return true;
}

void EndCreation() {
  TClassRegistry& R = Registry();
  TRegistryLock Guard(R);
  --R.Creating;
}

void CountWindow(int32_t Delta) {
  TClassRegistry& R = Registry();
  TRegistryLock Guard(R);
  R.Windows += Delta;
}

// Unregisters the class when no window of it exists or is being made.
void ReleaseClassIfUnused() {
  TClassRegistry& R = Registry();
  TRegistryLock Guard(R);
  if (!R.Registered || R.Windows > 0 || R.Creating > 0) return;
  if (UnregisterClassW(ClassNameLocked(R), ThisModule()) || GetLastError() == ERROR_CLASS_DOES_NOT_EXIST)
    R.Registered = false;
}

// ---- DPI awareness ------------------------------------------------------------------------------
// The functions exist from Windows 10 1607 on: looked up, so that the DLL loads everywhere. Only
// the calling thread's context is ever changed, and only for the length of one call: a
// process-wide change would alter the host's own windows.
template <typename F>
F Lookup(HMODULE Module, const char* Name) {
  // Through the one function type that converts to every other without a warning.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(Module, Name)));
}

struct TDpiFunctions {
  HANDLE(WINAPI* WindowContext)(HWND) = nullptr;
  HANDLE(WINAPI* SetThreadContext)(HANDLE) = nullptr;
  int(WINAPI* AwarenessOf)(HANDLE) = nullptr;
};

const TDpiFunctions& Dpi() {
  static const TDpiFunctions Functions = [] {
    TDpiFunctions F;
    if (HMODULE User = GetModuleHandleW(L"user32.dll")) {
      F.WindowContext = Lookup<decltype(F.WindowContext)>(User, "GetWindowDpiAwarenessContext");
      F.SetThreadContext = Lookup<decltype(F.SetThreadContext)>(User, "SetThreadDpiAwarenessContext");
      F.AwarenessOf = Lookup<decltype(F.AwarenessOf)>(User, "GetAwarenessFromDpiAwarenessContext");
    }
    return F;
  }();
  return Functions;
}

// The calling thread runs in a window's DPI context until the scope ends.
class TDpiScope {
 public:
  explicit TDpiScope(HWND Window) {
    const TDpiFunctions& F = Dpi();
    if (Window == nullptr || F.WindowContext == nullptr || F.SetThreadContext == nullptr) return;
    const HANDLE Context = F.WindowContext(Window);
    if (Context == nullptr) return;
    FOld = F.SetThreadContext(Context);
    if (FOld == nullptr && F.AwarenessOf != nullptr) {
      // Wine refuses the newest contexts (per monitor v2): the same awareness under the older
      // context of its kind (-1 unaware, -2 system aware, -3 per monitor).
      const int Awareness = F.AwarenessOf(Context);
      if (Awareness >= 0 && Awareness <= 2)
        FOld = F.SetThreadContext(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1 - Awareness)));
    }
  }
  ~TDpiScope() {
    if (FOld != nullptr) Dpi().SetThreadContext(FOld);
  }
  TDpiScope(const TDpiScope&) = delete;
  TDpiScope& operator=(const TDpiScope&) = delete;

 private:
  HANDLE FOld = nullptr;
};

// ---- input --------------------------------------------------------------------------------------

// The modifiers and buttons of a mouse message's key state (which describes the state after the
// event), Alt read from the thread's key state.
TShiftState ShiftOfKeys(WPARAM Keys) {
  TShiftState S;
  if (Keys & MK_SHIFT) S.Include(ssShift);
  if (Keys & MK_CONTROL) S.Include(ssCtrl);
  if (Keys & MK_LBUTTON) S.Include(ssLeft);
  if (Keys & MK_RBUTTON) S.Include(ssRight);
  if (Keys & MK_MBUTTON) S.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) S.Include(ssAlt);
  return S;
}

TShiftState ShiftNow() {
  WPARAM Keys = 0;
  if (GetKeyState(VK_SHIFT) < 0) Keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) Keys |= MK_CONTROL;
  if (GetKeyState(VK_LBUTTON) < 0) Keys |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) Keys |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) Keys |= MK_MBUTTON;
  return ShiftOfKeys(Keys);
}

constexpr WPARAM CButtonKeys = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

LRESULT CALLBACK WindowProcEntry(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);

}  // namespace

struct TWin32WindowProc {
  static LRESULT Run(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == WM_NCCREATE) {
      CountWindow(+1);
      const auto* Create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      auto* Self = static_cast<TWin32WindowBackend*>(Create->lpCreateParams);
      SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
      if (Self != nullptr) Self->FWnd = Wnd;
      return DefWindowProcW(Wnd, Msg, wParam, lParam);
    }
    auto* Self = reinterpret_cast<TWin32WindowBackend*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    if (Msg == WM_NCDESTROY) {
      // The host may destroy its window (and ours with it) before it closes the editor.
      SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
      if (Self != nullptr && Self->FWnd == Wnd) {
        Self->FWnd = nullptr;
        Self->FHeld = TShiftState{};
        Self->FTracking = false;
      }
      CountWindow(-1);
      return DefWindowProcW(Wnd, Msg, wParam, lParam);
    }
    if (Msg == CDestroyMessage) {
      // A close on another thread: the window goes on its own thread. A window the backend
      // already let go of also takes the class with it when it is the last one.
      KillTimer(Wnd, CPumpTimer);
      DestroyWindow(Wnd);
      if (Self == nullptr) ReleaseClassIfUnused();
      return 0;
    }
    if (Self == nullptr || Self->FWnd != Wnd) return DefWindowProcW(Wnd, Msg, wParam, lParam);
    return Self->Message(Msg, wParam, lParam);
  }
};

namespace {

LRESULT CALLBACK WindowProcEntry(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Nothing may unwind into the host's message loop.
  try {
    return TWin32WindowProc::Run(Wnd, Msg, wParam, lParam);
  } catch (...) {
    return DefWindowProcW(Wnd, Msg, wParam, lParam);
  }
}

}  // namespace

// ---- the window's life ----------------------------------------------------------------------------

TWin32WindowBackend::~TWin32WindowBackend() {
  DestroyNative();
  if (FDib != nullptr) DeleteObject(FDib);
}

std::wstring TWin32WindowBackend::ClassName() {
  TClassRegistry& R = Registry();
  TRegistryLock Guard(R);
  return ClassNameLocked(R);
}

bool TWin32WindowBackend::ClassRegistered() {
  TClassRegistry& R = Registry();
  TRegistryLock Guard(R);
  return R.Registered;
}

void TWin32WindowBackend::SetParentWindow(TNativeWindowHandle Parent) {
  HWND NewParent = reinterpret_cast<HWND>(Parent);
  if (NewParent == FParent && (FWnd != nullptr || NewParent == nullptr)) return;
  FParent = NewParent;
  if (NewParent == nullptr) {
    DestroyNative();
    return;
  }
  if (FWnd != nullptr) {
    // A second opening while open: the window moves under the new parent.
    if (FThread == GetCurrentThreadId() && IsWindow(NewParent) && ::SetParent(FWnd, NewParent) != nullptr) {
      TDpiScope Dpi(FWnd);
      SetWindowPos(FWnd, nullptr, FBounds.Left, FBounds.Top, FBounds.Width(), FBounds.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    }
    DestroyNative();
  }
  CreateNative();
}

void TWin32WindowBackend::CreateNative() {
  if (FParent == nullptr || !IsWindow(FParent) || !AcquireClass()) return;
  FThread = GetCurrentThreadId();
  DWORD Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (!FHidden) Style |= WS_VISIBLE;
  HWND Wnd = nullptr;
  {
    // The window takes the DPI awareness of the thread that creates it: the parent's.
    TDpiScope Dpi(FParent);
    std::wstring Class = ClassName();
    Wnd = CreateWindowExW(0, Class.c_str(), L"", Style, 0, 0, FBounds.Width(), FBounds.Height(), FParent,
                          nullptr, ThisModule(), this);
  }
  EndCreation();
  if (Wnd == nullptr) {
    FWnd = nullptr;
    ReleaseClassIfUnused();
    return;
  }
  FWnd = Wnd;
  SetTimer(FWnd, CPumpTimer, CPumpPeriod, nullptr);
  if (FBounds.Left != 0 || FBounds.Top != 0) {
    TDpiScope Dpi(FWnd);
    SetWindowPos(FWnd, nullptr, FBounds.Left, FBounds.Top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
  }
}

void TWin32WindowBackend::DestroyNative() {
  HWND Wnd = FWnd;
  FQueue.clear();
  if (Wnd != nullptr) {
    if (GetWindowThreadProcessId(Wnd, nullptr) == GetCurrentThreadId()) {
      KillTimer(Wnd, CPumpTimer);
      if (GetCapture() == Wnd) {
        FReleasing = true;
        ReleaseCapture();
        FReleasing = false;
      }
      DestroyWindow(Wnd);
    } else {
      // DestroyWindow fails on any thread but the window's own: that thread destroys it while
      // this one waits. When it does not answer in time (it waits for this thread, or it hangs),
      // the window forgets the backend and goes when its thread next reads its messages; the
      // module stays loaded for good, so that its window procedure is still there then.
      DWORD_PTR Answer = 0;
      if (SendMessageTimeoutW(Wnd, CDestroyMessage, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, CDestroyWait, &Answer) ==
          0) {
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
        PostMessageW(Wnd, CDestroyMessage, 0, 0);
        HMODULE Pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&ThisModule), &Pinned);
      }
    }
  }
  FWnd = nullptr;
  FHeld = TShiftState{};
  FTracking = false;
  ReleaseClassIfUnused();
}

void TWin32WindowBackend::SetVisible(bool Visible) {
  FHidden = !Visible;
  if (FWnd != nullptr) ShowWindow(FWnd, Visible ? SW_SHOWNA : SW_HIDE);
}

void TWin32WindowBackend::SetBounds(const TRect& Bounds) {
  FBounds = Bounds;
  if (FWnd == nullptr) return;
  TDpiScope Dpi(FWnd);
  SetWindowPos(FWnd, nullptr, Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

TRect TWin32WindowBackend::DesktopRect() const {
  RECT Work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0)) return TRect{Work.left, Work.top, Work.right, Work.bottom};
  return TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// ---- painting -----------------------------------------------------------------------------------

void TWin32WindowBackend::PutImage(const TSurface& Surface, const TRect& Region) {
  if (FWnd == nullptr || Surface.IsEmpty() || Surface.Format != pf32bit) return;
  TRect R = Region;
  if (FDib == nullptr || FDibWidth != Surface.Width || FDibHeight != Surface.Height) {
    if (FDib != nullptr) DeleteObject(FDib);
    FDib = nullptr;
    FDibBits = nullptr;
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
    Info.bmiHeader.biWidth = Surface.Width;
    Info.bmiHeader.biHeight = -Surface.Height;  // top-down, as the layer's surface
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    FDib = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (FDib == nullptr || Bits == nullptr) {
      FDib = nullptr;
      return;
    }
    FDibBits = static_cast<uint32_t*>(Bits);
    FDibWidth = Surface.Width;
    FDibHeight = Surface.Height;
    // A new frame starts from the whole surface.
    R = TRect{0, 0, Surface.Width, Surface.Height};
  }
  R.Left = R.Left < 0 ? 0 : R.Left;
  R.Top = R.Top < 0 ? 0 : R.Top;
  R.Right = R.Right > Surface.Width ? Surface.Width : R.Right;
  R.Bottom = R.Bottom > Surface.Height ? Surface.Height : R.Bottom;
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  // GDI may still be reading the section for a blit it has batched.
  GdiFlush();
  const size_t Bytes = static_cast<size_t>(R.Right - R.Left) * 4;
  for (int32_t y = R.Top; y < R.Bottom; ++y)
    std::memcpy(FDibBits + static_cast<size_t>(y) * static_cast<size_t>(FDibWidth) + static_cast<size_t>(R.Left),
                Surface.Row(y) + static_cast<size_t>(R.Left) * 4, Bytes);
  const RECT Changed{R.Left, R.Top, R.Right, R.Bottom};
  InvalidateRect(FWnd, &Changed, FALSE);
}

void TWin32WindowBackend::Paint() {
  PAINTSTRUCT Paint{};
  HDC DC = BeginPaint(FWnd, &Paint);
  if (DC != nullptr) {
    const RECT& R = Paint.rcPaint;
    if (FDib != nullptr) {
      HDC Memory = CreateCompatibleDC(DC);
      if (Memory != nullptr) {
        HGDIOBJ Old = SelectObject(Memory, FDib);
        BitBlt(DC, R.left, R.top, R.right - R.left, R.bottom - R.top, Memory, R.left, R.top, SRCCOPY);
        SelectObject(Memory, Old);
        DeleteDC(Memory);
      }
    }
    EndPaint(FWnd, &Paint);
  }
  if (FDib == nullptr) {
    // Nothing presented yet: the layer paints the whole window at its next pump.
    TNativeEvent E;
    E.Kind = nekExpose;
    FQueue.push_back(E);
  }
}

void TWin32WindowBackend::PrintClient(HDC DC) {
  if (DC == nullptr || FDib == nullptr) return;
  HDC Memory = CreateCompatibleDC(DC);
  if (Memory == nullptr) return;
  HGDIOBJ Old = SelectObject(Memory, FDib);
  BitBlt(DC, 0, 0, FDibWidth, FDibHeight, Memory, 0, 0, SRCCOPY);
  SelectObject(Memory, Old);
  DeleteDC(Memory);
}

// ---- messages -----------------------------------------------------------------------------------

intptr_t TWin32WindowBackend::Message(uint32_t Msg, uintptr_t wParam, intptr_t lParam) {
  HWND Wnd = FWnd;
  switch (Msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PRINTCLIENT:
      PrintClient(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseButton(nekMouseDown, mbLeft, wParam, lParam, Msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      MouseButton(nekMouseDown, mbRight, wParam, lParam, Msg == WM_RBUTTONDBLCLK);
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      MouseButton(nekMouseDown, mbMiddle, wParam, lParam, Msg == WM_MBUTTONDBLCLK);
      return 0;
    case WM_LBUTTONUP:
      MouseButton(nekMouseUp, mbLeft, wParam, lParam, false);
      return 0;
    case WM_RBUTTONUP:
      MouseButton(nekMouseUp, mbRight, wParam, lParam, false);
      return 0;
    case WM_MBUTTONUP:
      MouseButton(nekMouseUp, mbMiddle, wParam, lParam, false);
      return 0;
    case WM_MOUSEMOVE: {
      if (!FTracking) {
        TRACKMOUSEEVENT Track{};
        Track.cbSize = sizeof(Track);
        Track.dwFlags = TME_LEAVE;
        Track.hwndTrack = FWnd;
        FTracking = TrackMouseEvent(&Track) != FALSE;
      }
      TNativeEvent E;
      E.Kind = nekMouseMove;
      // Signed: negative while the capture follows the pointer out to the left or top.
      E.Position = TPoint{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      E.Shift = ShiftOfKeys(wParam);
      // Windows repeats a move where nothing moved (after a cursor change, a window change).
      if (E.Position == FLastMove && E.Shift == FLastMoveShift) return 0;
      FLastMove = FLast = E.Position;
      FLastMoveShift = E.Shift;
      FQueue.push_back(E);
      Deliver();
      return 0;
    }
    case WM_MOUSELEAVE: {
      FTracking = false;
      FLastMove = TPoint{-1, -1};
      TNativeEvent E;
      E.Kind = nekMouseLeave;
      E.Shift = ShiftNow();
      FQueue.push_back(E);
      Deliver();
      return 0;
    }
    case WM_MOUSEWHEEL: {
      POINT P{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      {
        TDpiScope Dpi(FWnd);
        ::ScreenToClient(FWnd, &P);
      }
      TNativeEvent E;
      E.Kind = nekMouseWheel;
      E.Position = TPoint{P.x, P.y};
      E.WheelDelta = GET_WHEEL_DELTA_WPARAM(wParam);
      E.Shift = ShiftOfKeys(GET_KEYSTATE_WPARAM(wParam));
      FQueue.push_back(E);
      // Unused by every control: the host's window gets it (it may scroll its view).
      if (Deliver()) return 0;
      return IsWindow(Wnd) ? DefWindowProcW(Wnd, Msg, wParam, lParam) : 0;
    }
    case CDpiChangedAfterParent: {
      // The form's owner chooses the scale again; the window is resized by the form.
      TNativeEvent E;
      E.Kind = nekDensityChanged;
      FQueue.push_back(E);
      Deliver();
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (!FReleasing && reinterpret_cast<HWND>(lParam) != FWnd && QueueCaptureLoss()) Deliver();
      return 0;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == FWnd && LOWORD(lParam) == HTCLIENT) {
        ApplyCursor();
        return TRUE;
      }
      break;
    case WM_TIMER:
      if (wParam == CPumpTimer) {
        // The host's idle calls pump the form; when they stop (a menu of the host, a modal
        // loop), this timer does.
        if (GetTickCount64() - FLastPump >= CIdleGap) Deliver();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

void TWin32WindowBackend::MouseButton(TNativeEventKind Kind, TMouseButton Button, uintptr_t wParam, intptr_t lParam,
                                      bool Double) {
  TNativeEvent E;
  E.Kind = Kind;
  E.Button = Button;
  E.Position = TPoint{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  FLast = E.Position;
  // The key state describes the buttons after the event; the layer wants them before it.
  TShiftState Shift = ShiftOfKeys(wParam);
  if (Kind == nekMouseDown) {
    Shift.Exclude(ButtonShift(Button));
    if (Double) Shift.Include(ssDouble);
    if (FHeld.Empty()) SetCapture(FWnd);
    FHeld.Include(ButtonShift(Button));
  } else {
    // A release without our press (pressed elsewhere, or a drag that ended when another window
    // took the capture) is none of the editor's business.
    if (!FHeld.Contains(ButtonShift(Button))) return;
    Shift.Include(ButtonShift(Button));
    FHeld.Exclude(ButtonShift(Button));
    if ((wParam & CButtonKeys) == 0) {
      FHeld = TShiftState{};
      if (GetCapture() == FWnd) {
        FReleasing = true;
        ReleaseCapture();
        FReleasing = false;
      }
    }
  }
  E.Shift = Shift;
  FQueue.push_back(E);
  Deliver();
}

bool TWin32WindowBackend::QueueCaptureLoss() {
  if (FHeld.Empty()) return false;
  TShiftState Shift = ShiftNow() - CButtonsHeld;
  Shift = Shift | FHeld;
  for (TMouseButton Button : {mbLeft, mbRight, mbMiddle}) {
    if (!FHeld.Contains(ButtonShift(Button))) continue;
    TNativeEvent E;
    E.Kind = nekMouseUp;
    E.Button = Button;
    E.Position = FLast;
    E.Shift = Shift;
    FQueue.push_back(E);
    Shift.Exclude(ButtonShift(Button));
  }
  FHeld = TShiftState{};
  return true;
}

bool TWin32WindowBackend::Deliver() {
  // Inside a pump or a call into the plug-in (a control's handler led the host into a modal
  // loop that dispatches our messages), the queue waits for the pump under way or the next one;
  // a wheel event waiting there is ours.
  if (FPumping || TEditorCallScope::Depth() > 0) return true;
  bool Used = false;
  {
    TEditorCallScope Scope;
    FPumping = true;
    FWheelUsed = false;
    if (!PumpOwner()) FQueue.clear();
    Used = FWheelUsed;
    FPumping = false;
  }
  // A close asked for during the pump has freed this backend by now.
  return Used;
}

bool TWin32WindowBackend::PollEvent(TNativeEvent& Event) {
  FLastPump = GetTickCount64();
  if (FQueue.empty()) return false;
  Event = FQueue.front();
  FQueue.pop_front();
  return true;
}

// ---- pointer --------------------------------------------------------------------------------------

bool TWin32WindowBackend::PointerOverUs() const {
  if (FWnd == nullptr) return false;
  TDpiScope Dpi(FWnd);
  POINT P{};
  return GetCursorPos(&P) && WindowFromPoint(P) == FWnd;
}

void TWin32WindowBackend::ApplyCursor() const {
  // SetCursor, never ShowCursor: the latter is a counter the whole thread shares with the host.
  ::SetCursor(FCursorHidden ? nullptr : LoadCursorW(nullptr, IDC_ARROW));
}

void TWin32WindowBackend::SetCursor(TCursor Cursor) {
  FCursorHidden = Cursor == crNone;
  if (FWnd != nullptr && (GetCapture() == FWnd || PointerOverUs())) ApplyCursor();
}

void TWin32WindowBackend::WarpPointer(TPoint Client) {
  if (FWnd == nullptr) return;
  TDpiScope Dpi(FWnd);
  POINT P{Client.X, Client.Y};
  if (::ClientToScreen(FWnd, &P)) SetCursorPos(P.x, P.y);
}

TPoint TWin32WindowBackend::ClientToScreen(TPoint Client) const {
  if (FWnd == nullptr) return Client;
  TDpiScope Dpi(FWnd);
  POINT P{Client.X, Client.Y};
  ::ClientToScreen(FWnd, &P);
  return TPoint{P.x, P.y};
}

TPoint TWin32WindowBackend::ScreenToClient(TPoint Screen) const {
  if (FWnd == nullptr) return Screen;
  TDpiScope Dpi(FWnd);
  POINT P{Screen.X, Screen.Y};
  ::ScreenToClient(FWnd, &P);
  return TPoint{P.x, P.y};
}

TPoint TWin32WindowBackend::PointerPosition() const {
  if (FWnd == nullptr) return TPoint{-1, -1};
  TDpiScope Dpi(FWnd);
  POINT P{};
  if (!GetCursorPos(&P)) return TPoint{-1, -1};
  ::ScreenToClient(FWnd, &P);
  return TPoint{P.x, P.y};
}

TShiftState TWin32WindowBackend::QueryShiftState() const { return ShiftNow(); }

std::unique_ptr<TWindowBackend> CreateWin32WindowBackend() { return std::make_unique<TWin32WindowBackend>(); }

void UseWin32WindowBackend() {
  static std::once_flag Once;
  std::call_once(Once, [] { SetWindowBackendFactory(&CreateWin32WindowBackend); });
}

}  // namespace kvx
