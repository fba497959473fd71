// Linux: the editor lives in an X11 window.
#include "platform/KVX_System.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "platform/KVX_ScaleChoice.h"
#include "platform/x11/KVX_X11Backend.h"
#include "platform/x11/KVX_X11Connection.h"

namespace kvx {

bool NativeEditorAvailable() { return true; }

void UseNativeWindowBackend() { UseX11WindowBackend(); }

double SystemScaleFactor(intptr_t) {
  // One setting for the whole display, whatever window asks. A connection of its own, so that the answer needs no window and reads the resources as
  // they are now (xrdb may have changed them since any other connection was opened).
  std::unique_ptr<TX11Connection> Connection = TX11Connection::Open();
  if (!Connection) return 0.0;
  ::Display* Dpy = Connection->Display();
  std::string Resources;
  {
    TX11ErrorTrap Trap(*Connection);
    const Atom Property = XInternAtom(Dpy, "RESOURCE_MANAGER", True);
    if (Property != None) {
      Atom Type = None;
      int Format = 0;
      unsigned long Items = 0, After = 0;
      unsigned char* Data = nullptr;
      // At most 1 MiB of resources; a desktop's database is a few kilobytes.
      if (XGetWindowProperty(Dpy, DefaultRootWindow(Dpy), Property, 0, 256 * 1024, False, XA_STRING, &Type,
                             &Format, &Items, &After, &Data) == Success &&
          Data != nullptr) {
        if (Type == XA_STRING && Format == 8) Resources.assign(reinterpret_cast<const char*>(Data), Items);
        XFree(Data);
      }
    }
    Trap.Sync();
  }
  return XftDpiFactor(Resources);
}

}  // namespace kvx
