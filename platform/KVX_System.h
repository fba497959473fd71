// What the platform this build runs on offers the rest of the system.
#pragma once

#include <cstdint>

namespace kvx {

// Whether this build can show the editor inside a host's window. A build without a native
// window backend declares no editor to the host, so that no host offers an editor that cannot
// open.
bool NativeEditorAvailable();

// Makes the native window backend the one forms open on (the plug-in's entry calls this before
// the host can ask for an editor); without one, nothing changes.
void UseNativeWindowBackend();

// The scale the desktop asks for (1.0 is 96 dpi): on X11 the display's Xft.dpi resource; on
// Windows the density of the screen ParentWindow (a native window handle) is on, or without one
// the screen's logical density. 0 when the system says nothing (no display, no such setting).
double SystemScaleFactor(intptr_t ParentWindow = 0);

}  // namespace kvx
