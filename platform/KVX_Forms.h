// The form: the one native window of an editor, the root of its control tree, the compositor
// that turns invalid regions into a finished surface for the backend, and the dispatcher of
// the backend's input to the controls. Tool tips and popup menus are overlays drawn inside the
// form, so they need no second native window and no pointer grab.
//
// Painting of an invalid region: the parent's background, the visible windowless children in
// z-order, then the visible windowed children from their own buffers, each clipped to its
// bounds and its parent; overlays last; then one PutImage of the changed part.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/KVX_Backend.h"
#include "platform/KVX_Controls.h"
#include "platform/KVX_Scale.h"

namespace kvx {

class TPopupMenu;
class TMenuItem;
class TTimer;

enum TPosition : uint8_t { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter };

using TExceptionEvent = std::function<void(TObject* Sender, const std::string& Message)>;

// Text inside the overlays (tool tips, menu items). Each form owns its renderer (a renderer
// keeps a font of its own, which only the form's thread uses); without one the overlays show
// their boxes only.
class TOverlayTextRenderer {
 public:
  virtual ~TOverlayTextRenderer() = default;
  // Width and height in pixels of Text in the overlay font.
  virtual TPoint Measure(const std::string& Text) = 0;
  // Draws Text with its top-left at (X, Y) in Color (0x00BBGGRR), clipped by the canvas.
  virtual void Draw(TCanvas& Canvas, int32_t X, int32_t Y, const std::string& Text, TColor Color) = 0;
  // The form's scale (percent): the text keeps its size in points at 96 x scale pixels per
  // inch. The form tells its renderer when it is given and whenever the scale changes.
  virtual void SetScalePercent(int32_t) {}
};

// What belongs to one top-level form and to nothing else: the state of its input and its
// overlays, its pointer shape, its timers and its overlay text. Every editor window is a form of
// its own, so the editors of several plug-in instances share none of this, whichever threads
// pump them. The controls are the form's control tree. Borrowed references are cleared before
// the control they name dies.
struct TFormContext {
  // ---- input ----
  TControl* CaptureControl = nullptr;
  TControl* HoverControl = nullptr;
  TControl* PressedControl = nullptr;
  // The control an event is being delivered to; cleared when it dies inside its handler.
  TControl* DispatchTarget = nullptr;
  // The keyboard focus.
  TWinControl* ActiveControl = nullptr;
  bool Dispatching = false;
  TShiftState DispatchShift;
  TPoint Pointer{-1, -1};
  // Double clicks.
  int64_t LastClickTime = -1000000;
  TControl* LastClickControl = nullptr;

  // ---- the tool tip ----
  int32_t HintPause = 500;
  int32_t HintHidePause = 2500;
  TControl* HintControl = nullptr;
  int64_t HintRestSince = 0;
  int64_t HintShownAt = 0;
  bool HintVisible = false;
  bool HintDone = false;
  TRect HintRect;

  // ---- the open popup menu ----
  TPopupMenu* PopupMenu = nullptr;
  TControl* PopupControl = nullptr;  // whose right click opened it
  bool SwallowButtons = false;       // a press closed the menu: its release goes nowhere
  TRect PopupRect;
  int32_t PopupHot = -1;

  // The pointer shape TScreen gave this form's window.
  TCursor Cursor = crDefault;
  // The timers whose owner chain reaches this form (KVX_Timers): its pump runs them, no other.
  std::vector<TTimer*> Timers;
  // Text of the overlays; null: boxes only.
  std::unique_ptr<TOverlayTextRenderer> OverlayText;
  // The window's scale in percent (KVX_Scale: one of CUiScales): device pixels per 100 layout
  // pixels. The overlays (tool tip offset, menu item height, their text) follow it.
  int32_t ScalePercent = 100;
};

class TCustomForm : public TWinControl {
 public:
  // Without a backend the registered factory provides one (headless without a factory).
  explicit TCustomForm(TComponent* AOwner = nullptr, std::unique_ptr<TWindowBackend> Backend = nullptr);
  ~TCustomForm() override;
  std::string ClassName() const override { return "TCustomForm"; }

  TWindowBackend* Backend() const { return FBackend.get(); }

  // ---- the native window ----
  TNativeWindowHandle ParentWindow() const { return FParentWindow; }
  // Embeds the form in a native window of the host (0: a top-level window).
  void SetParentWindow(TNativeWindowHandle Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  // The client area keeps its size.
  void SetBorderStyle(TBorderStyle Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TRect ClientRect() const override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

  // ---- painting and events ----
  // Marks the whole client area and asks the backend for an expose.
  void Invalidate() override;
  // Composes what is invalid and presents it (when visible).
  void Update() override;
  // One pump: the backend's pending events, this form's timers, finished shell openers, tool
  // tips, then Update. Never blocks. Errors of handlers are caught and reported. Throughout,
  // TScreen acts on this form (on the form of the event while one is dispatched).
  void ProcessMessages();
  // The composed surface (client size).
  const TBitmap& Surface() const { return FBuffer; }
  // What belongs to this form alone (input, overlays, pointer shape, timers).
  const TFormContext& Context() const { return FContext; }

  // ---- input state (borrowed references, cleared before the control they name dies) ----
  TControl* CaptureControl() const { return FContext.CaptureControl; }
  void SetCaptureControl(TControl* Value);
  TControl* HoverControl() const { return FContext.HoverControl; }
  TWinControl* ActiveControl() const { return FContext.ActiveControl; }
  void SetActiveControl(TWinControl* Value);
  // The shift state of the event being dispatched, or the backend's when none is.
  TShiftState CurrentShiftState() const;

  // ---- overlays ----
  // Milliseconds the pointer must rest before a tool tip shows, and how long it stays.
  int32_t HintPause() const { return FContext.HintPause; }
  void SetHintPause(int32_t Value) { FContext.HintPause = Value; }
  int32_t HintHidePause() const { return FContext.HintHidePause; }
  void SetHintHidePause(int32_t Value) { FContext.HintHidePause = Value; }
  // The tool tip shown and its rectangle (client coordinates); null / empty while none is.
  TControl* HintControl() const { return FContext.HintVisible ? FContext.HintControl : nullptr; }
  TRect HintRect() const { return FContext.HintVisible ? FContext.HintRect : TRect{}; }
  // Opens a popup menu at a client position, placed so that it fits inside the form.
  void ShowPopupMenu(TPopupMenu* Menu, TPoint Client);
  void ClosePopupMenu();
  TPopupMenu* ActivePopupMenu() const { return FContext.PopupMenu; }
  TRect PopupMenuRect() const { return FContext.PopupMenu ? FContext.PopupRect : TRect{}; }
  // The rectangle of item Index of the open menu (client coordinates).
  TRect PopupItemRect(int32_t Index) const;
  // The check mark of a checked menu item, its left end at Left.
  void PaintCheckMark(TCanvas& Target, TPoint Left, TColor Color) const;

  // ---- scale ----
  // The form's scale in percent, one of CUiScales (100 until set). Setting another one calls
  // ScaleChanged, where a form lays itself out again at the new scale (its controls, pictures
  // and fonts, and its client size); the form's native window, its parent and its state stay.
  // A value that is not a scale fails an assertion; the same value does nothing.
  int32_t ScalePercent() const { return FContext.ScalePercent; }
  void SetScalePercent(int32_t Value);
  // A layout length at the form's scale (ScaleLength).
  int32_t Scaled(int32_t LayoutLength) const { return ScaleLength(LayoutLength, FContext.ScalePercent); }

  // The renderer of the overlays' text (null: boxes only).
  void SetOverlayText(std::unique_ptr<TOverlayTextRenderer> Renderer) {
    FContext.OverlayText = std::move(Renderer);
    if (FContext.OverlayText) FContext.OverlayText->SetScalePercent(FContext.ScalePercent);
  }

  // Reports an error of a handler: OnException if assigned, else a line on stderr.
  void HandleException(const std::string& Message);
  // Runs Action, catching and reporting whatever it throws.
  template <class F>
  void Guarded(F&& Action) noexcept {
    try {
      Action();
    } catch (const std::exception& E) {
      HandleException(E.what());
    } catch (...) {
      HandleException("Unknown error");
    }
  }

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TExceptionEvent OnException;
  // The density of the screen the host's window is on changed (nekDensityChanged). The form does
  // not rescale itself: whoever chose its scale decides whether the system's density still has
  // a say (the plug-in's editor hosting sets this handler).
  TNotifyEvent OnDensityChanged;

 protected:
  void VisibleChanged() override;
  // The caption is the native window's title.
  void TextChanged() override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  bool CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) override;
  void ControlsChanged() override;
  virtual void ParentWindowChanged() {}
  // After the scale changed (ScalePercent holds the new one).
  virtual void ScaleChanged() {}
  virtual void DoShow();
  virtual void DoHide();

 private:
  friend class TControl;
  friend class TWinControl;
  void DispatchEvent(const TNativeEvent& Event);
  void DispatchMouse(const TNativeEvent& Event);
  bool PopupMenuMouse(const TNativeEvent& Event);
  void UpdateHover(TControl* Target);
  // The control under a client position of the form (the form itself when none).
  TControl* ControlAtClient(TPoint P) const;
  TPoint ToControl(const TControl* C, TPoint FormClient) const;
  // Clears every borrowed reference to AControl and its children. A control that stays alive
  // (hidden, disabled) is told it lost the pointer and the focus; a dying one is not.
  void ForgetControl(TControl* AControl, bool Dying);
  void CheckHint();
  void HideHint();
  void PaintOverlays(TCanvas& Target, const TRect& Region);
  void InvalidateOverlay(const TRect& R);
  void CenterOnDesktop();
  TPoint MeasureOverlayText(const std::string& Text) const;
  void DrawOverlayText(TCanvas& Canvas, int32_t X, int32_t Y, const std::string& Text, TColor Color) const;

  std::unique_ptr<TWindowBackend> FBackend;
  TNativeWindowHandle FParentWindow = 0;
  TBorderStyle FBorderStyle = bsSingle;
  TPosition FPosition = poDesigned;
  TFormContext FContext;
  friend class TScreen;
  friend class TTimer;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
  std::string ClassName() const override { return "TForm"; }
};

// The pointer of the screen as the forms see it. The operations act on one form of the calling
// thread: the form of the event being dispatched; outside a dispatch (timer handlers, updates
// applied at idle, closing) the form being pumped, shown, hidden or destroyed. Outside all of
// these there is no such form and the operations do nothing (Cursor answers crDefault,
// CursorPos the origin). The editors of other plug-in instances are never touched.
class TScreen {
 public:
  // That form's pointer shape.
  static TCursor Cursor();
  // crNone hides the pointer over that form's window, crDefault restores it.
  static void SetCursor(TCursor Value);
  static TPoint CursorPos();
  // Moves the pointer to a screen position.
  static void SetCursorPos(TPoint Screen);
  // The form the operations act on now, or null.
  static TCustomForm* ActiveForm();
};

}  // namespace kvx
