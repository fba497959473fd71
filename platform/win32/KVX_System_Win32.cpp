// Windows: no native window backend yet, so the plug-in offers no editor.
#include "platform/KVX_System.h"

#include <windows.h>

namespace kvx {

bool NativeEditorAvailable() { return false; }

void UseNativeWindowBackend() {}

double SystemScaleFactor() {
  // The screen's logical density; a window on a screen of another density knows its own better.
  HDC Screen = GetDC(nullptr);
  if (Screen == nullptr) return 0.0;
  const int Dpi = GetDeviceCaps(Screen, LOGPIXELSY);
  ReleaseDC(nullptr, Screen);
  return Dpi > 0 ? Dpi / 96.0 : 0.0;
}

}  // namespace kvx
