// Every change made in the editor reaches the host as a gesture: amBeginEdit, the amAutomate
// calls, amEndEdit, for one parameter, never nested, never left open. Headless: the module with
// a recording host and its editor on the headless backend.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/KVX_GuiLabel.h"
#include "gui/KVX_GuiSlider.h"
#include "gui/KVX_GuiStitchedButton.h"
#include "gui/KVX_GuiStitchedDial.h"
#include "gui/KVX_GuiStitchedSwitch.h"
#include "platform/KVX_ExtCtrls.h"
#include "platform/KVX_Shell.h"
#include "platform/KVX_Timers.h"
#include "test_editor_fixture.h"

using namespace kvx;
using namespace kvx::test;

namespace {

// The host calls of gestures since the last Host.Clear(), one word each: "b2" begin, "a2"
// amAutomate, "e2" end of parameter 2. A run of amAutomate calls for one parameter is one word
// (a drag sends as many as the pointer moves).
std::string GestureCalls(const TTestHost& Host) {
  std::string Result;
  std::string Last;
  for (const THostCall& C : Host.Calls()) {
    std::string Word;
    if (C.Opcode == amBeginEdit) Word = "b";
    else if (C.Opcode == amEndEdit) Word = "e";
    else if (C.Opcode == amAutomate) Word = "a";
    else continue;
    Word += std::to_string(C.Index);
    if (Word[0] == 'a' && Word == Last) continue;
    Result += (Result.empty() ? "" : " ") + Word;
    Last = Word;
  }
  return Result;
}

int64_t GFakeNow = 0;
int64_t FakeClock() { return GFakeNow; }

class Gestures : public EditorFixture {
 public:
  // For the table's cases.
  using EditorFixture::Backend;
  using EditorFixture::Click;
  using EditorFixture::CtrlClick;
  using EditorFixture::Drag;
  using EditorFixture::Pump;

 protected:
  void TearDown() override {
    SetClock(nullptr);
    EditorFixture::TearDown();
  }
  std::string Calls() const { return GestureCalls(Host); }
  void ToBack() {
    Click(Window->ImgRotateFront);
    ASSERT_TRUE(Window->PanelBack->Visible());
  }
  // A press and release without moving.
  void Press(const TControl* C, TMouseButton Button = mbLeft) {
    const TPoint P = CentreOf(C);
    Backend->InjectMouseMove(P.X, P.Y);
    Backend->InjectMouseDown(P.X, P.Y, Button);
    Pump();
  }
  void Release(const TControl* C, TMouseButton Button = mbLeft) {
    const TPoint P = CentreOf(C);
    Backend->InjectMouseUp(P.X, P.Y, Button);
    Pump();
  }
};

struct TGestureCase {
  const char* Name;
  bool Back;  // on the back face
  std::function<void(Gestures&, TWndGUI&)> Do;
  const char* Calls;
};

}  // namespace

// Press starts and release ends a drag; clicks, menu items and a knob's Ctrl + right click are one
// triple each; clicks that change no parameter send nothing.
TEST_F(Gestures, EachInputIsOneGestureOfItsParameter) {
  const std::vector<TGestureCase> Cases = {
      {"Level 40 px up", false, [](Gestures& T, TWndGUI& W) { T.Drag(W.DialLevel, -40); }, "b2 a2 e2"},
      {"Level 40 px up with Shift", false,
       [](Gestures& T, TWndGUI& W) { T.Drag(W.DialLevel, -40, TShiftState{ssShift}); }, "b2 a2 e2"},
      {"Tone pressed and released without moving", false,
       [](Gestures& T, TWndGUI& W) { T.Click(W.DialTone); }, "b1 e1"},
      {"Level Ctrl + right click", false, [](Gestures& T, TWndGUI& W) { T.CtrlClick(W.DialLevel, mbRight); },
       "b2 a2 e2"},
      {"footswitch", false, [](Gestures& T, TWndGUI& W) { T.Click(W.ButtonBypass); }, "b3 a3 e3"},
      {"slider clicked", false,
       [](Gestures& T, TWndGUI& W) { T.Click(PointOf(W.SliderInput, 200, 3)); }, "b8 a8 e8"},
      {"slider dragged", false,
       [](Gestures& T, TWndGUI& W) {
         const TPoint P = PointOf(W.SliderInput, 100, 3);
         T.Backend->InjectMouseMove(P.X, P.Y);
         T.Backend->InjectMouseDown(P.X, P.Y);
         for (int32_t x : {120, 140, 160}) T.Backend->InjectMouseMove(PointOf(W.SliderInput, x, 3).X, P.Y);
         T.Backend->InjectMouseUp(PointOf(W.SliderInput, 160, 3).X, P.Y);
         T.Pump();
       },
       "b8 a8 e8"},
      {"slider's Set to default (0)", false,
       [](Gestures& T, TWndGUI& W) {
         T.Click(W.SliderInput, mbRight);
         const TRect Item = W.PopupItemRect(0);
         T.Click(TPoint{(Item.Left + Item.Right) / 2, (Item.Top + Item.Bottom) / 2});
       },
       "b8 a8 e8"},
      {"by KVX", false, [](Gestures& T, TWndGUI& W) { T.Click(W.LblByKVX); }, ""},
      {"front face without Ctrl", false, [](Gestures& T, TWndGUI&) { T.Click(TPoint{10, 10}); }, ""},
      {"Stereo left", true, [](Gestures& T, TWndGUI& W) { T.Click(W.SwitchStereoMono); }, "b4 a4 e4"},
      {"Stereo right", true, [](Gestures& T, TWndGUI& W) { T.Click(W.SwitchStereoMono, mbRight); }, "b4 a4 e4"},
      {"Symmetric left", true, [](Gestures& T, TWndGUI& W) { T.Click(W.SwitchSymmetric); }, "b5 a5 e5"},
      {"Oversampling right", true, [](Gestures& T, TWndGUI& W) { T.Click(W.SwitchOversampling, mbRight); },
       "b6 a6 e6"},
      {"Mode double click: two gestures", true,
       [](Gestures& T, TWndGUI& W) {
         const TPoint P = CentreOf(W.SwitchMode);
         T.Backend->InjectMouseMove(P.X, P.Y);
         for (int i = 0; i < 2; ++i) {
           T.Backend->InjectMouseDown(P.X, P.Y);
           T.Backend->InjectMouseUp(P.X, P.Y);
         }
         T.Pump();
       },
       "b7 a7 e7 b7 a7 e7"},
      {"Drive 40 px down", true, [](Gestures& T, TWndGUI& W) { T.Drag(W.DialDrive, 40); }, "b0 a0 e0"},
      {"the web address", true, [](Gestures& T, TWndGUI& W) { T.Click(W.LblWebSite); }, ""},
  };
  // The web address opens through a stand-in that does nothing.
  SetShellOpenProgram("true");
  for (bool Back : {false, true}) {
    if (Back) ToBack();
    for (const TGestureCase& C : Cases) {
      if (C.Back != Back) continue;
      SCOPED_TRACE(C.Name);
      Host.Clear();
      C.Do(*this, *Window);
      EXPECT_EQ(Calls(), C.Calls);
      EXPECT_EQ(Window->OpenGestures(), 0u);
    }
  }
  SetShellOpenProgram("xdg-open");
}

TEST_F(Gestures, ADragHoldsItsGestureUntilTheRelease) {
  Press(Window->DialLevel);
  EXPECT_EQ(Calls(), "b2") << "the press begins: hosts stop playing the lane back while it is held";
  const TPoint P = CentreOf(Window->DialLevel);
  Backend->InjectMouseMove(P.X, P.Y - 20);
  Backend->SetModifiers(TShiftState{ssShift});
  Backend->InjectMouseMove(P.X, P.Y - 30);
  Backend->SetModifiers(TShiftState{});
  Backend->InjectMouseMove(P.X, P.Y - 40);
  Pump();
  EXPECT_EQ(Calls(), "b2 a2") << "Shift pressed or released in a drag stays the same gesture";
  // A Ctrl + right click on the knob being dragged belongs to the drag: no begin nested.
  Backend->SetModifiers(TShiftState{ssCtrl});
  Backend->InjectMouseDown(P.X, P.Y - 40, mbRight);
  Backend->InjectMouseUp(P.X, P.Y - 40, mbRight);
  Backend->SetModifiers(TShiftState{});
  Pump();
  EXPECT_EQ(Module->GetParameter(opLevel), 0.0f);
  EXPECT_EQ(Calls(), "b2 a2");
  Backend->InjectMouseMove(P.X, P.Y - 60);
  Backend->InjectMouseUp(P.X, P.Y - 60);
  Pump();
  EXPECT_EQ(Calls(), "b2 a2 e2");
  EXPECT_GT(Module->GetParameter(opLevel), 0.0f);
}

TEST_F(Gestures, WheelNotchesOnOneKnobAreOneGesture) {
  SetClock(&FakeClock);
  GFakeNow = 1000000;
  for (int i = 0; i < 3; ++i) {
    Wheel(Window->DialOutput, 120);
    GFakeNow += 100;
  }
  EXPECT_EQ(Automations().size(), 3u);
  EXPECT_EQ(Calls(), "b9 a9");
  GFakeNow += 199;  // 299 ms after the last notch
  Pump();
  EXPECT_EQ(Calls(), "b9 a9");
  GFakeNow += 1;
  Pump();
  EXPECT_EQ(Calls(), "b9 a9 e9") << "the first pump 300 ms after the last notch ends it";

  // With Shift, then on another knob: the burst ends when the next one starts.
  Host.Clear();
  Backend->SetModifiers(TShiftState{ssShift});
  Wheel(Window->DialOutput, 120);
  Backend->SetModifiers(TShiftState{});
  Wheel(Window->DialTone, -120);
  EXPECT_EQ(Calls(), "b9 a9 e9 b1 a1");
  // Another gesture (a click) ends it too, before its own begin.
  Host.Clear();
  Click(Window->ButtonBypass);
  EXPECT_EQ(Calls(), "e1 b3 a3 e3");

  // effEditSleep ends a burst; so does a Ctrl + right click on the same knob, which is a gesture
  // of its own.
  Host.Clear();
  Wheel(Window->DialLevel, 120);
  Dispatch(Effect, effEditSleep);
  EXPECT_EQ(Calls(), "b2 a2 e2");
  Host.Clear();
  Wheel(Window->DialLevel, 120);
  CtrlClick(Window->DialLevel, mbRight);
  EXPECT_EQ(Calls(), "b2 a2 e2 b2 a2 e2");
}

TEST_F(Gestures, CtrlClickOnAFaceIsOneGesturePerParameterInIndexOrder) {
  const float Setting[] = {80, 5, 60, 1, 1, 0, 16, 1, 100, -50};
  for (int32_t i = 0; i < opCount; ++i) Module->SetParameter(i, Setting[i]);
  Pump();
  Host.Clear();
  CtrlClick(Window->ImgFront);
  EXPECT_EQ(Calls(), "b0 a0 e0 b1 a1 e1 b2 a2 e2 b3 a3 e3 b4 a4 e4 b5 a5 e5 b6 a6 e6 b7 a7 e7 b8 a8 e8 b9 a9 e9");
  for (int32_t i = 0; i < opCount; ++i) EXPECT_EQ(Module->GetParameter(i), TProcessModule::CDefaultValues[size_t(i)]);
}

// A gesture in progress never stays open: it ends when the capture goes, at the close of the
// editor (before effEditClose returns) and at effClose (before anything is freed).
TEST_F(Gestures, AnOpenDragEndsWhenItsCaptureOrWindowGoes) {
  const TPoint P = CentreOf(Window->DialLevel);
  Press(Window->DialLevel);
  TNativeEvent FocusOut;
  FocusOut.Kind = nekFocusOut;
  Backend->InjectEvent(FocusOut);
  Pump();
  EXPECT_EQ(Calls(), "b2 e2");
  Backend->InjectMouseUp(P.X, P.Y);
  Pump();
  EXPECT_EQ(Calls(), "b2 e2") << "the release after the loss ends nothing more";

  for (bool WholeEffect : {false, true}) {
    SCOPED_TRACE(WholeEffect ? "effClose" : "effEditClose");
    Host.Clear();
    Press(Window->DialTone);
    Backend->InjectMouseMove(P.X + 66, P.Y - 10);
    Pump();
    EXPECT_EQ(Calls(), "b1 a1");
    if (WholeEffect) {
      Dispatch(Effect, effClose);
      Effect = nullptr;
    } else {
      Close();
    }
    EXPECT_EQ(Calls(), "b1 a1 e1");
    if (!WholeEffect) Open();
  }
}

// Changes the host makes send no gesture; its bypass and its text keep their amAutomate.
TEST_F(Gestures, HostChangesSendNoGesture) {
  HostSets(opLevel, 0.7f);
  Dispatch(Effect, effSetProgram, 0, 0);
  Pump();
  EXPECT_EQ(Calls(), "");
  Dispatch(Effect, effSetBypass, 0, 1);
  char Text[] = "50";
  Dispatch(Effect, effString2Parameter, opDrive, 0, Text);
  Pump();
  EXPECT_EQ(Calls(), "a3 a0");
}
