// The editor window, headless: its layout, what it shows for the module's state, the gestures
// on both faces and what they write, host changes coming back without a write to the host,
// the owner check, and the website labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "editor/KVX_WebAddress.h"
#include "gui/KVX_GuiLabel.h"
#include "gui/KVX_GuiSlider.h"
#include "gui/KVX_GuiStitchedButton.h"
#include "gui/KVX_GuiStitchedDial.h"
#include "gui/KVX_GuiStitchedPngList.h"
#include "gui/KVX_GuiStitchedSwitch.h"
#include "platform/KVX_ExtCtrls.h"
#include "platform/KVX_Menus.h"
#include "platform/KVX_Shell.h"
#include "test_editor_fixture.h"

using namespace kvx;
using namespace kvx::test;

namespace {

const std::vector<float> CDefaults = {100, 0, 0, 0, 0, 1, 1, 0, 0, 0};

// Host value of a parameter value (every parameter here is linear).
float HostValue(float Min, float Max, float Value) { return (Value - Min) / (Max - Min); }

// The pixels of a control's rectangle on the presented screen.
std::vector<uint32_t> ScreenPixels(const THeadlessWindowBackend& B, const TControl* C) {
  // Top-left of the control on screen; pixels are collected row by row, so two results for the
  // same control compare position by position.
  const TPoint P = PointOf(C, 0, 0);
  std::vector<uint32_t> Result;
  for (int32_t y = 0; y < C->Height(); ++y)
    for (int32_t x = 0; x < C->Width(); ++x) Result.push_back(B.ScreenPixel(P.X + x, P.Y + y));
  return Result;
}

// The white ink in a control's rectangle: the sum of each pixel's darkest channel.
long Ink(const THeadlessWindowBackend& B, const TControl* C) {
  long n = 0;
  // Only the low three bytes are read, so the top byte never counts; a white pixel adds 255 and a
  // saturated colour such as 0xFF0000 adds 0.
  for (uint32_t p : ScreenPixels(B, C)) n += std::min({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF});
  return n;
}

}  // namespace

// ---- what the host sees -----------------------------------------------------------------------

TEST_F(EditorFixture, TheEffectDeclaresAndSizesItsEditor) {
  // The editor flag is a bit in EffectFlags, tested by shifting 1 left by effFlagsHasEditor.
  EXPECT_TRUE((Effect->EffectFlags & (1 << effFlagsHasEditor)) != 0);
  EXPECT_EQ(Dispatch(Effect, effCanDo, 0, 0, const_cast<char*>("conformsToWindowRules")), 1);
  ERect* Rect = nullptr;
  EXPECT_EQ(Dispatch(Effect, effEditGetRect, 0, 0, &Rect), 1);
  ASSERT_NE(Rect, nullptr);
  // ERect is read as top, left, bottom, right: 353 high and 254 wide, the same size as the opened
  // window's client area.
  EXPECT_EQ((std::vector<int>{Rect->top, Rect->left, Rect->bottom, Rect->right}), (std::vector<int>{0, 0, 353, 254}));
  // Before the window exists the stated size is answered too.
  Close();
  Rect = nullptr;
  EXPECT_EQ(Dispatch(Effect, effEditGetRect, 0, 0, &Rect), 1);
  EXPECT_EQ((std::vector<int>{Rect->top, Rect->left, Rect->bottom, Rect->right}), (std::vector<int>{0, 0, 353, 254}));
  // With a null parent the open is refused: it returns 0 and no form is created.
  EXPECT_EQ(Dispatch(Effect, effEditOpen, 0, 0, nullptr), 0);
  EXPECT_EQ(Module->EditorForm(), nullptr);
}

TEST_F(EditorFixture, OpenedWindowIsEmbeddedBorderlessWithTheFrontFace) {
  // CParent is the parent handle the fixture opens with; the window is embedded there, not top
  // level.
  EXPECT_EQ(Backend->Parent(), CParent);
  EXPECT_TRUE(Backend->Visible());
  EXPECT_EQ(Window->BorderStyle(), bsNone);
  EXPECT_EQ(Window->ClientWidth(), 254);
  EXPECT_EQ(Window->ClientHeight(), 353);
  EXPECT_EQ(Window->Caption(), "KVX ub37t v0.7");
  EXPECT_TRUE(Window->PanelFront->Visible());
  EXPECT_FALSE(Window->PanelBack->Visible());
  EXPECT_EQ(Window->PanelFront->BoundsRect(), (TRect{0, 0, 254, 353}));
}

// Every component with its face, place, size and visibility (after loading and FormShow).
TEST_F(EditorFixture, LayoutPlacesEveryComponent) {
  // One expected row per control; Hint is compared even where ShowHint is false, as for the
  // switches whose hints name their state.
  struct TRow {
    const TControl* Control;
    const TControl* Face;
    TRect Bounds;
    bool Visible;
    const char* Hint;
    bool ShowHint;
  };
  const TWndGUI& W = *Window;
  // Rectangles are left, top, right, bottom; LEDOff's 9 by 9 box lies inside LEDOn's 35 by 35 box
  // and is hidden while the LED is lit.
  const TRow Rows[] = {
      {W.ImgFront, W.PanelFront, {0, 0, 254, 353}, true, "", false},
      {W.LblByKVX, W.PanelFront, {158, 172, 220, 195}, true, "Visit website", true},
      {W.LblInputLevelCaption, W.PanelFront, {8, 327, 208, 337}, true, "", false},
      {W.LEDOff, W.PanelFront, {207, 103, 216, 112}, false, "", false},
      {W.LEDOn, W.PanelFront, {194, 89, 229, 124}, true, "", false},
      {W.ImgRotateFront, W.PanelFront, {118, 296, 136, 310}, true, "To options window", true},
      {W.DialLevel, W.PanelFront, {31, 37, 90, 96}, true, "", false},
      {W.DialOutput, W.PanelFront, {163, 37, 222, 96}, true, "", false},
      {W.DialTone, W.PanelFront, {97, 37, 156, 96}, true, "", false},
      {W.ButtonBypass, W.PanelFront, {80, 201, 174, 295}, true, "", false},
      {W.SliderInput, W.PanelFront, {9, 338, 244, 345}, true, "", false},
      {W.ImgBack, W.PanelBack, {0, 0, 254, 353}, true, "", false},
      {W.ImgRotateBack, W.PanelBack, {118, 296, 136, 310}, true, "To main window", true},
      {W.LblWebSite, W.PanelBack, {48, 267, 205, 290}, true, "Visit website", true},
      {W.SwitchStereoMono, W.PanelBack, {19, 197, 57, 235}, true, "Stereo", false},
      {W.DialDrive, W.PanelBack, {43, 62, 93, 112}, true, "", false},
      {W.SwitchSymmetric, W.PanelBack, {128, 134, 166, 172}, true, "Asymmetrical", false},
      {W.SwitchOversampling, W.PanelBack, {128, 64, 166, 102}, true, "Oversampling", false},
      {W.SwitchMode, W.PanelBack, {19, 134, 57, 172}, true, "Mode", false},
  };
  for (const TRow& R : Rows) {
    // Names the failing control in any failure of this row.
    SCOPED_TRACE(R.Control->Name());
    EXPECT_EQ(R.Control->Parent(), R.Face);
    EXPECT_EQ(R.Control->BoundsRect(), R.Bounds);
    EXPECT_EQ(R.Control->Visible(), R.Visible);
    EXPECT_EQ(R.Control->Hint(), R.Hint);
    EXPECT_EQ(R.Control->ShowHint(), R.ShowHint);
  }
  // Paint order on the front face: the picture at the bottom, the LEDs and arrow above it.
  EXPECT_EQ(W.PanelFront->IndexOfControl(W.ImgFront), 0);
  // LEDOff sits inside LEDOn's box, so it must be earlier in paint order to be covered when both
  // show.
  EXPECT_LT(W.PanelFront->IndexOfControl(W.LEDOff), W.PanelFront->IndexOfControl(W.LEDOn));

  // The stitched artwork, decoded after loading.
  struct TItem {
    const char* Name;
    int32_t Glyphs, Width, Height;
  };
  // Each strip stacks its glyphs vertically, so height is glyphs times glyph height: Knob 100 x 59
  // = 5900, Switch3 3 x 38 = 114; widths match the controls, 59 for DialLevel and 50 for
  // DialDrive.
  const TItem Items[] = {{"Button", 2, 94, 188}, {"Knob", 100, 59, 5900}, {"Knob2", 100, 50, 5000},
                         {"Switch2", 2, 38, 76}, {"Switch3", 3, 38, 114}};
  ASSERT_EQ(W.GSPL->Count(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    const TGuiStitchedPNGCollectionItem* Item = W.GSPL->GetItems(i);
    EXPECT_EQ(Item->DisplayName(), Items[i].Name);
    EXPECT_EQ(Item->GlyphCount(), Items[i].Glyphs);
    EXPECT_EQ(Item->StitchKind(), skVertical);
    EXPECT_EQ(Item->PixelMap().Width(), Items[i].Width);
    EXPECT_EQ(Item->PixelMap().Height(), Items[i].Height);
  }
  // ImageIndex selects an entry of the list above: 1 Knob, 2 Knob2, 0 Button, 4 the three-position
  // Switch3 and 3 the two-position Switch2.
  EXPECT_EQ(W.DialLevel->ImageIndex(), 1);
  EXPECT_EQ(W.DialDrive->ImageIndex(), 2);
  EXPECT_EQ(W.ButtonBypass->ImageIndex(), 0);
  EXPECT_EQ(W.SwitchOversampling->ImageIndex(), 4);
  EXPECT_EQ(W.SwitchMode->ImageIndex(), 3);
  EXPECT_EQ(W.SliderInput->PopupMenu(), W.SliderPopupMenu);
  ASSERT_EQ(W.SliderPopupMenu->Count(), 1);
  EXPECT_EQ(W.SliderPopupMenu->Item(0)->Caption(), "Set to default (0)");
  EXPECT_EQ(W.LblWebSite->Caption(), std::string(CMakerHostName));
}

// ---- the module's state shown ---------------------------------------------------------------

TEST_F(EditorFixture, FormShowBringsEveryControlToTheModule) {
  // Defaults: Drive 100 on its last glyph, the other knobs at their values, Symmetric up.
  EXPECT_EQ(Window->DialDrive->Value(), 100.0f);
  // Drive spans 0 to 100 over glyphs 0 to 99, so 100 lands on the last glyph.
  EXPECT_EQ(Window->DialDrive->GlyphIndex(), 99);
  EXPECT_EQ(Window->DialTone->GlyphIndex(), 50);  // 0.5 x 99 rounds to even
  EXPECT_EQ(Window->DialLevel->GlyphIndex(), 0);
  EXPECT_EQ(Window->SwitchSymmetric->GlyphIndex(), 0);
  EXPECT_EQ(Window->SwitchOversampling->GlyphIndex(), 0);
  EXPECT_EQ(Window->LblInputLevelCaption->Caption(), "INPUT LEVEL 0dB");
  EXPECT_TRUE(Window->LEDOn->Visible());

  // A characteristic setting made while the editor is closed shows at the next open.
  Close();
  // Every one of the ten settings differs from its default, so any control that failed to follow
  // would show.
  const std::pair<TOverdriveParameter, float> Settings[] = {
      {opDrive, 80},    {opTone, -6},          {opLevel, 100}, {opOutput, -20}, {opStereo, 1},
      {opSymmetric, 0}, {opOversampling, 16}, {opMode, 1},    {opInput, 35},   {opBypass, 1}};
  for (auto [Index, Value] : Settings) Module->SetParameter(Index, Value);
  Open();
  const TWndGUI& W = *Window;
  EXPECT_EQ(W.DialDrive->Value(), 80.0f);
  EXPECT_EQ(W.DialDrive->GlyphIndex(), 79);  // 0.8 x 99 = 79.2
  EXPECT_EQ(W.DialTone->Value(), -6.0f);
  // Level 100 is the top of its range, glyph 99.
  EXPECT_EQ(W.DialLevel->GlyphIndex(), 99);
  EXPECT_EQ(W.DialOutput->Value(), -20.0f);
  EXPECT_EQ(W.SwitchStereoMono->GlyphIndex(), 1);
  // The Symmetric switch is inverted: value 0 shows glyph 1.
  EXPECT_EQ(W.SwitchSymmetric->GlyphIndex(), 1);
  // Oversampling factors 1, 8 and 16 map to glyphs 0, 1 and 2.
  EXPECT_EQ(W.SwitchOversampling->GlyphIndex(), 2);
  EXPECT_EQ(W.SwitchMode->GlyphIndex(), 1);
  EXPECT_EQ(W.SliderInput->Value(), 35.0f);
  // The caption shows the input value divided by ten: 35 gives 3.5dB.
  EXPECT_EQ(W.LblInputLevelCaption->Caption(), "INPUT LEVEL 3.5dB");
  EXPECT_FALSE(W.LEDOn->Visible());
  EXPECT_TRUE(W.LEDOff->Visible());
  // Bringing the controls up to date tells the host nothing.
  EXPECT_EQ(Automations().size(), 0u);
}

TEST_F(EditorFixture, InputCaptionFollowsTheInputLevel) {
  // Input spans -200 to 200, so the caption runs from -20dB to 20dB; whole values drop the
  // decimal, as 0dB and -20dB show, and -1 keeps it as -0.1dB.
  const std::pair<float, const char*> Cases[] = {
      {0, "INPUT LEVEL 0dB"}, {35, "INPUT LEVEL 3.5dB"}, {-200, "INPUT LEVEL -20dB"},
      {200, "INPUT LEVEL 20dB"}, {-1, "INPUT LEVEL -0.1dB"}, {123, "INPUT LEVEL 12.3dB"}};
  for (auto [Value, Caption] : Cases) {
    // A module-side SetParameter updates slider and caption at once, with no Pump in between.
    Module->SetParameter(opInput, Value);
    EXPECT_EQ(Window->LblInputLevelCaption->Caption(), Caption) << Value;
    EXPECT_EQ(Window->SliderInput->Value(), Value);
  }
}

TEST_F(EditorFixture, PixelsFollowTheControls) {
  // Presents the first frame so ScreenPixel has something to read.
  Pump();
  // The LED: lit by default; bypassed, the lit LED's glow is gone from its box.
  const std::vector<uint32_t> Lit = ScreenPixels(*Backend, Window->LEDOn);
  HostSets(opBypass, 1.0f);
  Pump();
  const std::vector<uint32_t> Unlit = ScreenPixels(*Backend, Window->LEDOn);
  EXPECT_NE(Lit, Unlit);
  HostSets(opBypass, 0.0f);
  Pump();
  // The same state must repaint to identical pixels, so the LED box is fully redrawn each time.
  EXPECT_EQ(ScreenPixels(*Backend, Window->LEDOn), Lit);

  // A knob shows its glyph: another value, other pixels; the same value, the same pixels.
  const std::vector<uint32_t> Level0 = ScreenPixels(*Backend, Window->DialLevel);
  const std::vector<uint32_t> Tone0 = ScreenPixels(*Backend, Window->DialTone);
  // Host 0.5 is Level 50, a glyph away from 0.
  HostSets(opLevel, 0.5f);
  Pump();
  EXPECT_NE(ScreenPixels(*Backend, Window->DialLevel), Level0);
  // DialTone sits next to DialLevel; redrawing one knob must leave its neighbour's pixels
  // untouched.
  EXPECT_EQ(ScreenPixels(*Backend, Window->DialTone), Tone0);
  HostSets(opLevel, 0.0f);
  Pump();
  EXPECT_EQ(ScreenPixels(*Backend, Window->DialLevel), Level0);

  // The caption: longer text, more white ink.
  const long Short = Ink(*Backend, Window->LblInputLevelCaption);
  HostSets(opInput, 0.0f);  // -200: "INPUT LEVEL -20dB"
  Pump();
  // At least ten full-white pixels' worth of ink more for "-20dB" than for "0dB".
  EXPECT_GT(Ink(*Backend, Window->LblInputLevelCaption), Short + 255 * 10);
}

// ---- gestures ---------------------------------------------------------------------------------

// Each gesture on the front face, the parameters it leaves and what the host is told.
TEST_F(EditorFixture, FrontFaceGestures) {
  struct TCase {
    const char* Name;
    std::function<void()> Gesture;
    TOverdriveParameter Index;
    float Expected;
    float HostExpected;  // the last amAutomate value for Index
  };
  // Cases run in order on one module without reset, so each starts from the last: Level 10, then
  // Shift adds a tenth of that step to reach 11, the notch adds 0.25 to reach 11.25; Output goes
  // from -40 by 200 to 160 and is clamped to 100. A plain drag moves a tenth of the range per 40
  // pixels.
  const TCase Cases[] = {
      {"Level 40 px up", [&] { Drag(Window->DialLevel, -40); }, opLevel, 10, 0.1f},
      {"Level 40 px up with Shift", [&] { Drag(Window->DialLevel, -40, TShiftState{ssShift}); }, opLevel, 11, 0.11f},
      {"Level one wheel notch", [&] { Wheel(Window->DialLevel, 120); }, opLevel, 11.25f, 0.1125f},
      {"Tone 40 px up", [&] { Drag(Window->DialTone, -40); }, opTone, 3, HostValue(-15, 15, 3)},
      {"Output 80 px down", [&] { Drag(Window->DialOutput, 80); }, opOutput, -40, HostValue(-100, 100, -40)},
      {"Output beyond the top", [&] { Drag(Window->DialOutput, -400); }, opOutput, 100, 1.0f},
      {"Level Ctrl + right click", [&] { CtrlClick(Window->DialLevel, mbRight); }, opLevel, 0, 0.0f},
      {"slider at its right end", [&] { Click(PointOf(Window->SliderInput, 234, 3)); }, opInput, 200, 1.0f},
      {"slider at its left end", [&] { Click(PointOf(Window->SliderInput, 0, 3)); }, opInput, -200, 0.0f},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Clears the record so only this gesture's automations are checked.
    Host.Clear();
    C.Gesture();
    EXPECT_NEAR(Module->GetParameter(C.Index), C.Expected, 1e-3);
    const std::vector<TAutomation> A = Automations();
    // A drag may send several values while moving; the last must be the final normalised value,
    // for example Level 11.25 of 0..100 as 0.1125.
    ASSERT_FALSE(A.empty());
    EXPECT_EQ(A.back().Index, C.Index);
    EXPECT_NEAR(A.back().Value, C.HostExpected, 1e-5);
    // Every value sent belongs to the gestured parameter; no other parameter is touched.
    for (const TAutomation& Each : A) EXPECT_EQ(Each.Index, C.Index);
  }
}

TEST_F(EditorFixture, BypassButtonTogglesAndTheLEDFollows) {
  const TPoint P = CentreOf(Window->ButtonBypass);
  Backend->InjectMouseMove(P.X, P.Y);
  Backend->InjectMouseDown(P.X, P.Y);
  Pump();
  // While the button is held only its glyph changes; the parameter is written on release.
  EXPECT_EQ(Window->ButtonBypass->GlyphIndex(), 1);  // pressed while held
  EXPECT_EQ(Module->GetParameter(opBypass), 0.0f);
  Backend->InjectMouseUp(P.X, P.Y);
  Pump();
  EXPECT_EQ(Window->ButtonBypass->GlyphIndex(), 0);
  EXPECT_EQ(Module->GetParameter(opBypass), 1.0f);
  EXPECT_TRUE(Module->Bypass());
  EXPECT_FALSE(Window->LEDOn->Visible());
  EXPECT_TRUE(Window->LEDOff->Visible());
  // One release writes exactly one value, 1 normalised on a 0..1 range.
  EXPECT_EQ(Automations(), (std::vector<TAutomation>{{opBypass, 1.0f}}));

  Host.Clear();
  Click(Window->ButtonBypass);
  EXPECT_EQ(Module->GetParameter(opBypass), 0.0f);
  EXPECT_TRUE(Window->LEDOn->Visible());
  EXPECT_FALSE(Window->LEDOff->Visible());
  EXPECT_EQ(Automations(), (std::vector<TAutomation>{{opBypass, 0.0f}}));

  // Pressed and released outside: no click, nothing written.
  Host.Clear();
  Backend->InjectMouseDown(P.X, P.Y);
  // (5, 5) lies outside the button's 80..174 by 201..295 box, so the release there is no click.
  Backend->InjectMouseMove(5, 5);
  Backend->InjectMouseUp(5, 5);
  Pump();
  EXPECT_EQ(Module->GetParameter(opBypass), 0.0f);
  EXPECT_TRUE(Automations().empty());

  // From the host: the LED switches, the button's glyph stays.
  HostSets(opBypass, 1.0f);
  Pump();
  EXPECT_TRUE(Window->LEDOff->Visible());
  EXPECT_EQ(Window->ButtonBypass->GlyphIndex(), 0);
  EXPECT_TRUE(Automations().empty());
}

TEST_F(EditorFixture, SliderPopupMenuResetsTheInputLevel) {
  Module->SetParameter(opInput, 35);
  Host.Clear();
  const TPoint P = CentreOf(Window->SliderInput);
  Backend->InjectMouseMove(P.X, P.Y);
  // A right press and release over the slider opens its popup menu and changes nothing.
  Backend->InjectMouseDown(P.X, P.Y, mbRight);
  Backend->InjectMouseUp(P.X, P.Y, mbRight);
  Pump();
  ASSERT_EQ(Window->ActivePopupMenu(), Window->SliderPopupMenu);
  EXPECT_EQ(Module->GetParameter(opInput), 35.0f) << "a right click alone changes nothing";
  const TRect Item = Window->PopupItemRect(0);
  EXPECT_TRUE(Item.Bottom <= Window->ClientHeight() && Item.Top >= 0) << "the menu fits inside the window";
  // The item's caption is drawn: pixels other than the item's face (plain or highlighted).
  const uint32_t Face = Backend->ScreenPixel(Item.Left + 2, Item.Top + 2);
  int32_t TextPixels = 0;
  for (int32_t y = Item.Top + 1; y < Item.Bottom - 1; ++y)
    for (int32_t x = Item.Left + 1; x < Item.Right - 1; ++x) TextPixels += Backend->ScreenPixel(x, y) != Face;
  EXPECT_GT(TextPixels, 40) << "Set to default (0)";
  // Clicking the item's centre picks it and closes the menu.
  Click(TPoint{(Item.Left + Item.Right) / 2, (Item.Top + Item.Bottom) / 2});
  EXPECT_EQ(Window->ActivePopupMenu(), nullptr);
  EXPECT_EQ(Module->GetParameter(opInput), 0.0f);
  EXPECT_EQ(Window->SliderInput->Value(), 0.0f);
  EXPECT_EQ(Window->LblInputLevelCaption->Caption(), "INPUT LEVEL 0dB");
  // Input 0 on the -200..200 range is sent as 0.5.
  EXPECT_EQ(Automations(), (std::vector<TAutomation>{{opInput, 0.5f}}));
}

TEST_F(EditorFixture, BackFaceSwitchesWriteTheirParameters) {
  // The arrow on the front face flips to the back face.
  Click(Window->ImgRotateFront);
  ASSERT_TRUE(Window->PanelBack->Visible());
  struct TCase {
    const char* Name;
    TGuiStitchedSwitch* Switch;
    TMouseButton Button;
    int32_t Glyph;
    TOverdriveParameter Index;
    float Expected;
  };
  TWndGUI& W = *Window;
  // Cases run in order on the same switches: a left click steps to the next glyph and wraps from
  // the last to the first, a right click steps back and wraps from the first to the last, as 1x to
  // 16x shows.
  const TCase Cases[] = {
      {"stereo on", W.SwitchStereoMono, mbLeft, 1, opStereo, 1},
      {"stereo off", W.SwitchStereoMono, mbLeft, 0, opStereo, 0},
      {"asymmetric", W.SwitchSymmetric, mbLeft, 1, opSymmetric, 0},  // glyph inverted
      {"symmetric", W.SwitchSymmetric, mbLeft, 0, opSymmetric, 1},
      {"8x", W.SwitchOversampling, mbLeft, 1, opOversampling, 8},
      {"16x", W.SwitchOversampling, mbLeft, 2, opOversampling, 16},
      {"1x (wraps)", W.SwitchOversampling, mbLeft, 0, opOversampling, 1},
      {"16x (right click back)", W.SwitchOversampling, mbRight, 2, opOversampling, 16},
      {"second mode", W.SwitchMode, mbLeft, 1, opMode, 1},
      {"first mode", W.SwitchMode, mbRight, 0, opMode, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Host.Clear();
    Click(C.Switch, C.Button);
    EXPECT_EQ(C.Switch->GlyphIndex(), C.Glyph);
    EXPECT_EQ(Module->GetParameter(C.Index), C.Expected);
    // Oversampling runs 1 to 16, the others 0 to 1; for example 8x is sent as (8 - 1) / 15.
    const float Max = C.Index == opOversampling ? 16.0f : 1.0f, Min = C.Index == opOversampling ? 1.0f : 0.0f;
    EXPECT_EQ(Automations(), (std::vector<TAutomation>{{C.Index, HostValue(Min, Max, C.Expected)}}));
  }
  // The last oversampling case left 16x, and the module's factor follows it.
  EXPECT_EQ(Module->OSFactor(), 16);

  // Drive on the back face: a drag and Ctrl + right click back to the dial's own default, 0.
  Host.Clear();
  // Drive starts at 100; 40 pixels down moves a tenth of its 0..100 range, to 90.
  Drag(W.DialDrive, 40);
  EXPECT_NEAR(Module->GetParameter(opDrive), 90, 1e-3);
  // The dial's own default is 0, unlike the 100 that Drive gets from the reset on a face.
  CtrlClick(W.DialDrive, mbRight);
  EXPECT_EQ(Module->GetParameter(opDrive), 0.0f);
  EXPECT_EQ(W.DialDrive->Value(), 0.0f);
  EXPECT_EQ(Automations().back(), (TAutomation{opDrive, 0.0f}));
}

TEST_F(EditorFixture, CtrlClickOnEitherFaceResetsEverything) {
  for (bool Back : {false, true}) {
    SCOPED_TRACE(Back ? "back face" : "front face");
    const std::pair<TOverdriveParameter, float> Settings[] = {
        {opDrive, 80},    {opTone, -6},          {opLevel, 100}, {opOutput, -20}, {opStereo, 1},
        {opSymmetric, 0}, {opOversampling, 16}, {opMode, 1},    {opInput, 35},   {opBypass, 1}};
    for (auto [Index, Value] : Settings) Module->SetParameter(Index, Value);
    TImage* Face = Back ? Window->ImgBack : Window->ImgFront;
    // A point of the face's picture that no control covers.
    const TPoint P = PointOf(Face, 10, 10);
    Host.Clear();
    Click(P);  // without Ctrl: nothing
    EXPECT_EQ(Module->GetParameter(opDrive), 80.0f);
    EXPECT_TRUE(Automations().empty());
    // Ctrl is held only for this click and released after, so later clicks in the loop are plain.
    Backend->SetModifiers(TShiftState{ssCtrl});
    Click(P);
    Backend->SetModifiers(TShiftState{});
    EXPECT_EQ(Parameters(), CDefaults);
    // One value sent per parameter in the reset.
    EXPECT_EQ(Automations().size(), 10u);
    // The controls followed.
    EXPECT_EQ(Window->DialDrive->Value(), 100.0f);
    EXPECT_EQ(Window->DialOutput->Value(), 0.0f);
    EXPECT_EQ(Window->SwitchSymmetric->GlyphIndex(), 0);
    EXPECT_EQ(Window->SwitchOversampling->GlyphIndex(), 0);
    EXPECT_TRUE(Window->LEDOn->Visible());
    EXPECT_EQ(Window->LblInputLevelCaption->Caption(), "INPUT LEVEL 0dB");
    // After the front pass, flip to the back face for the second pass.
    if (!Back) Click(Window->ImgRotateFront);
  }
  // Ctrl + left click on a knob is the knob's: no reset.
  Click(Window->ImgRotateBack);
  Module->SetParameter(opLevel, 50);
  CtrlClick(Window->DialTone);
  // Level would have gone to 0 had the click reached the face's reset.
  EXPECT_EQ(Module->GetParameter(opLevel), 50.0f);
}

TEST_F(EditorFixture, FacesFlipAndKeepTheirControls) {
  // Level goes from 0 to 10, to be checked after the round trip.
  Drag(Window->DialLevel, -40);
  Click(Window->ImgRotateFront);
  EXPECT_FALSE(Window->PanelFront->Visible());
  EXPECT_TRUE(Window->PanelBack->Visible());
  EXPECT_EQ(Window->PanelBack->BoundsRect(), (TRect{0, 0, 254, 353}));
  EXPECT_EQ(Window->ClientWidth(), 254);
  // Stereo goes from 0 to glyph 1, to be checked on the front face and after reopening.
  Click(Window->SwitchStereoMono);
  Pump();
  // What the back face shows where the front face's knob was.
  EXPECT_NE(ScreenPixels(*Backend, Window->DialDrive).size(), 0u);
  Click(Window->ImgRotateBack);
  EXPECT_TRUE(Window->PanelFront->Visible());
  EXPECT_FALSE(Window->PanelBack->Visible());
  EXPECT_EQ(Window->PanelFront->BoundsRect(), (TRect{0, 0, 254, 353}));
  EXPECT_EQ(Window->ClientWidth(), 254);
  EXPECT_NEAR(Window->DialLevel->Value(), 10, 1e-3);
  EXPECT_EQ(Window->SwitchStereoMono->GlyphIndex(), 1);
  EXPECT_EQ(Module->GetParameter(opStereo), 1.0f);
  // A new window starts at the front.
  Click(Window->ImgRotateFront);
  Close();
  Open();
  EXPECT_TRUE(Window->PanelFront->Visible());
  EXPECT_EQ(Window->SwitchStereoMono->GlyphIndex(), 1);
}

// ---- host changes -----------------------------------------------------------------------------

// A host-side change moves its control and tells the host nothing, from the host's UI thread
// (the editor's) and from any other thread (applied at the next pump).
TEST_F(EditorFixture, HostAutomationMovesTheControlsWithoutWritingBack) {
  struct TCase {
    TOverdriveParameter Index;
    float HostValue;
    std::function<bool()> Shown;
  };
  TWndGUI& W = *Window;
  // Host values are normalised: Drive 0.5 is 50, Tone 0 is -15, Input 0.25 is -100 and so -10dB,
  // Output 0.75 is 50.
  const TCase Cases[] = {
      {opDrive, 0.5f, [&] { return W.DialDrive->Value() == 50.0f; }},
      {opTone, 0.0f, [&] { return W.DialTone->Value() == -15.0f; }},
      {opLevel, 1.0f, [&] { return W.DialLevel->Value() == 100.0f; }},
      {opBypass, 1.0f, [&] { return W.LEDOff->Visible() && !W.LEDOn->Visible(); }},
      {opStereo, 1.0f, [&] { return W.SwitchStereoMono->GlyphIndex() == 1; }},
      {opSymmetric, 0.0f, [&] { return W.SwitchSymmetric->GlyphIndex() == 1; }},
      {opSymmetric, 1.0f, [&] { return W.SwitchSymmetric->GlyphIndex() == 0; }},
      // 1 + 0.2 x 15 = 4 is stored as 8: the switch shows 8x, nothing is sent back.
      {opOversampling, 0.2f, [&] { return W.SwitchOversampling->GlyphIndex() == 1 && Module->GetParameter(opOversampling) == 8.0f; }},
      {opOversampling, 1.0f, [&] { return W.SwitchOversampling->GlyphIndex() == 2; }},
      {opMode, 1.0f, [&] { return W.SwitchMode->GlyphIndex() == 1; }},
      {opInput, 0.25f, [&] { return W.SliderInput->Value() == -100.0f && W.LblInputLevelCaption->Caption() == "INPUT LEVEL -10dB"; }},
      {opOutput, 0.75f, [&] { return W.DialOutput->Value() == 50.0f; }},
  };
  // The same cases run twice, once on the editor's thread and once from a separate thread.
  for (bool OtherThread : {false, true}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(testing::Message() << "parameter " << C.Index << (OtherThread ? " from another thread" : ""));
      Host.Clear();
      if (OtherThread) {
        // The thread is joined before the checks, so the host write has finished but the control
        // has not moved yet; each case's value must differ from what the control shows, or this
        // check fails.
        std::thread([&] { HostSets(C.Index, C.HostValue); }).join();
        EXPECT_FALSE(C.Shown()) << "nothing moves before the editor's pump";
        Pump();
      } else {
        HostSets(C.Index, C.HostValue);
      }
      EXPECT_TRUE(C.Shown());
      // A host change never comes back as an automation, on either thread.
      EXPECT_TRUE(Automations().empty());
    }
    // Back to the defaults for the second round, through the host.
    for (int32_t i = 0; i < opCount; ++i) Module->ApplyParameter(i, CDefaults[i]);
    // Applies the restore queued by the ApplyParameter calls before the second round.
    Pump();
  }
}

TEST_F(EditorFixture, OversamplingFactorOutsideTheSwitchShowsTheFirstPosition) {
  Module->SetParameter(opOversampling, 16);
  ASSERT_EQ(Window->SwitchOversampling->GlyphIndex(), 2);
  Host.Clear();
  // 4 is none of the switch's factors 1, 8 and 16.
  Module->ApplyOSFactor(4);
  // Called directly, as the factor was set without going through a parameter.
  Window->UpdateOversampling();
  EXPECT_EQ(Window->SwitchOversampling->GlyphIndex(), 0);
  EXPECT_TRUE(Automations().empty());
}

// ---- the owner check and the website ---------------------------------------------------------

TEST(EditorOwner, AWindowOfAnotherModuleRefusesToWrite) {
  TVSTModule Other;
  // The window is built with Other as its module, and the owner check fails.
  TWndGUI W(&Other, std::make_unique<THeadlessWindowBackend>());
  std::vector<std::string> Errors;
  // Errors are collected here instead of being raised, so the test can count them.
  W.OnException = [&](TObject*, const std::string& Message) { Errors.push_back(Message); };
  W.SetVisible(true);
  // Showing the window and processing messages runs FormShow, which calls UpdateLED.
  W.ProcessMessages();
  // UpdateLED checks the owner (at FormShow and when called).
  ASSERT_FALSE(Errors.empty());
  EXPECT_NE(Errors[0].find("Assertion failure (GUI"), std::string::npos) << Errors[0];
  Errors.clear();
  const bool LedWasOn = W.LEDOn->Visible();
  W.UpdateLED();
  EXPECT_EQ(Errors.size(), 1u);
  // The failed check stops UpdateLED before it changes the LED.
  EXPECT_EQ(W.LEDOn->Visible(), LedWasOn);
  // A click on the bypass button reaches its handler, which stops before touching anything.
  auto* Backend = static_cast<THeadlessWindowBackend*>(W.Backend());
  Errors.clear();
  const TPoint P = CentreOf(W.ButtonBypass);
  Backend->InjectMouseMove(P.X, P.Y);
  Backend->InjectMouseDown(P.X, P.Y);
  Backend->InjectMouseUp(P.X, P.Y);
  W.ProcessMessages();
  // Exactly one error, from the bypass handler's own check.
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("Assertion failure (GUI"), std::string::npos);
}

TEST_F(EditorFixture, WebsiteCaptionFitsItsLabel) {
  // The caption and any host name the setting allows (18 characters) fit the label's 157 pixels.
  TGuiOversampledGDIFont& Font = Window->LblWebSite->GuiFont();
  EXPECT_LE(Font.TextExtent(std::string(CMakerHostName)).cx, Window->LblWebSite->Width());
  // 18 characters of W stand for the longest host name the setting allows.
  EXPECT_LE(Font.TextExtent(std::string(18, 'W')).cx, Window->LblWebSite->Width());
  // A width above 100 shows the label's font really measured the text, not an empty result.
  EXPECT_GT(Font.TextExtent(std::string(18, 'W')).cx, 100) << "the label's own face measures the text";
  // HostNameOf drops the scheme, port, path and query, and returns a bare host unchanged.
  EXPECT_EQ(HostNameOf("https://www.kvx.example/"), "www.kvx.example");
  EXPECT_EQ(HostNameOf("http://kvx.example:8080/a?b"), "kvx.example");
  EXPECT_EQ(HostNameOf("kvx.example"), "kvx.example");
}

TEST_F(EditorFixture, WebsiteLabelsOpenTheMakersAddress) {
  // A stand-in opener that writes the address it was given.
  const std::string Dir = testing::TempDir();
  const std::string Script = Dir + "/kvx-open.sh", Out = Dir + "/kvx-opened.txt";
  // Removes output of earlier runs, since the script appends.
  std::remove(Out.c_str());
  {
    std::ofstream S(Script);
    // The script appends its first argument with no newline, so two opens join into one string.
    S << "#!/bin/sh\nprintf '%s' \"$1\" >> '" << Out << "'\n";
  }
  ASSERT_EQ(std::system(("chmod +x '" + Script + "'").c_str()), 0);
  // Opens now run the script instead of the system opener.
  SetShellOpenProgram(Script);
  // LblByKVX is on the front face; after the flip LblWebSite on the back face is clicked.
  Click(Window->LblByKVX);
  Click(Window->ImgRotateFront);
  Click(Window->LblWebSite);
  // Waits at most 200 x 10 ms, two seconds, for both opener processes to finish.
  for (int i = 0; i < 200 && ShellChildrenPending() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Pump();
  }
  // Restores the system opener for later tests.
  SetShellOpenProgram("xdg-open");
  std::ifstream In(Out);
  std::string Opened((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // Both labels open the same address, once each, in the order clicked.
  EXPECT_EQ(Opened, std::string(CMakerWebAddress) + std::string(CMakerWebAddress));
  EXPECT_TRUE(Automations().empty());
}
