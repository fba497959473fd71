/*
 * Wraps a plug-in's editor in one THostWindow and drives it through the plug-in's Dispatch. The
 * constructor asks effEditGetRect, creates and shows a window of that size (320 x 240 when the
 * answer is unusable), routes the plug-in's OnSizeWindow to the session, sends effEditOpen and
 * fits the window to the editor's second answer. Idle, Click and WaitForEditorWindow pump the
 * window's events and send effEditIdle. Close and the destructor end the editor with effEditClose.
 */
#include "host/lib/x11/KVX_HostEditor.h"

#include <chrono>
#include <thread>


namespace kvx {

namespace {

// effEditGetRect: answers false when the plug-in gives no usable rectangle.
bool EditorRect(TVstHostPlugin& Plugin, int32_t& Width, int32_t& Height) {
  // effEditGetRect stores a pointer to the plug-in's own rectangle in r. Left 10, right 410, top
  // 0, bottom 300 gives 400 x 300; sizes outside 1..8192 are refused.
  ERect* r = nullptr;
  Plugin.Dispatch(effEditGetRect, 0, 0, &r);
  if (r == nullptr) return false;
  const int32_t w = r->right - r->left, h = r->bottom - r->top;
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
  Width = w;
  Height = h;
  return true;
}

}  // namespace

TEditorSession::TEditorSession(TVstHostPlugin& Plugin, const std::string& Title, THostEventDelivery Delivery,
                               int Depth)
    : FPlugin(Plugin), FDelivery(Delivery) {
  if (!Plugin.HasFlag(effFlagsHasEditor)) throw EVstError("the plug-in has no editor");
  // Hosts that size their window from the first answer keep that size.
  ERect* r = nullptr;
  // The size is kept only when the call answers non-zero with a rectangle, so the SizeBeforeOpen
  // values stay 0 x 0 otherwise.
  if (Plugin.Dispatch(effEditGetRect, 0, 0, &r) != 0 && r != nullptr) {
    FBeforeWidth = r->right - r->left;
    FBeforeHeight = r->bottom - r->top;
  }
  // The raw size stays in FBeforeWidth/FBeforeHeight for reporting. Only the window falls back to
  // 320 x 240, for example when the width is 0 or 9000.
  FWidth = FBeforeWidth > 0 && FBeforeWidth <= 8192 ? FBeforeWidth : 320;
  FHeight = FBeforeHeight > 0 && FBeforeHeight <= 8192 ? FBeforeHeight : 240;
  FWindow = std::make_unique<THostWindow>(FWidth, FHeight, Title, Depth);
  FWindow->Show();
  // An editor may ask for its size from inside effEditOpen already.
  Plugin.OnSizeWindow = [this](int32_t Width, int32_t Height) {
    Resize(Width, Height);
    if (OnSizeRequest) OnSizeRequest(Width, Height);
    return true;
  };
  if (Plugin.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(FWindow->Window())) == 0)
    throw EVstError("the plug-in did not open its editor");
  // FOpen must be set before FitToEditor, which does nothing on a closed session.
  FOpen = true;
  FitToEditor();
}

TEditorSession::~TEditorSession() {
  // Close runs before the callback is cleared, so a size request made during effEditClose still
  // reaches a live session.
  Close();
  FPlugin.OnSizeWindow = nullptr;
}

void TEditorSession::Close() {
  if (!FOpen) return;
  // FOpen is cleared before the dispatch, so a second Close, even one reached from inside
  // effEditClose, sends nothing.
  FOpen = false;
  FPlugin.Dispatch(effEditClose);
}

void TEditorSession::Resize(int32_t Width, int32_t Height) {
  // Equal sizes skip the X round trip, so an editor repeating its size costs nothing.
  if (Width == FWidth && Height == FHeight) return;
  FWidth = Width;
  FHeight = Height;
  FWindow->Resize(Width, Height);
}

bool TEditorSession::FitToEditor() {
  int32_t w = 0, h = 0;
  if (!FOpen || !EditorRect(FPlugin, w, h) || (w == FWidth && h == FHeight)) return false;
  Resize(w, h);
  return true;
}

void TEditorSession::Idle(bool SendIdle) {
  FWindow->Pump(FDelivery);
  if (SendIdle && FOpen) FPlugin.Dispatch(effEditIdle);
}

void TEditorSession::IdleFor(int Milliseconds, bool SendIdle) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  // The do-while runs at least one turn even for 0 ms. With 33 ms sleeps, 100 ms gives about three
  // or four turns.
  do {
    Idle(SendIdle);
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
  } while (std::chrono::steady_clock::now() < end);
}

THostWindowId TEditorSession::WaitForEditorWindow() {
  // There are 150 tries with a 20 ms sleep each, about three seconds plus the idling time. The
  // first mapped child of the host window wins.
  for (int i = 0; i < 150; ++i) {
    Idle();
    for (THostWindowId c : FWindow->Children(FWindow->Window())) {
      TWindowGeometry g;
      if (FWindow->Geometry(c, g) && g.Mapped) return c;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

void TEditorSession::Click(int32_t X, int32_t Y) {
  FWindow->Click(FWindow->Window(), X, Y);
  IdleFor(100);
}

std::vector<uint32_t> TEditorSession::Capture(int32_t& Width, int32_t& Height) {
  // The sync lets the server finish earlier drawing requests before the pixels are read.
  FWindow->Sync();
  return FWindow->Capture(FWindow->Window(), Width, Height);
}

}  // namespace kvx
