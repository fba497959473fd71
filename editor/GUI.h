// The plug-in's editor: the pedal face a musician plays inside the host's window.
//
// A borderless form with two faces on the same spot: the front face (Level, Tone and Output
// knobs, the bypass footswitch with its LED, the input level slider with its caption) and the
// back face (the Drive knob and the Stereo, Symmetric, Oversampling and Mode switches). An arrow
// on each face flips to the other. Every control is bound to one parameter of the overdrive
// module in both directions: a gesture writes the parameter through the module, and the module
// pushes every change back through the update operations. The window holds no parameter state
// of its own.
//
// The layout is applied in code through the same setters as at run time, in the layout's order,
// inside the loading state; the after-load steps then run in that order too, so the controls
// link their stitched items before the image list decodes its artwork.
//
// Gestures: every change made here reaches the host between amBeginEdit and amEndEdit for its
// parameter, which is what hosts record in Touch and Latch and make one undo step of. A left
// press on a knob or the slider begins, its release ends (the values in between are one
// gesture); a click, a menu item or a reset is a begin, the change and an end at once (a reset
// one such triple per parameter); wheel notches on one knob are one gesture that ends 300 ms
// after the last notch, at the next gesture, at effEditSleep or at the close. At most one
// gesture per parameter is open; an open one also ends when its control loses the capture or
// is hidden, and before the window or the module goes.
//
// Threads: everything here runs on the editor's thread. The module reaches the window through
// its editor link (effect/ProcessEditor.h), which runs an update at once on this thread and
// otherwise marks it; the marks are applied at the next pump (Update).
#pragma once

#include <memory>
#include <string>

#include "effect/Process.h"
#include "effect/ProcessEditor.h"
#include "platform/KVX_Window.h"

namespace kvx {

class TCustomVSTModule;
class TVSTModuleWithPrograms;
class TGuiStitchedPNGList;
class TPopupMenu;
class TMenuItem;
class TPanel;
class TImage;
class TGuiStitchedDial;
class TGuiStitchedSwitch;
class TGuiStitchedButton;
class TGuiLabel;
class TGuiSlider;

class TWndGUI : public TForm, public TProcessEditorView {
 public:
  // The client size with one face shown, in layout pixels (at 100 %).
  static constexpr int32_t CFaceWidth = 254;
  static constexpr int32_t CFaceHeight = 353;
  // The client size at a scale (percent, one of CUiScales): what the host's window must hold,
  // known before any window exists (effEditGetRect). Each side rounds through ScaleLength:
  // 254 x 353, 318 x 441, 381 x 530, 444 x 618, 508 x 706.
  static TPoint ClientSizeAt(int32_t Percent);

  // Builds the complete window from its layout, not shown, at Percent (0: the owner's
  // EditorScale, 100 without an owner). Owner is the module whose parameters the controls show;
  // a window system backend may be given (tests), otherwise the registered one is used.
  explicit TWndGUI(TCustomVSTModule* Owner, std::unique_ptr<TWindowBackend> Backend = nullptr,
                   int32_t Percent = 0);
  // Frees the faces with all their controls first, then the image list and the popup menu.
  ~TWndGUI() override;
  std::string ClassName() const override { return "TWndGUI"; }

  // The editor window class of the effect: a new window at the owner's scale, or null when it
  // could not be built.
  static std::unique_ptr<TTopLevelWindow> Create(TCustomVSTModule* Owner);

  // Bytes of decoded artwork the process keeps for the windows opened so far (every scale
  // shown once stays decoded).
  static int64_t ArtworkMemoryBytes();

  // ---- update operations (parameter -> control) ----
  void UpdateDrive() override;
  void UpdateTone() override;
  void UpdateLevel() override;
  void UpdateLED() override;
  void UpdateStereoMono() override;
  void UpdateSymmetric() override;
  void UpdateOversampling() override;
  void UpdateMode() override;
  void UpdateInput() override;
  void UpdateOutput() override;
  // Brings every control to the module's current state (OnShow).
  void FormShow(TObject* Sender);
  // Flips the faces: the visible one hides, the hidden one shows.
  void UpdateVisibility();

  // ---- handlers (control -> parameter) ----
  void DialDriveChange(TObject* Sender);
  void DialToneChange(TObject* Sender);
  void DialLevelChange(TObject* Sender);
  void DialOutputChange(TObject* Sender);
  void SliderInputChange(TObject* Sender);
  void ButtonBypassClick(TObject* Sender);
  void SwitchStereoMonoChange(TObject* Sender);
  void SwitchSymmetricChange(TObject* Sender);
  void SwitchOversamplingChange(TObject* Sender);
  void SwitchModeChange(TObject* Sender);
  void Setto01Click(TObject* Sender);
  // An item of the Size menu: the window takes its scale at the end of the pump.
  void SizeItemClick(TObject* Sender);
  void LblByKVXClick(TObject* Sender);
  void LblWebSiteClick(TObject* Sender);
  void ImgRotateFrontClick(TObject* Sender);
  void ImgRotateBackClick(TObject* Sender);
  void ImgFrontClick(TObject* Sender);
  void ImgBackClick(TObject* Sender);
  // Opens the maker's web address in the user's browser; the result is ignored.
  void OpenURL();

  // One pump's last step: the updates marked by other threads are applied, gestures whose
  // control lost the capture or was hidden, and a wheel gesture 300 ms after its last notch,
  // end, then what is invalid is painted.
  void Update() override;

  // ---- gestures ----
  // Milliseconds after its last notch at which a wheel gesture ends.
  static constexpr int64_t CWheelGestureEnd = 300;
  // Ends every open gesture (the host hears each end), or only the wheel's.
  void EndGestures() override;
  void EndWheelGesture() override;
  // The parameters whose gesture is open, one bit each by parameter index.
  uint32_t OpenGestures() const { return FOpenGestures; }

  // ---- the components, in the window's order ----
  TGuiStitchedPNGList* GSPL = nullptr;
  TPopupMenu* SliderPopupMenu = nullptr;
  TMenuItem* Setto01 = nullptr;
  TPanel* PanelFront = nullptr;
  TPanel* PanelBack = nullptr;
  TImage* LEDOff = nullptr;
  TImage* LEDOn = nullptr;
  TImage* ImgFront = nullptr;
  TImage* ImgBack = nullptr;
  TImage* ImgRotateFront = nullptr;
  TImage* ImgRotateBack = nullptr;
  TGuiStitchedDial* DialLevel = nullptr;
  TGuiStitchedDial* DialOutput = nullptr;
  TGuiStitchedDial* DialTone = nullptr;
  TGuiStitchedDial* DialDrive = nullptr;
  TGuiStitchedSwitch* SwitchStereoMono = nullptr;
  TGuiStitchedSwitch* SwitchSymmetric = nullptr;
  TGuiStitchedSwitch* SwitchOversampling = nullptr;
  TGuiStitchedSwitch* SwitchMode = nullptr;
  TGuiLabel* LblByKVX = nullptr;
  TGuiLabel* LblInputLevelCaption = nullptr;
  TGuiLabel* LblWebSite = nullptr;
  TGuiSlider* SliderInput = nullptr;
  TGuiStitchedButton* ButtonBypass = nullptr;
  // The Size menu of both faces' background pictures: a disabled title "Size", then one item
  // per scale ("100 %" ... "200 %", the scale in its Tag), the one in force checked.
  TPopupMenu* SizePopupMenu = nullptr;

 protected:
  // The window lays itself out again at the new scale: open gestures end, the controls are
  // built anew at the new size, and the face shown and every value stay (FormShow).
  void ScaleChanged() override;

 private:
  void ApplyLayout();
  // The scale chosen in the Size menu becomes the user's choice and this window's scale.
  void ApplyChosenScale();
  // Frees the faces with their controls, the image list and the popup menu.
  void FreeComponents();
  // The owner as the effect module; any other owner is an assertion failure naming GUI.
  TProcessModule& ProcessModule() const;
  // The owner's parameter value, read without that check (0 for an owner without parameters).
  float Parameter(TOverdriveParameter Index) const;
  // Runs an update or handler with its errors reported through the form.
  template <class F>
  void Report(F&& Action) noexcept;
  // The glyph each switch shows for the module's current state.
  int32_t StereoMonoGlyph() const;
  int32_t SymmetricGlyph() const;
  int32_t OversamplingGlyph() const;
  int32_t ModeGlyph() const;
  // A switch writes its parameter only when its glyph means something other than the module
  // holds (Glyph is what the module's state shows).
  void WriteSwitch(const TGuiStitchedSwitch* Switch, int32_t Glyph, TOverdriveParameter Index, float Value);
  void UpdateDialFrom(TGuiStitchedDial* Dial, TOverdriveParameter Index);
  void DialChange(const TGuiStitchedDial* Dial, TOverdriveParameter Index);
  void ResetOnCtrl();

  // Where a change made in the window belongs.
  enum TGestureKind : uint8_t {
    gkClick,  // a gesture of its own: begin, the change, end
    gkDrag,   // the gesture of the left button held on the control
    gkWheel   // the wheel gesture on the control
  };
  // The kind of a change a knob or the slider reports now, from the event being dispatched: a
  // control holding the capture is dragged, except a knob held without the left button (its
  // Ctrl + right click, a click); a knob that moves with no button held moves by the wheel.
  TGestureKind InputKind(const TControl* Source, bool Knob) const;
  // Writes the parameter through the module inside the gesture Kind gives it.
  void WriteParameter(const TControl* Source, TOverdriveParameter Index, float Value, TGestureKind Kind);
  void BeginGesture(int32_t Index);
  void EndGesture(int32_t Index);
  // The left button went down on a knob or the slider: its drag gesture begins (a press that
  // moves nothing still begins and ends one); the release ends it.
  void StartDrag(const TControl* Source, TOverdriveParameter Index);
  void EndDrag();
  void ControlMouseDown(const TControl* Source, TOverdriveParameter Index, TMouseButton Button);
  void ControlMouseUp(const TControl* Source, TMouseButton Button);

  TCustomVSTModule* FModule;
  TVSTModuleWithPrograms* FParameters;
  // The gestures' state, this window's own.
  uint32_t FOpenGestures = 0;
  const TControl* FDragControl = nullptr;
  int32_t FDragIndex = -1;
  const TControl* FWheelControl = nullptr;
  int32_t FWheelIndex = -1;
  int64_t FWheelLastNotch = 0;
  // A scale chosen in the Size menu and not applied yet (0: none).
  int32_t FChosenScale = 0;
};

}  // namespace kvx
