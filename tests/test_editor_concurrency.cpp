// The hand-over of editor updates between threads: on the editor's thread an update runs at once,
// on any other thread it only marks the parameter, and the editor applies the marks at its next
// pump. ThreadSanitizer runs this suite: nothing of the view may be touched off its thread, and a
// close racing the audio thread's marks must be safe. AddressSanitizer runs it too: 50 open and
// close cycles of the real editor under that load leak nothing.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "editor/GUI.h"
#include "effect/Process.h"
#include "gui/KVX_GuiSlider.h"
#include "gui/KVX_GuiStitchedButton.h"
#include "gui/KVX_GuiStitchedDial.h"
#include "gui/KVX_GuiStitchedSwitch.h"
#include "platform/KVX_ExtCtrls.h"
#include "platform/KVX_HeadlessBackend.h"
#include "support/KVX_TestHost.h"
#include "ub37t/KVX_Ub37t.h"

using namespace kvx;
using kvx::test::Dispatch;

namespace {

// A view that shows what the module holds, as the editor window does, and notes on which
// thread every update ran. Plain fields: ThreadSanitizer reports any access off the view's
// thread.
class TRecordingView : public TProcessEditorView {
 public:
  explicit TRecordingView(TProcessModule& Module) : FModule(Module) {}

  void UpdateDrive() override { Show(opDrive); }
  void UpdateTone() override { Show(opTone); }
  void UpdateLevel() override { Show(opLevel); }
  void UpdateLED() override { Show(opBypass); }
  void UpdateStereoMono() override { Show(opStereo); }
  void UpdateSymmetric() override { Show(opSymmetric); }
  void UpdateOversampling() override { Show(opOversampling); }
  void UpdateMode() override { Show(opMode); }
  void UpdateInput() override { Show(opInput); }
  void UpdateOutput() override { Show(opOutput); }

  // Every parameter as the module holds it now.
  void ShowAll() {
    for (int32_t i = 0; i < opCount; ++i) Shown[i] = FModule.GetParameter(i);
  }

  std::array<float, opCount> Shown{};
  std::array<int, opCount> Calls{};
  std::vector<int32_t> Order;
  int CallsOffThread = 0;
  std::thread::id Thread = std::this_thread::get_id();

 private:
  void Show(TOverdriveParameter Index) {
    if (std::this_thread::get_id() != Thread) ++CallsOffThread;
    Shown[Index] = FModule.GetParameter(Index);
    ++Calls[Index];
    Order.push_back(Index);
  }
  TProcessModule& FModule;
};

class EditorHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    Effect = InstantiateModule(&kvx::test::QuietHostCallback, ModuleClass<TProcessModule>);
    ASSERT_NE(Effect, nullptr);
    Module = static_cast<TProcessModule*>(Effect->User);
    Dispatch(Effect, effOpen);
  }
  void TearDown() override {
    if (Effect) Dispatch(Effect, effClose);
  }
  TProcessEditorLink& Link() { return Module->EditorLink(); }

  PVSTEffect Effect = nullptr;
  TProcessModule* Module = nullptr;
};

}  // namespace

TEST_F(EditorHandOver, OnTheEditorThreadAnUpdateRunsAtOnce) {
  TRecordingView View(*Module);
  Link().Attach(&View);
  Effect->SetParameter(Effect, opDrive, 0.25f);  // the host, on the editor's thread
  Module->SetParameter(opOutput, -40);           // the editor's own road
  EXPECT_EQ(View.Calls[opDrive], 1);
  EXPECT_FLOAT_EQ(View.Shown[opDrive], 25.0f);
  EXPECT_EQ(View.Calls[opOutput], 1);
  EXPECT_FLOAT_EQ(View.Shown[opOutput], -40.0f);
  EXPECT_EQ(Link().Marked(), 0u);
  EXPECT_EQ(Link().ApplyMarked(), 0);
  Link().Detach(&View);
}

TEST_F(EditorHandOver, OffTheEditorThreadAChangeOnlyMarksUntilThePump) {
  TRecordingView View(*Module);
  Link().Attach(&View);
  std::thread Other([&] {
    Effect->SetParameter(Effect, opInput, 0.75f);        // 100
    Effect->SetParameter(Effect, opTone, 1.0f);          // 15
    Effect->SetParameter(Effect, opInput, 0.0f);         // -200: the latest value wins
    Effect->SetParameter(Effect, opOversampling, 0.2f);  // 4, stored as 8
  });
  Other.join();
  EXPECT_EQ(View.Order.size(), 0u) << "nothing may reach the view off its thread";
  EXPECT_EQ(Link().Marked(), (1u << opTone) | (1u << opOversampling) | (1u << opInput));

  // The pump applies each marked parameter once, in index order, with the module's values.
  EXPECT_EQ(Link().ApplyMarked(), 3);
  EXPECT_EQ(View.Order, (std::vector<int32_t>{opTone, opOversampling, opInput}));
  EXPECT_FLOAT_EQ(View.Shown[opTone], 15.0f);
  EXPECT_FLOAT_EQ(View.Shown[opOversampling], 8.0f);
  EXPECT_FLOAT_EQ(View.Shown[opInput], -200.0f);
  EXPECT_EQ(Link().Marked(), 0u);
  EXPECT_EQ(Link().ApplyMarked(), 0);

  // Another thread may not apply the marks itself.
  std::thread([&] { Effect->SetParameter(Effect, opLevel, 0.5f); }).join();
  int32_t Applied = -1;
  std::thread([&] { Applied = Link().ApplyMarked(); }).join();
  EXPECT_EQ(Applied, 0);
  EXPECT_EQ(Link().Marked(), 1u << opLevel);
  Link().Detach(&View);
}

TEST_F(EditorHandOver, MarksAreClearedAtCloseAndIgnoredWithoutAView) {
  TRecordingView View(*Module);
  // Without a view nothing is marked.
  std::thread([&] { Effect->SetParameter(Effect, opDrive, 0.1f); }).join();
  EXPECT_EQ(Link().Marked(), 0u);

  Link().Attach(&View);
  std::thread([&] { Effect->SetParameter(Effect, opDrive, 0.2f); }).join();
  EXPECT_NE(Link().Marked(), 0u);
  TRecordingView Stranger(*Module);
  Link().Detach(&Stranger);  // not the attached view: changes nothing
  EXPECT_TRUE(Link().Attached());
  Link().Detach(&View);
  EXPECT_FALSE(Link().Attached());
  EXPECT_EQ(Link().Marked(), 0u);
  std::thread([&] { Effect->SetParameter(Effect, opDrive, 0.3f); }).join();
  Effect->SetParameter(Effect, opDrive, 0.4f);
  EXPECT_EQ(Link().Marked(), 0u);
  EXPECT_EQ(View.Order.size(), 0u);
}

// A window whose freeing a host deferred past its module's end must not reach the module's link.
TEST(EditorLink, AViewKnowsItsLinkWhileBothLive) {
  struct TSilentView : TProcessEditorView {
    void UpdateDrive() override {}
    void UpdateTone() override {}
    void UpdateLevel() override {}
    void UpdateLED() override {}
    void UpdateStereoMono() override {}
    void UpdateSymmetric() override {}
    void UpdateOversampling() override {}
    void UpdateMode() override {}
    void UpdateInput() override {}
    void UpdateOutput() override {}
  } First, Second;
  auto Link = std::make_unique<TProcessEditorLink>();
  Link->Attach(&First);
  EXPECT_EQ(First.EditorLink(), Link.get());
  Link->Attach(&Second);  // a new view replaces the old one
  EXPECT_EQ(First.EditorLink(), nullptr);
  EXPECT_EQ(Second.EditorLink(), Link.get());
  Link.reset();
  EXPECT_EQ(Second.EditorLink(), nullptr);
}

// One thread processes audio and automates every parameter; the editor's thread pumps, makes
// its own changes and opens and closes its view again and again.
TEST_F(EditorHandOver, AudioThreadAutomationWhileTheEditorPumpsAndCloses) {
  Dispatch(Effect, effSetSampleRate, 0, 0, nullptr, 44100);
  Dispatch(Effect, effSetBlockSize, 0, 128);
  Dispatch(Effect, effMainsChanged, 0, 1);

  std::atomic<bool> Done{false};
  std::atomic<long> Blocks{0};
  std::thread Audio([&] {
    std::vector<float> L(128, 0.25f), R(128, -0.25f), O0(128), O1(128);
    float* In[2] = {L.data(), R.data()};
    float* Out[2] = {O0.data(), O1.data()};
    long n = 0;
    while (!Done.load() || n < 500) {
      Effect->Process32Replacing(Effect, In, Out, 128);
      for (int32_t p = 0; p < opCount; ++p)
        Effect->SetParameter(Effect, p, static_cast<float>((n * 3 + p * 7) % 13) / 12.0f);
      ++n;
      Blocks.store(n);
    }
  });

  auto View = std::make_unique<TRecordingView>(*Module);
  Link().Attach(View.get());
  View->ShowAll();
  int Cycles = 0;
  for (int Round = 0; Round < 400 || Blocks.load() < 2000; ++Round) {
    Link().ApplyMarked();
    Module->SetParameter(Round % opCount, static_cast<float>(Round % 3));
    if (Round % 40 == 39) {
      // A close racing the audio thread's marks, then a new view brought up to date.
      EXPECT_EQ(View->CallsOffThread, 0);
      Link().Detach(View.get());
      View = std::make_unique<TRecordingView>(*Module);
      Link().Attach(View.get());
      View->ShowAll();
      ++Cycles;
    }
  }
  Done = true;
  Audio.join();
  EXPECT_GE(Cycles, 10);

  // After the last pump the view shows every parameter's current value.
  Link().ApplyMarked();
  EXPECT_EQ(View->CallsOffThread, 0);
  for (int32_t i = 0; i < opCount; ++i) EXPECT_EQ(View->Shown[i], Module->GetParameter(i)) << "parameter " << i;
  Link().Detach(View.get());
}

// The real editor, headless: one thread processes audio and automates every parameter while
// the editor's thread pumps, receives clicks and drags, and closes and opens the editor 50 times.
// At the end the open editor shows every parameter's current value.
TEST(EditorUnderLoad, AutomationClicksAndFiftyOpenCloseCycles) {
  PVSTEffect Effect = InstantiateModule(&kvx::test::QuietHostCallback, &Ub37tModuleClass);
  ASSERT_NE(Effect, nullptr);
  auto* Module = static_cast<TProcessModule*>(Effect->User);
  Dispatch(Effect, effOpen);
  Dispatch(Effect, effSetSampleRate, 0, 0, nullptr, 44100);
  Dispatch(Effect, effSetBlockSize, 0, 64);
  Dispatch(Effect, effMainsChanged, 0, 1);

  std::atomic<bool> Done{false};
  std::atomic<long> Blocks{0};
  std::thread Audio([&] {
    std::vector<float> L(64, 0.25f), R(64, -0.25f), O0(64), O1(64);
    float* In[2] = {L.data(), R.data()};
    float* Out[2] = {O0.data(), O1.data()};
    long n = 0;
    while (!Done.load()) {
      Effect->Process32Replacing(Effect, In, Out, 64);
      Effect->SetParameter(Effect, static_cast<int32_t>(n % opCount), static_cast<float>((n * 7) % 11) / 10.0f);
      Blocks.store(++n);
    }
  });

  void* const Parent = reinterpret_cast<void*>(intptr_t{0x4711});
  TWndGUI* Window = nullptr;
  for (int Cycle = 0; Cycle < 50; ++Cycle) {
    ASSERT_EQ(Dispatch(Effect, effEditOpen, 0, 0, Parent), 1);
    Window = dynamic_cast<TWndGUI*>(Module->EditorForm());
    ASSERT_NE(Window, nullptr);
    auto& Backend = static_cast<THeadlessWindowBackend&>(*Window->Backend());
    const long Start = Blocks.load();
    for (int Round = 0; Round < 4 || Blocks.load() < Start + 4; ++Round) {
      // A drag on a knob, a click on the footswitch, the faces flipped now and then.
      const TPoint Knob = Window->DialTone->ClientToParent(TPoint{29, 29}, Window);
      const TPoint Button = Window->ButtonBypass->ClientToParent(TPoint{47, 47}, Window);
      Backend.InjectMouseDown(Knob.X, Knob.Y);
      Backend.InjectMouseMove(Knob.X, Knob.Y - 8 + Round % 16);
      Backend.InjectMouseUp(Knob.X, Knob.Y);
      Backend.InjectMouseDown(Button.X, Button.Y);
      Backend.InjectMouseUp(Button.X, Button.Y);
      if (Round % 5 == 4) Window->UpdateVisibility();
      Dispatch(Effect, effEditIdle);
    }
    if (Cycle < 49) Dispatch(Effect, effEditClose);
  }
  Done = true;
  Audio.join();

  // The last pump applies what the audio thread marked last.
  Dispatch(Effect, effEditIdle);
  EXPECT_EQ(Window->DialDrive->Value(), Module->GetParameter(opDrive));
  EXPECT_EQ(Window->DialTone->Value(), Module->GetParameter(opTone));
  EXPECT_EQ(Window->DialLevel->Value(), Module->GetParameter(opLevel));
  EXPECT_EQ(Window->LEDOff->Visible(), Module->Bypass());
  EXPECT_EQ(Window->SwitchStereoMono->GlyphIndex(), std::lround(Module->GetParameter(opStereo)));
  EXPECT_EQ(Window->SwitchSymmetric->GlyphIndex(), 1 - std::lround(Module->GetParameter(opSymmetric)));
  EXPECT_EQ(Window->SwitchMode->GlyphIndex(), std::lround(Module->GetParameter(opMode)));
  EXPECT_EQ(Window->SliderInput->Value(), Module->GetParameter(opInput));
  EXPECT_EQ(Window->DialOutput->Value(), Module->GetParameter(opOutput));
  Dispatch(Effect, effEditClose);
  EXPECT_EQ(Module->EditorForm(), nullptr);
  EXPECT_FALSE(Module->EditorLink().Attached());
  Dispatch(Effect, effClose);
}
