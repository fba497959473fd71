/*
 * Creates and drives an editor's child window under a host window, on an X11 connection of its
 * own. Create opens the connection and builds the window with the parent's visual and depth. It
 * publishes an entry address in the window's _XEventProc property and registers the object in a
 * process-wide list that Find searches by window id and calling thread. Pump drains the queue
 * without waiting, feeds events for our window to FTranslator, then hands the inputs and one
 * damage rectangle to the sink, which answers with Put. Put fills a cached window-sized XImage
 * that size changes and DestroyWindow drop. FGone marks a window the server destroyed; methods
 * that send requests to it then return early.
 */
#include "platform/x11/KVX_X11Window.h"

#include "platform/KVX_EditorCallScope.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kvx {

namespace {

// ---- the open editors, for the event entry --------------------------------------------------

std::mutex& RegistryMutex() {
  // A function-local static is built on its first call, thread-safely, so the lock exists before
  // any Create, destructor or Find uses it, whatever the order of static initialisation.
  static std::mutex M;
  return M;
}
// Each live editor: added by Create only after its window exists, removed first thing in the
// destructor; read and written only under RegistryMutex.
std::vector<TX11EditorWindow*>& Registry() {
  static std::vector<TX11EditorWindow*> R;
  return R;
}

// ---- _XEventProc ----------------------------------------------------------------------------

// Hosts call the function named by our window's _XEventProc property with an event of their own
// connection. We only need the nudge: our own connection holds the events that matter.
void EventProc(XEvent* Event) noexcept {
  if (Event == nullptr) return;
  try {
    // Find also matches the calling thread, so a call arriving on another thread than the editor's
    // finds nothing and is ignored.
    TX11EditorWindow* w = TX11EditorWindow::Find(Event->xany.window);
    if (w == nullptr) return;
    if (w->OnEventProc != nullptr) w->OnEventProc(w->EventProcContext);
    else w->Pump();
  } catch (...) {
  }
}

// Hosts read the property either as one 32-bit item holding the whole pointer or as two items
// holding its halves. An entry below 4 GiB, published as {low, high = 0}, satisfies both: a
// small jump mapped with MAP_32BIT.
class TEventProcStub {
 public:
  // If the mapping, the protection change or the below-4 GiB check fails, FPage stays null and
  // Address answers 0; CreateWindow then publishes EventProc's own address instead.
  TEventProcStub() {
#if defined(__x86_64__) && defined(MAP_32BIT)
    void* p = mmap(nullptr, CSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED) return;
    // movabs rax, EventProc; jmp rax
    auto* code = static_cast<uint8_t*>(p);
    const uint64_t target = reinterpret_cast<uint64_t>(&EventProc);
    code[0] = 0x48;
    code[1] = 0xB8;
    std::memcpy(code + 2, &target, sizeof target);
    code[10] = 0xFF;
    code[11] = 0xE0;
    // The page is writable only while the code is written, then read-and-execute; a page above 4
    // GiB could not be published as {low, 0}, so it is given back.
    if (mprotect(p, CSize, PROT_READ | PROT_EXEC) != 0 || reinterpret_cast<uintptr_t>(p) > 0xFFFFFFFFu) {
      munmap(p, CSize);
      return;
    }
    FPage = p;
#endif
  }
  ~TEventProcStub() {
    if (FPage != nullptr) munmap(FPage, CSize);
  }
  uintptr_t Address() const { return reinterpret_cast<uintptr_t>(FPage); }

 private:
  // One page, of which the first twelve bytes are used.
  static constexpr size_t CSize = 4096;
  void* FPage = nullptr;
};

TEventProcStub& EventProcStub() {
  // Built once, on the first EventProcAddress call, shared by every editor and unmapped only at
  // program exit.
  static TEventProcStub Stub;
  return Stub;
}

// StructureNotifyMask brings ConfigureNotify and DestroyNotify for our own window; no key events
// are selected on it.
constexpr long CEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask;

// Copies only the fields of each event kind that the translator reads; other kinds carry just
// Kind, the rest left at TX11RawEvent's defaults.
TX11RawEvent RawEvent(const XEvent& e) {
  TX11RawEvent r;
  r.Kind = e.type;
  switch (e.type) {
    case ButtonPress:
    case ButtonRelease:
      r.Button = e.xbutton.button;
      r.X = e.xbutton.x;
      r.Y = e.xbutton.y;
      r.State = e.xbutton.state;
      break;
    case MotionNotify:
      r.X = e.xmotion.x;
      r.Y = e.xmotion.y;
      r.State = e.xmotion.state;
      break;
    case EnterNotify:
    case LeaveNotify:
      r.X = e.xcrossing.x;
      r.Y = e.xcrossing.y;
      r.State = e.xcrossing.state;
      r.Mode = e.xcrossing.mode;
      break;
    case FocusIn:
    case FocusOut:
      r.Mode = e.xfocus.mode;
      r.Detail = e.xfocus.detail;
      break;
    case Expose:
      r.X = e.xexpose.x;
      r.Y = e.xexpose.y;
      r.Width = e.xexpose.width;
      r.Height = e.xexpose.height;
      break;
    case ConfigureNotify:
      r.Width = e.xconfigure.width;
      r.Height = e.xconfigure.height;
      break;
    default:
      break;
  }
  return r;
}

// The window an event is about (for structure events: the window it happened to).
Window EventWindow(const XEvent& e) {
  // For these two kinds xany.window is the window the event was reported on, which under
  // substructure notification is the parent; the event's own window field names the one that
  // changed.
  switch (e.type) {
    case DestroyNotify: return e.xdestroywindow.window;
    case ConfigureNotify: return e.xconfigure.window;
    default: return e.xany.window;
  }
}

}  // namespace

// ---- life -----------------------------------------------------------------------------------

TX11EditorWindow::TX11EditorWindow(std::unique_ptr<TX11Connection> Connection, TX11Id Parent,
                                   TX11WindowSink* Sink)
    : FConnection(std::move(Connection)), FParent(Parent), FSink(Sink), FThread(std::this_thread::get_id()) {}

std::unique_ptr<TX11EditorWindow> TX11EditorWindow::Create(TX11Id Parent, int32_t Width, int32_t Height,
                                                           TX11WindowSink* Sink) {
  // A parent of 0 is None in X and is refused before any connection is opened.
  if (Parent == 0) return nullptr;
  std::unique_ptr<TX11Connection> c = TX11Connection::Open();
  if (!c) return nullptr;
  std::unique_ptr<TX11EditorWindow> w(new TX11EditorWindow(std::move(c), Parent, Sink));
  // X refuses a zero width or height: a request of 0 x -5 gives a 1 x 1 window.
  w->FWidth = std::max(1, Width);
  w->FHeight = std::max(1, Height);
  if (!w->CreateWindow()) return nullptr;
  std::lock_guard<std::mutex> Lock(RegistryMutex());
  // Registered only after CreateWindow succeeded, so Find never returns a half-built editor.
  Registry().push_back(w.get());
  return w;
}

TX11EditorWindow::~TX11EditorWindow() {
  {
    std::lock_guard<std::mutex> Lock(RegistryMutex());
    auto& r = Registry();
    // Removed before anything is freed, so no later Find or EventProc reaches this object.
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
  }
  if (!FConnection) return;
  if (!FConnection->Broken()) {
    ::Display* d = FConnection->Display();
    {
      TX11ErrorTrap Trap(*FConnection);
      // The round trip brings in any DestroyNotify the server has already sent, so the check below
      // sees it.
      Trap.Sync();
      XEvent e;
      // The host may have destroyed its window, and ours with it, since the last pump.
      if (FWindow != 0 && XCheckTypedWindowEvent(d, FWindow, DestroyNotify, &e)) FGone = true;
      // With FGone set, DestroyWindow skips XDestroyWindow, which would fail on a window that no
      // longer exists.
      DestroyWindow();
    }
    // Whatever is still queued is for a window that no longer exists: dropped, not dispatched.
    XSync(d, True);
  } else {
    DestroyWindow();
  }
  // Closed only after every request above has been sent and synced.
  FConnection.reset();
}

bool TX11EditorWindow::CreateWindow() {
  ::Display* d = FConnection->Display();
  TX11ErrorTrap Trap(*FConnection);
  XWindowAttributes pa{};
  // The sync turns a parent id that is not a window into a false answer here rather than a later
  // error.
  if (XGetWindowAttributes(d, FParent, &pa) == 0 || Trap.Sync()) return false;
  FVisual = pa.visual;
  FDepth = pa.depth;
  // True only for 8-bit channels at bits 16-23, 8-15 and 0-7, the layout Put's surface words
  // already have, so Put can copy words instead of converting pixels.
  FStandardMasks = pa.visual->red_mask == 0xFF0000 && pa.visual->green_mask == 0xFF00 &&
                   pa.visual->blue_mask == 0xFF;
  // A colormap and a border pixel of our own: with the parent's visual and depth, which need not
  // be the screen's default, the defaults inherited from the root would be a BadMatch.
  FColormap = XCreateColormap(d, pa.root, pa.visual, AllocNone);
  XSetWindowAttributes a{};
  a.colormap = FColormap;
  a.border_pixel = 0;
  // With no background the server leaves exposed areas as they are instead of clearing them before
  // the editor paints.
  a.background_pixmap = None;
  a.event_mask = CEventMask;
  FWindow = XCreateWindow(d, FParent, 0, 0, static_cast<unsigned>(FWidth), static_cast<unsigned>(FHeight), 0,
                          FDepth, InputOutput, pa.visual, CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask,
                          &a);
  // A GC with default values, used only by XPutImage.
  FGC = XCreateGC(d, FWindow, 0, nullptr);
  uintptr_t Entry = EventProcAddress();
  if (Entry == 0) Entry = reinterpret_cast<uintptr_t>(&EventProc);
  // Format-32 property items are passed to Xlib as longs; an entry of 0x00401000 is published as
  // {0x00401000, 0}, one at 0x7f1234567890 as {0x34567890, 0x7f12}.
  const long Items[2] = {static_cast<long>(Entry & 0xFFFFFFFFu), static_cast<long>((uint64_t{Entry} >> 32) & 0xFFFFFFFFu)};
  const Atom Prop = XInternAtom(d, "_XEventProc", False);
  XChangeProperty(d, FWindow, Prop, Prop, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(Items), 2);
  // One sync checks every request since the trap began; on any error everything made so far is
  // freed.
  if (Trap.Sync()) {
    DestroyWindow();
    return false;
  }
  // A window made again by SetParent starts out not gone.
  FGone = false;
  return true;
}

void TX11EditorWindow::DestroyWindow() {
  ::Display* d = FConnection->Display();
  const bool Live = !FConnection->Broken();
  // XDestroyImage frees the image's data as well, hence the pointer cleared when the rows belong
  // to FStaging.
  if (FImage != nullptr) {
    auto* img = static_cast<XImage*>(FImage);
    if (FStandardMasks) img->data = nullptr;  // FStaging's rows, not Xlib's
    XDestroyImage(img);
    FImage = nullptr;
  }
  if (!Live) {
    // A lost connection sends nothing any more; the GC's memory is still ours to free.
    if (FGC != nullptr) XFreeGC(d, static_cast<GC>(FGC));
    // Ids are zeroed so later calls see FWindow 0 and return early.
    FWindow = FColormap = FCursor = 0;
    FGC = nullptr;
    return;
  }
  TX11ErrorTrap Trap(*FConnection);
  // A window the host already destroyed is not destroyed again; the GC, colormap and cursor are
  // ours whatever happened to it.
  if (FWindow != 0 && !FGone) XDestroyWindow(d, FWindow);
  if (FGC != nullptr) XFreeGC(d, static_cast<GC>(FGC));
  if (FColormap != 0) XFreeColormap(d, FColormap);
  if (FCursor != 0) XFreeCursor(d, FCursor);
  FWindow = FColormap = FCursor = 0;
  FGC = nullptr;
  FMapped = false;
}

// ---- window state ---------------------------------------------------------------------------

bool TX11EditorWindow::SetParent(TX11Id NewParent) {
  if (NewParent == 0 || FConnection->Broken()) return false;
  ::Display* d = FConnection->Display();
  XWindowAttributes pa{};
  {
    TX11ErrorTrap Trap(*FConnection);
    if (XGetWindowAttributes(d, NewParent, &pa) == 0 || Trap.Sync()) return false;
  }
  // Reparenting keeps the window, GC, image and cursor; it needs a window that still exists and a
  // parent of our visual and depth.
  if (FWindow != 0 && !FGone && pa.visual == FVisual && pa.depth == FDepth) {
    TX11ErrorTrap Trap(*FConnection);
    XReparentWindow(d, FWindow, NewParent, 0, 0);
    // On an X error the window is rebuilt below instead.
    if (!Trap.Sync()) {
      FParent = NewParent;
      return true;
    }
  }
  // Read before DestroyWindow clears FMapped.
  const bool Mapped = FMapped;
  DestroyWindow();
  FParent = NewParent;
  if (!CreateWindow()) return false;
  if (Mapped) SetVisible(true);
  // A new window has no contents yet: the whole of it is painted at the end of the next pump.
  FTranslator.AddDamage(TRect{0, 0, FWidth, FHeight});
  return true;
}

void TX11EditorWindow::SetVisible(bool Visible) {
  if (FWindow == 0 || FGone || FConnection->Broken()) return;
  TX11ErrorTrap Trap(*FConnection);
  if (Visible) XMapWindow(FConnection->Display(), FWindow);
  else XUnmapWindow(FConnection->Display(), FWindow);
  // Remembered so that SetParent can map a rebuilt window again.
  FMapped = Visible;
}

void TX11EditorWindow::SetSize(int32_t Width, int32_t Height) {
  Width = std::max(1, Width);
  Height = std::max(1, Height);
  // An unchanged size keeps the cached image; any change drops it, and the new size is recorded
  // even when the window is gone.
  if (Width == FWidth && Height == FHeight) return;
  FWidth = Width;
  FHeight = Height;
  DropImage();
  if (FWindow == 0 || FGone || FConnection->Broken()) return;
  TX11ErrorTrap Trap(*FConnection);
  XResizeWindow(FConnection->Display(), FWindow, static_cast<unsigned>(Width), static_cast<unsigned>(Height));
}

void TX11EditorWindow::DropImage() {
  if (FImage == nullptr) return;
  auto* img = static_cast<XImage*>(FImage);
  if (FStandardMasks) img->data = nullptr;  // FStaging's rows, not Xlib's
  XDestroyImage(img);
  FImage = nullptr;
}

void TX11EditorWindow::SetBounds(const TRect& Bounds) {
  // The move is sent even when the size did not change.
  SetSize(Bounds.Width(), Bounds.Height());
  if (FWindow == 0 || FGone || FConnection->Broken()) return;
  TX11ErrorTrap Trap(*FConnection);
  XMoveWindow(FConnection->Display(), FWindow, Bounds.Left, Bounds.Top);
}

// Only recorded; the sink is asked to paint at the end of the next Pump.
void TX11EditorWindow::Invalidate(const TRect& Region) { FTranslator.AddDamage(Region); }

// ---- painting -------------------------------------------------------------------------------

void TX11EditorWindow::Put(const uint32_t* Pixels, int32_t Width, int32_t Height, int32_t Stride,
                           const TRect& Region) {
  if (Pixels == nullptr || FWindow == 0 || FGone || FConnection->Broken()) return;
  // Clipped to the surface and the window: Region {-10, 0, 500, 300} with a 400-wide surface and a
  // 450-wide window becomes Left 0, Right 400.
  TRect r = Region;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min({r.Right, Width, FWidth});
  r.Bottom = std::min({r.Bottom, Height, FHeight});
  if (r.Width() <= 0 || r.Height() <= 0) return;
  ::Display* d = FConnection->Display();
  // Made lazily at the window's size and reused by later Puts until dropped.
  if (FImage == nullptr) {
    if (FStandardMasks) {
      // Pre-filled with opaque black, so parts never put are not transparent on a 32-bit visual.
      FStaging.assign(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), 0xFF000000u);
      FImage = XCreateImage(d, static_cast<Visual*>(FVisual), static_cast<unsigned>(FDepth), ZPixmap, 0,
                            reinterpret_cast<char*>(FStaging.data()), static_cast<unsigned>(FWidth),
                            static_cast<unsigned>(FHeight), 32, FWidth * 4);
      auto* img = static_cast<XImage*>(FImage);
      // Copying words into the image needs 32 bits per pixel; any other layout falls back to the
      // converting path below.
      if (img != nullptr && img->bits_per_pixel != 32) {
        img->data = nullptr;
        XDestroyImage(img);
        FImage = nullptr;
        FStandardMasks = false;
      }
      if (img != nullptr && FImage != nullptr) {
        // Our words are in the machine's byte order; Xlib converts for the server.
        img->byte_order = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? LSBFirst : MSBFirst;
      }
    }
    if (!FStandardMasks) {
      // Another pixel layout: Xlib stores each pixel in the server's format.
      const int pad = 32;
      // A bytes_per_line of 0 lets Xlib compute the row length; the rows allocated next are freed
      // by XDestroyImage.
      FImage = XCreateImage(d, static_cast<Visual*>(FVisual), static_cast<unsigned>(FDepth), ZPixmap, 0, nullptr,
                            static_cast<unsigned>(FWidth), static_cast<unsigned>(FHeight), pad, 0);
      if (auto* img = static_cast<XImage*>(FImage)) {
        img->data = static_cast<char*>(calloc(static_cast<size_t>(img->bytes_per_line), static_cast<size_t>(FHeight)));
        if (img->data == nullptr) {
          XDestroyImage(img);
          FImage = nullptr;
        }
      }
    }
    if (FImage == nullptr) return;
  }
  auto* img = static_cast<XImage*>(FImage);
  if (FStandardMasks) {
    // Opaque whatever the surface holds: on a 32-bit visual a compositor would show the host
    // through the editor otherwise.
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      const uint32_t* src = Pixels + static_cast<size_t>(y) * static_cast<size_t>(Stride);
      uint32_t* dst = FStaging.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
      for (int32_t x = r.Left; x < r.Right; ++x) dst[x] = src[x] | 0xFF000000u;
    }
  } else {
    const Visual* v = static_cast<Visual*>(FVisual);
    // Scales an 8-bit value to the width of the mask's run of set bits and moves it there: mask
    // 0xF800 gives shift 11, 5 bits, so 0xFF becomes 0x1F and then 0xF800.
    auto Channel = [](uint32_t Value8, unsigned long Mask) -> unsigned long {
      if (Mask == 0) return 0;
      int shift = 0;
      while (((Mask >> shift) & 1u) == 0) ++shift;
      int bits = 0;
      while (((Mask >> (shift + bits)) & 1u) != 0) ++bits;
      const unsigned long v2 = bits >= 8 ? static_cast<unsigned long>(Value8) << (bits - 8)
                                         : static_cast<unsigned long>(Value8) >> (8 - bits);
      return (v2 << shift) & Mask;
    };
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      const uint32_t* src = Pixels + static_cast<size_t>(y) * static_cast<size_t>(Stride);
      for (int32_t x = r.Left; x < r.Right; ++x) {
        const uint32_t p = src[x];
        const unsigned long pixel = Channel((p >> 16) & 0xFF, v->red_mask) | Channel((p >> 8) & 0xFF, v->green_mask) |
                                    Channel(p & 0xFF, v->blue_mask);
        XPutPixel(img, x, y, pixel);
      }
    }
  }
  TX11ErrorTrap Trap(*FConnection);
  // The image has the window's size, so the region sits at the same coordinates in both.
  XPutImage(d, FWindow, static_cast<GC>(FGC), img, r.Left, r.Top, r.Left, r.Top, static_cast<unsigned>(r.Width()),
            static_cast<unsigned>(r.Height()));
}

// ---- pumping --------------------------------------------------------------------------------

void TX11EditorWindow::Pump() {
  // FPumping turns a nested call from a handler into a return.
  if (FPumping || FConnection->Broken()) return;
  // A handler may lead the host into closing the editor: whatever it frees waits for the pump.
  TEditorCallScope Scope;
  FPumping = true;
  ::Display* d = FConnection->Display();
  FInputs.clear();
  // XPending reads what has arrived without waiting for more.
  while (!FConnection->Broken() && XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    // Events of other windows on this connection are dropped.
    if (FWindow == 0 || EventWindow(e) != FWindow) continue;
    if (e.type == DestroyNotify) FGone = true;
    // A ConfigureNotify that keeps our size, such as a move, is dropped entirely.
    if (e.type == ConfigureNotify && e.xconfigure.width == FWidth && e.xconfigure.height == FHeight) continue;
    if (e.type == ConfigureNotify) {
      // The host sized our window (an LV2 host's wrapper does, to its own allocation): the image
      // the next paint goes through must have the new size.
      FWidth = e.xconfigure.width;
      FHeight = e.xconfigure.height;
      DropImage();
    }
    FTranslator.Feed(RawEvent(e), FInputs);
  }
  // Called once after the queue is drained, with the same list Feed filled.
  FTranslator.Finish(FInputs);
  for (const TX11Input& in : FInputs) {
    // Set per input so that CurrentShift answers during the sink's call.
    FCurrentShift = in.Shift;
    try {
      // An exception from one handler is swallowed so the rest are still delivered and FPumping is
      // cleared.
      if (FSink != nullptr) FSink->X11Input(in);
    } catch (...) {
    }
  }
  FCurrentShift = 0;
  FInputs.clear();
  const TRect Damage = FTranslator.TakeDamage();
  // One paint per pump at most, and none for an empty rectangle or a window that is gone.
  if (Damage.Width() > 0 && Damage.Height() > 0 && !FGone && FSink != nullptr) {
    try {
      FSink->X11Paint(Damage);
    } catch (...) {
    }
  }
  FPumping = false;
}

// ---- pointer --------------------------------------------------------------------------------

void TX11EditorWindow::SetCursorVisible(bool Visible) {
  if (FWindow == 0 || FGone || FConnection->Broken()) return;
  ::Display* d = FConnection->Display();
  TX11ErrorTrap Trap(*FConnection);
  if (Visible) {
    // With no cursor of its own the window shows its parent's.
    XUndefineCursor(d, FWindow);
    return;
  }
  // An all-zero 1 x 1 bitmap serves as shape and mask, so no pixel is drawn; the cursor is made
  // once and freed by DestroyWindow.
  if (FCursor == 0) {
    static const char Empty[1] = {0};
    const Pixmap p = XCreateBitmapFromData(d, FWindow, Empty, 1, 1);
    XColor Black{};
    FCursor = XCreatePixmapCursor(d, p, p, &Black, &Black, 0, 0);
    XFreePixmap(d, p);
  }
  XDefineCursor(d, FWindow, FCursor);
}

void TX11EditorWindow::WarpPointer(int32_t ScreenX, int32_t ScreenY) {
  if (FWindow == 0 || FGone || FConnection->Broken()) return;
  ::Display* d = FConnection->Display();
  TX11ErrorTrap Trap(*FConnection);
  // A source of None and the root as destination make ScreenX, ScreenY absolute screen
  // coordinates.
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, ScreenX, ScreenY);
}

TPoint TX11EditorWindow::ClientToScreen(TPoint P) {
  if (FWindow == 0 || FGone || FConnection->Broken()) return P;
  ::Display* d = FConnection->Display();
  TX11ErrorTrap Trap(*FConnection);
  int x = P.X, y = P.Y;
  ::Window Child = 0;
  // On failure the point comes back unchanged.
  if (!XTranslateCoordinates(d, FWindow, DefaultRootWindow(d), P.X, P.Y, &x, &y, &Child) || Trap.Sync()) return P;
  return TPoint{x, y};
}

TPoint TX11EditorWindow::ScreenToClient(TPoint P) {
  if (FWindow == 0 || FGone || FConnection->Broken()) return P;
  ::Display* d = FConnection->Display();
  TX11ErrorTrap Trap(*FConnection);
  int x = P.X, y = P.Y;
  ::Window Child = 0;
  if (!XTranslateCoordinates(d, DefaultRootWindow(d), FWindow, P.X, P.Y, &x, &y, &Child) || Trap.Sync()) return P;
  return TPoint{x, y};
}

TPoint TX11EditorWindow::PointerPosition(uint32_t* Shift) {
  if (Shift != nullptr) *Shift = 0;
  if (FWindow == 0 || FGone || FConnection->Broken()) return TPoint{-1, -1};
  ::Display* d = FConnection->Display();
  TX11ErrorTrap Trap(*FConnection);
  ::Window Root = 0, Child = 0;
  int rx = 0, ry = 0, x = -1, y = -1;
  unsigned int Mask = 0;
  // XQueryPointer answers false when the pointer is on another screen; that, like an X error,
  // gives -1, -1.
  if (!XQueryPointer(d, FWindow, &Root, &Child, &rx, &ry, &x, &y, &Mask) || Trap.Sync()) return TPoint{-1, -1};
  if (Shift != nullptr) *Shift = X11ShiftState(Mask);
  return TPoint{x, y};
}

TRect TX11EditorWindow::ScreenRect() {
  if (FConnection->Broken()) return TRect{};
  ::Display* d = FConnection->Display();
  // The default screen's full size, with no regard for where the window is.
  return TRect{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

// ---- lookup ---------------------------------------------------------------------------------

TX11EditorWindow* TX11EditorWindow::Find(TX11Id Window) {
  std::lock_guard<std::mutex> Lock(RegistryMutex());
  for (TX11EditorWindow* w : Registry())
    if (w->FWindow == Window && w->FThread == std::this_thread::get_id()) return w;
  return nullptr;
}

// The first call makes the stub; 0 means none could be made.
uintptr_t TX11EditorWindow::EventProcAddress() { return EventProcStub().Address(); }

}  // namespace kvx
