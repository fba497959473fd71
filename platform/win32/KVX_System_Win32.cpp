// Windows: the editor lives in a child window of the host's (TWin32WindowBackend).
#include "platform/KVX_System.h"

#include "platform/win32/KVX_Win32Backend.h"

// After the layer's headers: windows.h defines the COLOR_ names they use as macros.
#include <windows.h>

namespace kvx {

bool NativeEditorAvailable() { return true; }

void UseNativeWindowBackend() { UseWin32WindowBackend(); }

double SystemScaleFactor(intptr_t ParentWindow) {
  // The density of the screen the host's window is on, for a per-monitor aware host (Windows 10
  // 1607 and later: looked up, so that older systems still load the plug-in).
  if (ParentWindow != 0) {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto GetDpiForWindowOf = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (GetDpiForWindowOf != nullptr) {
      const UINT Dpi = GetDpiForWindowOf(reinterpret_cast<HWND>(ParentWindow));
      if (Dpi > 0) return Dpi / 96.0;
    }
  }
  // The screen's logical density.
  HDC Screen = GetDC(nullptr);
  if (Screen == nullptr) return 0.0;
  const int Dpi = GetDeviceCaps(Screen, LOGPIXELSY);
  ReleaseDC(nullptr, Screen);
  return Dpi > 0 ? Dpi / 96.0 : 0.0;
}

}  // namespace kvx
