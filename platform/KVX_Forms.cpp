/*
 * Runs a top-level window: it owns a backend and pumps it, routes input to its controls, and draws
 * popup menus and tool tips over the composed image. ProcessMessages drains the backend's events
 * through DispatchEvent, runs timers, reaps shell children and checks the hint, then sends the
 * changed area once through Update. Mouse routing follows the capture, hover, pressed and active
 * controls kept in FContext. ForgetControl clears every such reference when a control goes away or
 * is hidden. Screen operations find their form through a thread-local stack of TScreenScope
 * entries pushed by pumps, dispatches, shows, hides and destruction.
 */
#include "platform/KVX_Forms.h"

#include <algorithm>
#include <cstdio>

#include "platform/KVX_Menus.h"
#include "platform/KVX_Shell.h"
#include "platform/KVX_Timers.h"

namespace kvx {

namespace {

// The forms the screen's operations act on, on this thread, innermost first: one entry per
// dispatch, pump, show, hide or destruction under way. Entries live on the stack of those calls;
// the thread's own pointer is trivially destroyed, so a thread's end needs no window system.
struct TScreenEntry {
  TCustomForm* Form;
  TScreenEntry* Outer;
};
// The innermost entry of this thread, or null when no scope is open.
thread_local TScreenEntry* GScreenEntry = nullptr;

// Makes Form the screen's form on this thread for as long as it lives.
class TScreenScope {
 public:
  // Pushes in the constructor and pops in the destructor. Scopes live on the stack, so they always
  // unwind in reverse order.
  explicit TScreenScope(TCustomForm* Form) noexcept : FEntry{Form, GScreenEntry} { GScreenEntry = &FEntry; }
  ~TScreenScope() { GScreenEntry = FEntry.Outer; }
  TScreenScope(const TScreenScope&) = delete;
  TScreenScope& operator=(const TScreenScope&) = delete;

 private:
  TScreenEntry FEntry;
};

// Menu lengths in unscaled pixels; Scaled() converts them to the form's scale.
constexpr int32_t CMenuItemHeight = 18;
constexpr int32_t CMenuPadding = 2;
constexpr int32_t CMenuMinWidth = 96;
// Room before the captions of a menu with a checked item, for its check mark.
constexpr int32_t CMenuCheckWidth = 14;

bool HasCheckedItem(const TPopupMenu& Menu) {
  // Only visible checked items count. One such item indents every row of the menu.
  for (int32_t i = 0; i < Menu.Count(); ++i)
    if (Menu.Item(i)->Visible() && Menu.Item(i)->Checked()) return true;
  return false;
}
constexpr int32_t CHintOffsetY = 20;
// Two left presses on the same control within 500 ms make a double click.
constexpr int64_t CDoubleClickTime = 500;

bool IsInside(const TControl* C, const TControl* Ancestor) {
  // True when C is Ancestor or has it among its parents; a null C gives false. This makes
  // forgetting a control also forget its descendants.
  for (; C != nullptr; C = C->Parent())
    if (C == Ancestor) return true;
  return false;
}

// Frames R with a one-pixel line.
void FrameRect(TCanvas& Canvas, const TRect& R, TColor Color) {
  // Four one-pixel strips; the corners are drawn twice in the same colour.
  Canvas.FillRect(TRect{R.Left, R.Top, R.Right, R.Top + 1}, Color);
  Canvas.FillRect(TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, Color);
  Canvas.FillRect(TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, Color);
  Canvas.FillRect(TRect{R.Right - 1, R.Top, R.Right, R.Bottom}, Color);
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner, std::unique_ptr<TWindowBackend> Backend)
    : TWinControl(AOwner), FBackend(Backend ? std::move(Backend) : CreateWindowBackend()) {
  // A form starts hidden and takes no font from a parent.
  FVisible = false;
  FParentFont = false;
  FControlStyle.Include(csAcceptsControls);
  // A backend whose window system calls back with events (X11's _XEventProc) pumps this form.
  FBackend->SetPumpHandler([](void* Form) { static_cast<TCustomForm*>(Form)->ProcessMessages(); }, this);
}

TCustomForm::~TCustomForm() {
  // Detached first, so the backend cannot pump a form that is being destroyed.
  FBackend->SetPumpHandler(nullptr, nullptr);
  // No screen operation of this thread may reach the form once it is gone; while it goes, they
  // act on it.
  for (TScreenEntry* E = GScreenEntry; E != nullptr; E = E->Outer)
    if (E->Form == this) E->Form = nullptr;
  // Outer scopes no longer see the form. This new scope makes screen operations during destruction
  // act on it.
  TScreenScope Screen(this);
  BeginDestruction();
  // The overlays are dropped directly, with no repaint requested.
  FContext.PopupMenu = nullptr;
  FContext.HintVisible = false;
  // The controls go first, while the form is whole: each clears its references here.
  DestroyControls();
  // Timers that outlive the form (owned elsewhere) wait for a form again.
  TTimer::FormGone(*this);
}

// ---- the native window -----------------------------------------------------------------------

void TCustomForm::SetParentWindow(TNativeWindowHandle Value) {
  if (Value == FParentWindow) return;
  FParentWindow = Value;
  // The backend hears of the new parent before ParentWindowChanged runs.
  FBackend->SetParentWindow(Value);
  ParentWindowChanged();
}

void TCustomForm::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  FBackend->SetBorderStyle(Value);
}

TRect TCustomForm::ClientRect() const {
  // The layer draws no frame: the client area is the whole window in every border style.
  return TRect{0, 0, Width(), Height()};
}

void TCustomForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  const TRect Old = BoundsRect();
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The backend is told only when the bounds really changed.
  if (BoundsRect() != Old) FBackend->SetBounds(BoundsRect());
}

void TCustomForm::Invalidate() {
  TWinControl::Invalidate();
  // Marks the area dirty and asks the backend for a new frame.
  FBackend->Invalidate();
}

void TCustomForm::VisibleChanged() {
  // Show and hide handlers see this form as the screen's form.
  TScreenScope Screen(this);
  if (Visible()) {
    // Only a form without a parent window is centred, and this is done before OnShow runs.
    if (FParentWindow == 0 && (FPosition == poScreenCenter || FPosition == poDesktopCenter ||
                               FPosition == poMainFormCenter))
      CenterOnDesktop();
    Guarded([this] { DoShow(); });
    // The whole client is marked for repaint before the window appears.
    InvalidateRect(ClientRect());
    FBackend->SetVisible(true);
  } else {
    // Hiding closes the menu and the hint and forgets the form's own controls, with exit and leave
    // handlers run. OnHide comes after that, and the backend last.
    ClosePopupMenu();
    HideHint();
    ForgetControl(this, false);
    Guarded([this] { DoHide(); });
    FBackend->SetVisible(false);
  }
}

void TCustomForm::TextChanged() {
  TWinControl::TextChanged();
  FBackend->SetCaption(Caption());
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::CenterOnDesktop() {
  const TRect D = FBackend->DesktopRect();
  // Integer halves. A 500-pixel-wide form on a 1920-pixel desktop gets Left = D.Left + 710.
  SetBounds(D.Left + (D.Width() - Width()) / 2, D.Top + (D.Height() - Height()) / 2, Width(), Height());
}

void TCustomForm::Loaded() { TWinControl::Loaded(); }

void TCustomForm::SetScalePercent(int32_t Value) {
  // Only UI scales pass the assertion.
  KVX_ASSERT(IsUiScale(Value), "KVX_Forms");
  if (Value == FContext.ScalePercent) return;
  FContext.ScalePercent = Value;
  // An open menu or tool tip was measured at the old scale.
  ClosePopupMenu();
  HideHint();
  // The renderer drops its font and rebuilds it at the new scale on next use.
  if (FContext.OverlayText) FContext.OverlayText->SetScalePercent(Value);
  ScaleChanged();
}

bool TCustomForm::CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) {
  return CanAutoSizeToControls(NewWidth, NewHeight);
}

void TCustomForm::ControlsChanged() { AdjustSize(); }

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // A popup menu being removed drops the menu state, and its area is repainted.
  if (Operation == opRemove && AComponent == FContext.PopupMenu) {
    FContext.PopupMenu = nullptr;
    FContext.PopupControl = nullptr;
    InvalidateRect(FContext.PopupRect);
  }
}

// ---- painting --------------------------------------------------------------------------------

void TCustomForm::Update() {
  // Nothing is painted while the form is hidden or being destroyed.
  if (!Visible() || ComponentState().Contains(csDestroying)) return;
  Guarded([this] {
    const TRect Changed = Compose();
    // Only the area Compose changed is painted and sent.
    if (Changed.IsEmpty()) return;
    TCanvas& C = FBuffer.Canvas();
    // SaveDC and RestoreDC keep the overlay clip from narrowing the buffer's canvas for later
    // compositions.
    C.SaveDC();
    C.SelectClipRect(Changed);
    PaintOverlays(C, Changed);
    C.RestoreDC();
    FBackend->PutImage(FBuffer.Surface(), Changed);
  });
}

void TCustomForm::InvalidateOverlay(const TRect& R) { InvalidateRect(R); }

TPoint TCustomForm::MeasureOverlayText(const std::string& Text) const {
  if (FContext.OverlayText) return FContext.OverlayText->Measure(Text);
  // Without a text renderer: the size of a small fixed-width face.
  return TPoint{static_cast<int32_t>(Text.size()) * 6, 12};
}

void TCustomForm::DrawOverlayText(TCanvas& Canvas, int32_t X, int32_t Y, const std::string& Text,
                                  TColor Color) const {
  // Without a renderer the text is measured but not drawn.
  if (FContext.OverlayText) FContext.OverlayText->Draw(Canvas, X, Y, Text, Color);
}

void TCustomForm::PaintOverlays(TCanvas& Target, const TRect& Region) {
  if (FContext.PopupMenu != nullptr && Intersects(Region, FContext.PopupRect)) {
    Target.FillRect(FContext.PopupRect, clMenu);
    FrameRect(Target, FContext.PopupRect, clBtnShadow);
    // Row counts visible items only, so it matches PopupItemRect and PopupHot.
    int32_t Row = 0;
    for (int32_t i = 0; i < FContext.PopupMenu->Count(); ++i) {
      const TMenuItem* Item = FContext.PopupMenu->Item(i);
      if (!Item->Visible()) continue;
      const TRect R = PopupItemRect(Row);
      TColor Text = Item->Enabled() ? clMenuText : SysColor(COLOR_GRAYTEXT);
      // A disabled hot row is not highlighted.
      if (Row == FContext.PopupHot && Item->Enabled()) {
        Target.FillRect(R, clHighlight);
        Text = clHighlightText;
      }
      const TPoint Size = MeasureOverlayText(Item->Caption());
      const int32_t Indent = HasCheckedItem(*FContext.PopupMenu) ? Scaled(CMenuCheckWidth) : 0;
      // The check mark's corner sits at the row's vertical middle, 4 scaled pixels in.
      if (Item->Checked()) PaintCheckMark(Target, TPoint{R.Left + Scaled(4), R.Top + R.Height() / 2}, Text);
      DrawOverlayText(Target, R.Left + Scaled(8) + Indent, R.Top + (R.Height() - Size.Y) / 2, Item->Caption(), Text);
      ++Row;
    }
  }
  // The tool tip is drawn only while the control it belongs to is known.
  if (FContext.HintVisible && FContext.HintControl != nullptr && Intersects(Region, FContext.HintRect)) {
    Target.FillRect(FContext.HintRect, clInfoBk);
    FrameRect(Target, FContext.HintRect, clInfoText);
    DrawOverlayText(Target, FContext.HintRect.Left + Scaled(4), FContext.HintRect.Top + Scaled(2),
                    FContext.HintControl->Hint(), clInfoText);
  }
}

// ---- the pump --------------------------------------------------------------------------------

void TCustomForm::ProcessMessages() {
  // Every pending event is drained before timers run. Polling and dispatch are each guarded, so a
  // failing handler does not stop the loop.
  TScreenScope Screen(this);
  TNativeEvent Event;
  for (;;) {
    bool Got = false;
    Guarded([&] { Got = FBackend->PollEvent(Event); });
    if (!Got) break;
    Guarded([&] { DispatchEvent(Event); });
  }
  Guarded([this] { TTimer::ProcessTimers(*this); });
  ReapShellChildren();
  Guarded([this] { CheckHint(); });
  // One Update per round sends all of its changes together.
  Update();
}

TShiftState TCustomForm::CurrentShiftState() const {
  // Inside a dispatch, the event's own shift state; otherwise the backend's current one.
  return FContext.Dispatching ? FContext.DispatchShift : FBackend->QueryShiftState();
}

void TCustomForm::DispatchEvent(const TNativeEvent& Event) {
  TScreenScope Screen(this);
  // The previous state is saved for nested dispatches. TRestore's destructor puts it back on every
  // exit path.
  const bool WasDispatching = FContext.Dispatching;
  const TShiftState WasShift = FContext.DispatchShift;
  FContext.Dispatching = true;
  FContext.DispatchShift = Event.Shift;
  struct TRestore {
    TCustomForm* Form;
    bool Dispatching;
    TShiftState Shift;
    ~TRestore() {
      Form->FContext.Dispatching = Dispatching;
      Form->FContext.DispatchShift = Shift;
    }
  } Restore{this, WasDispatching, WasShift};
  switch (Event.Kind) {
    case nekMouseDown:
    case nekMouseUp:
    case nekMouseMove:
    case nekMouseWheel:
    case nekMouseLeave:
      DispatchMouse(Event);
      break;
    case nekKeyDown:
    case nekKeyUp: {
      // Escape on an open menu only closes it; no control gets the key.
      if (Event.Kind == nekKeyDown && Event.Key == VK_ESCAPE && FContext.PopupMenu != nullptr) {
        ClosePopupMenu();
        break;
      }
      // Keys go to the active control, or to the form when there is none.
      TWinControl* Target = FContext.ActiveControl != nullptr ? FContext.ActiveControl : this;
      // A local copy, since Event is const.
      uint16_t Key = Event.Key;
      if (Event.Kind == nekKeyDown)
        Target->KeyDown(Key, Event.Shift);
      else
        Target->KeyUp(Key, Event.Shift);
      break;
    }
    case nekExpose:
      // An empty exposed region repaints the whole client.
      InvalidateRect(Event.Region.IsEmpty() ? ClientRect() : Event.Region);
      break;
    case nekFocusOut:
      // Losing the focus ends any mouse capture.
      FContext.CaptureControl = nullptr;
      break;
    case nekDensityChanged:
      if (OnDensityChanged) OnDensityChanged(this);
      break;
    case nekClose:
    case nekNone:
      break;
  }
}

TControl* TCustomForm::ControlAtClient(TPoint P) const {
  // Descends through windowed children and shifts P into each child's coordinates. It stops at a
  // non-windowed child, or where no child is under P, and returns the deepest control found.
  const TWinControl* C = this;
  for (;;) {
    TControl* Child = C->ControlAtPos(P);
    if (Child == nullptr) return const_cast<TWinControl*>(C);
    P.X -= Child->Left();
    P.Y -= Child->Top();
    if (!Child->IsWindowed()) return Child;
    C = static_cast<TWinControl*>(Child);
  }
}

TPoint TCustomForm::ToControl(const TControl* C, TPoint FormClient) const {
  // The form-client position of C's client origin.
  const TPoint Origin = C->ClientToParent(TPoint{}, this);
  return TPoint{FormClient.X - Origin.X, FormClient.Y - Origin.Y};
}

void TCustomForm::UpdateHover(TControl* Target) {
  if (Target == FContext.HoverControl) return;
  TControl* Old = FContext.HoverControl;
  FContext.HoverControl = Target;
  HideHint();
  // HintDone is reset so the new control can show its hint.
  FContext.HintDone = false;
  if (Old != nullptr) Guarded([Old] { Old->DispatchMouseLeave(); });
  // The leave handler may have freed or hidden the new control.
  if (Target != nullptr && FContext.HoverControl == Target) Guarded([Target] { Target->DispatchMouseEnter(); });
}

void TCustomForm::DispatchMouse(const TNativeEvent& Event) {
  const TPoint P = Event.Position;
  if (Event.Kind == nekMouseLeave) {
    // The pointer is parked at (-1, -1), the hot row is cleared, and hover ends unless a control
    // holds the capture.
    FContext.Pointer = TPoint{-1, -1};
    HideHint();
    if (FContext.PopupMenu != nullptr) {
      if (FContext.PopupHot >= 0) InvalidateOverlay(PopupItemRect(FContext.PopupHot));
      FContext.PopupHot = -1;
    }
    if (FContext.CaptureControl == nullptr) UpdateHover(nullptr);
    return;
  }
  // Compared before the new position is stored.
  const bool Moved_ = P != FContext.Pointer;
  FContext.Pointer = P;
  // An open menu takes every mouse event; no control sees it.
  if (PopupMenuMouse(Event)) return;

  if (Event.Kind == nekMouseMove && Moved_) {
    // Only real movement restarts the hint delay. A press or wheel hides the hint and keeps it
    // hidden until the hover changes.
    FContext.HintRestSince = ClockMilliseconds();
  } else if (Event.Kind == nekMouseDown || Event.Kind == nekMouseWheel) {
    HideHint();
    FContext.HintDone = true;
  }

  TControl* Under = ControlAtClient(P);
  if (FContext.CaptureControl == nullptr) UpdateHover(Under);
  // After a press outside a menu has closed it, presses and releases are dropped until a release
  // leaves no button held.
  if (FContext.SwallowButtons && (Event.Kind == nekMouseDown || Event.Kind == nekMouseUp)) {
    if (Event.Kind == nekMouseUp && (Event.Shift & CButtonsHeld).Exclude(ButtonShift(Event.Button)).Empty())
      FContext.SwallowButtons = false;
    return;
  }
  // A captured control gets events even when the pointer is outside it.
  TControl* Target = FContext.CaptureControl != nullptr ? FContext.CaptureControl : Under;
  if (Target == nullptr) return;
  // ForgetControl clears this when the target goes away during a handler; later steps check it.
  FContext.DispatchTarget = Target;
  const TPoint L = ToControl(Target, P);
  switch (Event.Kind) {
    case nekMouseDown: {
      TShiftState Shift = Event.Shift;
      const int64_t Now = ClockMilliseconds();
      if (Event.Button == mbLeft) {
        // A second left press on the same control within 500 ms gets ssDouble. Resetting
        // LastClickControl makes a third press start a new pair.
        if (FContext.LastClickControl == Target && Now - FContext.LastClickTime <= CDoubleClickTime) {
          Shift.Include(ssDouble);
          FContext.LastClickControl = nullptr;
        } else {
          FContext.LastClickControl = Target;
          FContext.LastClickTime = Now;
        }
      }
      FContext.PressedControl = Target;
      if (Target->ControlStyle().Contains(csCaptureMouse)) FContext.CaptureControl = Target;
      // A press focuses the windowed control that takes the focus.
      for (TControl* C = Target; C != nullptr && C != this; C = C->Parent())
        if (C->IsWindowed()) {
          auto* W = static_cast<TWinControl*>(C);
          if (W->TabStop() && W->CanFocus()) SetActiveControl(W);
          break;
        }
      // Skipped when focus handlers forgot the target.
      if (FContext.DispatchTarget == Target) Guarded([&] { Target->DispatchMouseDown(Event.Button, Shift, L.X, L.Y); });
      break;
    }
    case nekMouseMove:
      Guarded([&] { Target->DispatchMouseMove(Event.Shift, L.X, L.Y); });
      break;
    case nekMouseUp: {
      Guarded([&] { Target->DispatchMouseUp(Event.Button, Event.Shift, L.X, L.Y); });
      // Capture and the pressed control end only when no other button is still held after this
      // release.
      const TShiftState Held = (Event.Shift & CButtonsHeld).Exclude(ButtonShift(Event.Button));
      if (Held.Empty()) {
        FContext.CaptureControl = nullptr;
        FContext.PressedControl = nullptr;
      }
      // The release may end a capture: the pointer's control gets enter/leave now.
      TControl* Now = ControlAtClient(P);
      if (FContext.CaptureControl == nullptr) UpdateHover(Now);
      // A right click inside the control opens its popup menu (after the release).
      if (Event.Button == mbRight && FContext.DispatchTarget == Target && Now == Target)
        Guarded([&] { Target->DispatchContextPopup(L); });
      break;
    }
    case nekMouseWheel: {
      // The control under the pointer first, then its parents, until one uses the wheel.
      TControl* C = Target;
      // The wheel goes up the parent chain with coordinates recomputed for each control. It stops
      // when one uses it or a handler forgot the control being asked.
      while (C != nullptr && FContext.DispatchTarget != nullptr) {
        FContext.DispatchTarget = C;
        bool Used = false;
        Guarded([&] { Used = C->DispatchMouseWheel(Event.Shift, Event.WheelDelta, ToControl(C, P)); });
        if (Used) {
          FBackend->WheelUsed();
          break;
        }
        if (FContext.DispatchTarget == nullptr) break;
        C = C->Parent();
      }
      break;
    }
    default:
      break;
  }
  // Cleared after each event so stale targets cannot be compared later.
  FContext.DispatchTarget = nullptr;
}

// ---- input state -----------------------------------------------------------------------------

void TCustomForm::SetCaptureControl(TControl* Value) { FContext.CaptureControl = Value; }

void TCustomForm::SetActiveControl(TWinControl* Value) {
  if (Value == FContext.ActiveControl) return;
  TWinControl* Old = FContext.ActiveControl;
  // Stored before DoExit so exit handlers see the new control. DoEnter runs only if they did not
  // change it again.
  FContext.ActiveControl = Value;
  if (Old != nullptr) Old->DoExit();
  if (Value != nullptr && FContext.ActiveControl == Value) Value->DoEnter();
}

void TCustomForm::ForgetControl(TControl* AControl, bool Dying) {
  // Clears every reference to AControl or its descendants.
  if (AControl == nullptr) return;
  if (IsInside(FContext.CaptureControl, AControl)) FContext.CaptureControl = nullptr;
  if (IsInside(FContext.PressedControl, AControl)) FContext.PressedControl = nullptr;
  if (IsInside(FContext.DispatchTarget, AControl)) FContext.DispatchTarget = nullptr;
  if (IsInside(FContext.LastClickControl, AControl)) FContext.LastClickControl = nullptr;
  if (IsInside(FContext.HintControl, AControl)) {
    HideHint();
    FContext.HintControl = nullptr;
  }
  if (FContext.PopupMenu != nullptr && IsInside(FContext.PopupControl, AControl)) {
    // A dying control stops being its menu's popup component, and no exit or leave handlers run on
    // it.
    if (Dying && FContext.PopupMenu->PopupComponent() == FContext.PopupControl) FContext.PopupMenu->SetPopupComponent(nullptr);
    ClosePopupMenu();
  }
  if (IsInside(FContext.ActiveControl, AControl)) {
    TWinControl* Old = FContext.ActiveControl;
    FContext.ActiveControl = nullptr;
    // The form itself never gets DoExit here.
    if (!Dying && Old != this) Old->DoExit();
  }
  if (IsInside(FContext.HoverControl, AControl)) {
    TControl* Old = FContext.HoverControl;
    FContext.HoverControl = nullptr;
    if (!Dying) Old->DispatchMouseLeave();
  }
}

// ---- tool tips -------------------------------------------------------------------------------

void TCustomForm::HideHint() {
  if (!FContext.HintVisible) return;
  FContext.HintVisible = false;
  InvalidateOverlay(FContext.HintRect);
}

void TCustomForm::CheckHint() {
  const int64_t Now = ClockMilliseconds();
  // The candidate is the hovered control with ShowHint set and a non-empty hint, and none while a
  // menu is open or the mouse is captured.
  TControl* Candidate = FContext.HoverControl;
  if (Candidate != nullptr && (!Candidate->ShowHint() || Candidate->Hint().empty())) Candidate = nullptr;
  if (FContext.PopupMenu != nullptr || FContext.CaptureControl != nullptr) Candidate = nullptr;
  if (Candidate != FContext.HintControl) {
    HideHint();
    // A new candidate restarts the delay and returns, so its hint appears at the earliest in a
    // later pump.
    FContext.HintControl = Candidate;
    FContext.HintRestSince = Now;
    return;
  }
  if (Candidate == nullptr) return;
  if (FContext.HintVisible) {
    // A HintHidePause of 0 keeps the hint until something else hides it. An expired hint does not
    // return until the hover changes.
    if (FContext.HintHidePause > 0 && Now - FContext.HintShownAt >= FContext.HintHidePause) {
      HideHint();
      FContext.HintDone = true;
    }
    return;
  }
  if (FContext.HintDone || Now - FContext.HintRestSince < FContext.HintPause) return;
  const TPoint Size = MeasureOverlayText(Candidate->Hint());
  const int32_t W = Size.X + Scaled(8), H = Size.Y + Scaled(4);
  const TRect Client = ClientRect();
  // The hint is placed 20 scaled pixels below the pointer.
  int32_t X = FContext.Pointer.X, Y = FContext.Pointer.Y + Scaled(CHintOffsetY);
  // Placed inside the form: left of the right edge, above the pointer when it does not fit below.
  if (X + W > Client.Right) X = Client.Right - W;
  if (Y + H > Client.Bottom) Y = FContext.Pointer.Y - H - Scaled(2);
  X = std::max(X, 0);
  Y = std::max(Y, 0);
  FContext.HintRect = Bounds(X, Y, W, H);
  FContext.HintVisible = true;
  FContext.HintShownAt = Now;
  InvalidateOverlay(FContext.HintRect);
}

// ---- popup menus -----------------------------------------------------------------------------

void TCustomForm::ShowPopupMenu(TPopupMenu* Menu, TPoint Client) {
  // Opening a menu first closes any open one.
  ClosePopupMenu();
  if (Menu == nullptr) return;
  int32_t Rows = 0, TextWidth = 0;
  for (int32_t i = 0; i < Menu->Count(); ++i) {
    if (!Menu->Item(i)->Visible()) continue;
    ++Rows;
    TextWidth = std::max(TextWidth, MeasureOverlayText(Menu->Item(i)->Caption()).X);
  }
  // A menu with no visible items does not open.
  if (Rows == 0) return;
  if (HasCheckedItem(*Menu)) TextWidth += Scaled(CMenuCheckWidth);
  const int32_t W = std::max(Scaled(CMenuMinWidth), TextWidth + Scaled(24));
  // At 100 %, three rows give 3 * 18 + 2 * 2 = 58 pixels.
  const int32_t H = Rows * Scaled(CMenuItemHeight) + 2 * Scaled(CMenuPadding);
  const TRect C = ClientRect();
  int32_t X = Client.X, Y = Client.Y;
  if (X + W > C.Right) X = C.Right - W;
  // Opens upward when there is no room below the pointer.
  if (Y + H > C.Bottom) Y = Client.Y - H;
  // Clamping the top-left can still leave a menu larger than the client running past its right or
  // bottom.
  X = std::max(X, 0);
  Y = std::max(Y, 0);
  HideHint();
  FContext.PopupMenu = Menu;
  FContext.PopupControl = Menu->PopupComponent();
  // Asks to be told if the menu is destroyed, which Notification handles.
  FreeNotification(Menu);
  FContext.PopupRect = Bounds(X, Y, W, H);
  FContext.PopupHot = -1;
  InvalidateOverlay(FContext.PopupRect);
}

void TCustomForm::ClosePopupMenu() {
  if (FContext.PopupMenu == nullptr) return;
  // The free notification is removed only for a menu the form does not own.
  if (FContext.PopupMenu->Owner() != this) RemoveFreeNotification(FContext.PopupMenu);
  FContext.PopupMenu = nullptr;
  FContext.PopupControl = nullptr;
  InvalidateOverlay(FContext.PopupRect);
}

void TCustomForm::PaintCheckMark(TCanvas& Target, TPoint Left, TColor Color) const {
  // A tick of square dots: three down to the right, then five up to the right, its corner a
  // little below the middle of the row.
  const int32_t Dot = std::max(1, Scaled(2));
  const int32_t Step = std::max(1, Scaled(1));
  // Eight dots from two steps above Left.Y. Dots 0 to 2 step down to the corner at Left.Y, and
  // dots 3 to 7 step up. At 100 % each dot is 2 pixels and each step 1.
  int32_t X = Left.X, Y = Left.Y - 2 * Step;
  for (int32_t i = 0; i < 8; ++i) {
    Target.FillRect(Bounds(X, Y, Dot, Dot), Color);
    X += Step;
    Y += i < 2 ? Step : -Step;
  }
}

TRect TCustomForm::PopupItemRect(int32_t Index) const {
  // No menu or a negative index, such as the -1 of no hot row, gives an empty rectangle.
  if (FContext.PopupMenu == nullptr || Index < 0) return TRect{};
  // Lengths of the layout at the form's scale; the frame stays one device pixel.
  const int32_t ItemHeight = Scaled(CMenuItemHeight);
  const int32_t Top = FContext.PopupRect.Top + Scaled(CMenuPadding) + Index * ItemHeight;
  // Inset one pixel on each side to stay inside the frame.
  return TRect{FContext.PopupRect.Left + 1, Top, FContext.PopupRect.Right - 1, Top + ItemHeight};
}

bool TCustomForm::PopupMenuMouse(const TNativeEvent& Event) {
  if (FContext.PopupMenu == nullptr) return false;
  const TPoint P = Event.Position;
  // The visible row under the pointer and its item.
  int32_t Hot = -1;
  TMenuItem* HotItem = nullptr;
  if (FContext.PopupRect.Contains(P)) {
    int32_t Row = 0;
    for (int32_t i = 0; i < FContext.PopupMenu->Count(); ++i) {
      TMenuItem* Item = FContext.PopupMenu->Item(i);
      if (!Item->Visible()) continue;
      if (PopupItemRect(Row).Contains(P)) {
        Hot = Row;
        HotItem = Item;
        break;
      }
      ++Row;
    }
  }
  // The old and new hot rows are repainted when the hot row changes.
  if (Hot != FContext.PopupHot) {
    InvalidateOverlay(PopupItemRect(FContext.PopupHot));
    InvalidateOverlay(PopupItemRect(Hot));
    FContext.PopupHot = Hot;
  }
  switch (Event.Kind) {
    case nekMouseDown:
      // A press outside closes the menu and goes nowhere else, nor does its release.
      if (!FContext.PopupRect.Contains(P)) {
        ClosePopupMenu();
        FContext.SwallowButtons = true;
      }
      break;
    case nekMouseUp:
      if (HotItem != nullptr && HotItem->Enabled()) {
        // The menu closes before Click, so the click handler finds it closed and may open another.
        // A release on a disabled item or between rows keeps the menu open.
        ClosePopupMenu();
        Guarded([HotItem] { HotItem->Click(); });
      }
      break;
    default:
      break;
  }
  return true;
}

// ---- exceptions ------------------------------------------------------------------------------

void TCustomForm::HandleException(const std::string& Message) {
  if (OnException) {
    // A handler that throws is ignored, and the message then goes to stderr.
    try {
      OnException(this, Message);
      return;
    } catch (...) {
    }
  }
  std::fprintf(stderr, "kvx: %s\n", Message.c_str());
}

// ---- the screen ------------------------------------------------------------------------------

TCustomForm* TScreen::ActiveForm() { return GScreenEntry != nullptr ? GScreenEntry->Form : nullptr; }

TCursor TScreen::Cursor() {
  // The innermost scope's form; a form being destroyed is seen only by its own destructor's scope.
  const TCustomForm* F = ActiveForm();
  return F != nullptr ? F->FContext.Cursor : crDefault;
}

void TScreen::SetCursor(TCursor Value) {
  TCustomForm* F = ActiveForm();
  if (F == nullptr) return;
  F->FContext.Cursor = Value;
  F->FBackend->SetCursor(Value);
}

TPoint TScreen::CursorPos() {
  TCustomForm* F = ActiveForm();
  if (F == nullptr) return TPoint{};
  // The pointer's client position converted to screen coordinates; SetCursorPos does the reverse.
  return F->Backend()->ClientToScreen(F->Backend()->PointerPosition());
}

void TScreen::SetCursorPos(TPoint Screen) {
  TCustomForm* F = ActiveForm();
  if (F == nullptr) return;
  F->Backend()->WarpPointer(F->Backend()->ScreenToClient(Screen));
}

}  // namespace kvx
