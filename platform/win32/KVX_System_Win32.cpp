// Windows: the editor lives in a child window of the host's (TWin32WindowBackend).
#include "platform/KVX_System.h"

#include "platform/win32/KVX_Win32Backend.h"

namespace kvx {

bool NativeEditorAvailable() { return true; }

void UseNativeWindowBackend() { UseWin32WindowBackend(); }

}  // namespace kvx
