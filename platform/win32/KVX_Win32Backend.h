// The window-system layer's backend for Windows: a form given a parent window gets a child window
// of it (WS_CHILD at 0, 0 with the form's size), painted from a DIB section of ours. The window
// procedure turns the host's messages into the layer's input and runs the form's pump at once,
// so that it knows before it answers whether a control took the wheel. Until a parent is given,
// and after the host destroyed its window, the backend keeps the state the layer gives it and
// behaves like a window that is not shown.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/KVX_Backend.h"

// Windows' handle types, declared as <windows.h> declares them, so that this header needs no
// native header (whose virtual-key macros would clash with the layer's constants).
struct HWND__;
struct HBITMAP__;
struct HDC__;

namespace kvx {

class TWin32WindowBackend : public TWindowBackend {
 public:
  TWin32WindowBackend() = default;
  ~TWin32WindowBackend() override;
  TWin32WindowBackend(const TWin32WindowBackend&) = delete;
  TWin32WindowBackend& operator=(const TWin32WindowBackend&) = delete;

  void SetParentWindow(TNativeWindowHandle Parent) override;
  void SetVisible(bool Visible) override;
  void SetBorderStyle(TBorderStyle) override {}
  void SetBounds(const TRect& Bounds) override;
  void SetCaption(const std::string& Caption) override { FCaption = Caption; }
  void Invalidate() override {}
  TNativeWindowHandle Handle() const override { return reinterpret_cast<TNativeWindowHandle>(FWnd); }
  TRect DesktopRect() const override;
  void PutImage(const TSurface& Surface, const TRect& Region) override;
  bool PollEvent(TNativeEvent& Event) override;
  void SetCursor(TCursor Cursor) override;
  void WarpPointer(TPoint Client) override;
  TPoint ClientToScreen(TPoint Client) const override;
  TPoint ScreenToClient(TPoint Screen) const override;
  TPoint PointerPosition() const override;
  TShiftState QueryShiftState() const override;
  void WheelUsed() override { FWheelUsed = true; }

  // The window class of this module (its name carries the module's address), registered while
  // a window of it exists; empty when none is.
  static std::wstring ClassName();
  static bool ClassRegistered();

 private:
  friend struct TWin32WindowProc;
  intptr_t Message(uint32_t Msg, uintptr_t wParam, intptr_t lParam);
  void CreateNative();
  void DestroyNative();
  void Paint();
  void PrintClient(HDC__* DC);
  // Runs the form's pump at once for the events queued, unless a pump or a call into the plug-in
  // is under way on this thread (that one takes them). True when a control used a wheel event.
  // The pump may close the editor: nothing of the backend may be touched after this call.
  bool Deliver();
  void MouseButton(TNativeEventKind Kind, TMouseButton Button, uintptr_t wParam, intptr_t lParam, bool Double);
  // Another window took the capture in a drag: the buttons held are released where we last saw
  // the pointer. False when no drag was under way.
  bool QueueCaptureLoss();
  void ApplyCursor() const;
  bool PointerOverUs() const;

  HWND__* FWnd = nullptr;
  HWND__* FParent = nullptr;
  uint32_t FThread = 0;
  TRect FBounds;
  bool FHidden = false;
  std::string FCaption;
  // The frame, a 32-bit top-down DIB section of the client size.
  HBITMAP__* FDib = nullptr;
  uint32_t* FDibBits = nullptr;
  int32_t FDibWidth = 0, FDibHeight = 0;
  std::deque<TNativeEvent> FQueue;
  // The buttons this window holds through its capture, and the last client position it saw.
  TShiftState FHeld;
  TPoint FLast{-1, -1};
  TPoint FLastMove{-1, -1};
  TShiftState FLastMoveShift;
  bool FReleasing = false;   // our own ReleaseCapture is under way
  bool FTracking = false;    // TrackMouseEvent asked for the leave
  bool FPumping = false;
  bool FWheelUsed = false;
  bool FCursorHidden = false;
  uint64_t FLastPump = 0;
};

// The factory to register with SetWindowBackendFactory.
std::unique_ptr<TWindowBackend> CreateWin32WindowBackend();

// Registers the Windows backend for the forms created from now on (once; safe from any thread).
void UseWin32WindowBackend();

}  // namespace kvx
