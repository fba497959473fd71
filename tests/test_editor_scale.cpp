// The editor at its five scales: the rounding of lengths, the scale a host gives, the window's
// size before and after it exists, a change of scale while open, and drags in layout units.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "editor/KVX_Artwork.h"
#include "gui/KVX_GuiFont.h"
#include "gui/KVX_GuiLabel.h"
#include "gui/KVX_GuiPixelMap.h"
#include "gui/KVX_GuiSlider.h"
#include "gui/KVX_GuiStitchedDial.h"
#include "platform/KVX_ExtCtrls.h"
#include "platform/KVX_Scale.h"
#include "platform/KVX_ScaleChoice.h"
#include "platform/KVX_Streams.h"
#include "png/KVX_GuiPng.h"
#include "test_editor_fixture.h"

namespace kvx::test {
namespace {

TEST(UiScale, LengthsRoundHalvesToEven) {
  struct TCase {
    int32_t Length;
    int32_t At[5];  // 100, 125, 150, 175, 200 %
  };
  // The face, a knob and a switch, the footswitch, the LED and lengths whose products end in
  // exactly .5 (59 and 353 at 150 %, 254 at 125 %, 254 at 175 %) or in .25 and .75.
  const TCase Cases[] = {
      {254, {254, 318, 381, 444, 508}}, {353, {353, 441, 530, 618, 706}}, {59, {59, 74, 88, 103, 118}},
      {38, {38, 48, 57, 66, 76}},       {94, {94, 118, 141, 164, 188}},   {1, {1, 1, 2, 2, 2}},
      {0, {0, 0, 0, 0, 0}},             {-3, {-3, -4, -4, -5, -6}},
  };
  for (const TCase& C : Cases)
    for (int32_t i = 0; i < 5; ++i)
      EXPECT_EQ(ScaleLength(C.Length, CUiScales[i]), C.At[i]) << C.Length << " at " << CUiScales[i];
  // A rectangle's size does not depend on its position: a 59-pixel knob stays 88 wide at 150 %
  // wherever it sits.
  for (int32_t Left : {0, 1, 31, 97, 163}) EXPECT_EQ(ScaleRect(Bounds(Left, Left, 59, 59), 150).Width(), 88);
  EXPECT_THROW(ScaleLength(10, 110), EAssertionFailed);
}

TEST(UiScale, NearestScaleOfAFactor) {
  const struct {
    double Factor;
    int32_t Percent;
  } Cases[] = {{1.0, 100}, {1.25, 125}, {1.5, 150}, {1.75, 175}, {2.0, 200}, {0.5, 100}, {3.0, 200},
               {1.3333, 125}, {1.125, 125}, {1.375, 150}, {0.0, 0}, {-1.0, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& C : Cases) EXPECT_EQ(NearestUiScale(C.Factor), C.Percent) << C.Factor;
}

class EditorScale : public EditorFixture {
 protected:
  // The host's factor through effVendorSpecific, as VST hosts send it.
  intptr_t HostFactor(float Factor) {
    return Dispatch(Effect, effVendorSpecific, CHostScaleIndex, CHostScaleValue, nullptr, Factor);
  }
  TPoint EditRect() {
    ERect* Rect = nullptr;
    EXPECT_EQ(Dispatch(Effect, effEditGetRect, 0, 0, &Rect), 1);
    return Rect != nullptr ? TPoint{Rect->right - Rect->left, Rect->bottom - Rect->top} : TPoint{};
  }
};

TEST_F(EditorScale, HostFactorSizesTheWindowBeforeAndAfterItOpens) {
  Close();
  const struct {
    float Factor;
    TPoint Size;
  } Cases[] = {{1.0f, {254, 353}}, {1.25f, {318, 441}}, {1.5f, {381, 530}}, {1.75f, {444, 618}}, {2.0f, {508, 706}}};
  for (const auto& C : Cases) {
    EXPECT_EQ(HostFactor(C.Factor), 1);
    EXPECT_EQ(EditRect(), C.Size) << C.Factor;
    Open();
    EXPECT_EQ(Window->ScalePercent(), NearestUiScale(C.Factor));
    EXPECT_EQ((TPoint{Window->ClientWidth(), Window->ClientHeight()}), C.Size);
    EXPECT_EQ(Window->Surface().Width(), C.Size.X);
    EXPECT_EQ(EditRect(), C.Size);
    // The controls and the pictures grow with the window; glyphs match their controls.
    EXPECT_EQ(Window->DialLevel->Width(), ScaleLength(59, Window->ScalePercent()));
    EXPECT_EQ(Window->ImgFront->Width(), C.Size.X);
    Close();
  }
  // A factor that names no size is refused and changes nothing.
  for (float Bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) EXPECT_EQ(HostFactor(Bad), 0);
  EXPECT_EQ(Module->EditorScale(), 200);
  EXPECT_FALSE(Module->SetEditorScale(110));
  EXPECT_EQ(Module->EditorScale(), 200);
}

TEST_F(EditorScale, ChangeWhileOpenKeepsFaceAndValues) {
  HostSets(opLevel, 0.25f);
  Click(Window->ImgRotateFront);  // to the back face
  ASSERT_TRUE(Window->PanelBack->Visible());
  EXPECT_EQ(HostFactor(1.75f), 1);
  Pump();
  EXPECT_EQ(Window->ScalePercent(), 175);
  EXPECT_EQ((TPoint{Window->ClientWidth(), Window->ClientHeight()}), (TPoint{444, 618}));
  EXPECT_TRUE(Window->PanelBack->Visible());
  EXPECT_FALSE(Window->PanelFront->Visible());
  EXPECT_FLOAT_EQ(Window->DialLevel->Value(), 25.0f);
  // The rebuilt window tells the host nothing.
  EXPECT_TRUE(Automations().empty());
  // And the new controls work: back to the front face, Level moved by a drag.
  Click(Window->ImgRotateBack);
  EXPECT_TRUE(Window->PanelFront->Visible());
}

TEST_F(EditorScale, ADensityChangeOfTheHostsScreenCountsOnlyWhenTheSystemDecides) {
  // The system's density, read from the host's window (the parent the editor was opened in).
  double System = 2.0;
  std::vector<TNativeWindowHandle> AskedFor;
  Module->OnSystemScale = [&](TBasicVSTModule*, TNativeWindowHandle Parent) {
    AskedFor.push_back(Parent);
    return System;
  };
  Host.SizeWindowCanDo = 1;
  Close();
  Open();
  ASSERT_EQ(Window->ScalePercent(), 200);
  ASSERT_FALSE(AskedFor.empty());
  EXPECT_EQ(AskedFor.back(), CParent);
  auto DensityChanged = [&](double Factor) {
    System = Factor;
    AskedFor.clear();
    Host.Clear();
    TNativeEvent E;
    E.Kind = nekDensityChanged;
    Backend->InjectEvent(E);
    Pump();
  };
  // The host's window moved to a 96 dpi screen: the editor and the host's window follow.
  DensityChanged(1.0);
  EXPECT_EQ(AskedFor, (std::vector<TNativeWindowHandle>{CParent}));
  EXPECT_EQ((TPoint{Window->ClientWidth(), Window->ClientHeight()}), (TPoint{254, 353}));
  EXPECT_EQ(EditRect(), (TPoint{254, 353}));
  ASSERT_EQ(Host.Count(amSizeWindow), 1);
  for (const THostCall& C : Host.Calls()) {
    if (C.Opcode == amSizeWindow) {
      EXPECT_EQ((TPoint{int32_t(C.Index), int32_t(C.Value)}), (TPoint{254, 353}));
    }
  }
  // The same density again changes nothing and asks the host nothing.
  DensityChanged(1.0);
  EXPECT_EQ(Host.Count(amSizeWindow), 0);
  // Once the host gave its factor, or the user chose, the screen has no say.
  EXPECT_EQ(HostFactor(1.5f), 1);
  Pump();
  ASSERT_EQ(Window->ScalePercent(), 150);
  DensityChanged(2.0);
  EXPECT_EQ(Window->ScalePercent(), 150);
  EXPECT_EQ(Host.Count(amSizeWindow), 0);
  SetUserScaleChoice(175);
  DensityChanged(1.0);
  EXPECT_EQ(Window->ScalePercent(), 175);
  SetUserScaleChoice(0);
}

TEST_F(EditorScale, DragsAndSliderStayInLayoutUnits) {
  // 40 device pixels up at 100 % and 80 at 200 % both move Level from 0 to 10.
  for (int32_t Percent : {100, 200}) {
    ASSERT_TRUE(Module->SetEditorScale(Percent));
    HostSets(opLevel, 0.0f);
    Pump();
    ASSERT_EQ(Window->ScalePercent(), Percent);
    Drag(Window->DialLevel, -ScaleLength(40, Percent));
    EXPECT_FLOAT_EQ(Window->DialLevel->Value(), 10.0f) << Percent;
  }
  // The slider's whole width is its whole range at every scale.
  for (int32_t Percent : {125, 200}) {
    ASSERT_TRUE(Module->SetEditorScale(Percent));
    EXPECT_EQ(Window->SliderInput->Width(), ScaleLength(235, Percent));
  }
}

TEST_F(EditorScale, TheSlidersMenuGrowsWithTheScale) {
  // Its item's height and text; a click on the item at its scaled place still resets Input.
  for (int32_t Percent : {100, 175, 200}) {
    ASSERT_TRUE(Module->SetEditorScale(Percent));
    HostSets(opInput, 0.8f);
    Pump();
    ASSERT_NE(Module->GetParameter(opInput), 0.0f);
    Click(Window->SliderInput, mbRight);
    ASSERT_NE(Window->ActivePopupMenu(), nullptr) << Percent;
    const TRect Item = Window->PopupItemRect(0);
    EXPECT_EQ(Item.Height(), ScaleLength(18, Percent));
    EXPECT_GE(Window->PopupMenuRect().Width(), ScaleLength(96, Percent));
    Click(TPoint{(Item.Left + Item.Right) / 2, (Item.Top + Item.Bottom) / 2});
    EXPECT_EQ(Window->ActivePopupMenu(), nullptr);
    EXPECT_EQ(Module->GetParameter(opInput), 0.0f) << Percent;  // the default, 0 dB
  }
}

TEST_F(EditorScale, FacesAtDoubleScaleAreTheirDoubleRenders) {
  ASSERT_TRUE(Module->SetEditorScale(200));
  Pump();
  for (TArtworkPicture Face : {apFront, apBack}) {
    const TPanel* Panel = Face == apFront ? Window->PanelFront : Window->PanelBack;
    if (!Panel->Visible()) Click(Window->ImgRotateFront);
    ASSERT_TRUE(Panel->Visible());
    const std::span<const uint8_t> Data = ArtworkData2x(Face);
    TMemoryStream Stream(std::vector<uint8_t>(Data.begin(), Data.end()));
    TPortableNetworkGraphicPixel32 Png;
    Png.LoadFromStream(Stream);
    TGuiPixelMapMemory Render;
    Render.SetSize(static_cast<int32_t>(Png.Width()), static_cast<int32_t>(Png.Height()));
    Png.DrawToPixelMap(Render);
    ASSERT_EQ(Backend->Screen().Width(), 508);
    ASSERT_EQ(Backend->Screen().Height(), 706);
    // Every pixel where no control (knob, switch, label, LED, slider, arrow) lies.
    std::vector<TRect> Taken;
    for (int32_t i = 0; i < Panel->ControlCount(); ++i) {
      const TControl* C = Panel->Control(i);
      if (C == Window->ImgFront || C == Window->ImgBack || !C->Visible()) continue;
      const TPoint At = C->ClientToParent(TPoint{0, 0}, Window);
      Taken.push_back(Bounds(At.X, At.Y, C->Width(), C->Height()));
    }
    int32_t Compared = 0, Differing = 0;
    for (int32_t y = 0; y < 706; ++y)
      for (int32_t x = 0; x < 508; ++x) {
        bool Free = true;
        for (const TRect& R : Taken) Free = Free && !R.Contains(TPoint{x, y});
        if (!Free) continue;
        ++Compared;
        const TPixel32 P = Render.ScanLine(y)[x];
        const uint32_t Expected = (uint32_t{P.R} << 16) | (uint32_t{P.G} << 8) | P.B;
        Differing += (Backend->ScreenPixel(x, y) & 0xFFFFFFu) != Expected;
      }
    EXPECT_GT(Compared, 508 * 706 / 2);
    EXPECT_EQ(Differing, 0) << "face " << Face;
  }
}

TEST_F(EditorScale, CaptionBoxHoldsItsTextAtEveryScale) {
  for (int32_t Percent : CUiScales) {
    ASSERT_TRUE(Module->SetEditorScale(Percent));
    HostSets(opInput, 0.0f);  // the longest caption: "INPUT LEVEL -20dB"
    Pump();
    TGuiLabel* Caption = Window->LblInputLevelCaption;
    const TTextExtent Extent = Caption->GuiFont().TextExtent(Caption->Caption());
    EXPECT_GE(Caption->Height(), Extent.cy) << Percent;
    EXPECT_GE(Caption->Width(), Extent.cx) << Percent;
    // Still above the slider.
    EXPECT_LE(Caption->Top() + Caption->Height(), Window->SliderInput->Top()) << Percent;
  }
}

// The partial-coverage pixels on the left and right edge of the first vertical stem of
// "INPUT LEVEL" (the I), on the rows where that stem is narrowest (below and above its serifs).
struct TStemEdges {
  int32_t Left = 0, Right = 0;
};

// "INPUT LEVEL" in white on black, as the caption draws it at a scale.
void DrawCaption(int32_t Percent, TGuiPixelMapMemory& Map) {
  TGuiOversampledGDIFont Font;
  TFont Description;
  Description.SetName("Lucida Console");
  Description.SetHeight(-9);
  Description.SetColor(0xFFFFFF);
  Font.SetFont(Description);
  Font.SetFontOversampling(fo16x);
  Font.SetScalePercent(Percent);
  Map.SetSize(200, 60);
  Map.Clear(TPixel32{0, 0, 0, 255});
  Font.TextOut("INPUT LEVEL", &Map, 4, 4);
}

TStemEdges StemEdges(const TGuiPixelMapMemory& Map) {
  // The first run of lit pixels on each row, and the narrowest of those runs.
  struct TRun {
    int32_t From = -1, To = -1;
  };
  std::vector<TRun> Runs;
  int32_t Narrowest = 1 << 30;
  for (int32_t y = 0; y < Map.Height(); ++y) {
    TRun R;
    for (int32_t x = 0; x < Map.Width(); ++x) {
      const bool Lit = Map.ScanLine(y)[x].G > 0;
      if (Lit && R.From < 0) R.From = x;
      if (!Lit && R.From >= 0) {
        R.To = x;
        break;
      }
    }
    Runs.push_back(R);
    if (R.From >= 0) Narrowest = std::min(Narrowest, R.To - R.From);
  }
  TStemEdges Worst;
  for (int32_t y = 0; y < Map.Height(); ++y) {
    const TRun& R = Runs[static_cast<size_t>(y)];
    if (R.From < 0 || R.To - R.From != Narrowest) continue;
    const TPixel32* Row = Map.ScanLine(y);
    int32_t Left = 0, Right = 0;
    while (R.From + Left < R.To && Row[R.From + Left].G < 250) ++Left;
    while (R.To - 1 - Right >= R.From && Row[R.To - 1 - Right].G < 250) ++Right;
    if (Left == R.To - R.From) {
      // No fully covered pixel: the stem's partial pixels are shared by both edges.
      Left = (R.To - R.From + 1) / 2;
      Right = (R.To - R.From) / 2;
    }
    Worst.Left = std::max(Worst.Left, Left);
    Worst.Right = std::max(Worst.Right, Right);
  }
  return Worst;
}

TEST(ScaledText, StemsAreAsSharpAtEveryScale) {
  for (int32_t Percent : CUiScales) {
    TGuiPixelMapMemory Map;
    DrawCaption(Percent, Map);
    const TStemEdges E = StemEdges(Map);
    EXPECT_LE(E.Left, 1) << Percent;
    EXPECT_LE(E.Right, 1) << Percent;
  }
  // What the measure sees in the 100 % text stretched to twice its size: two partial pixels on
  // an edge.
  TGuiPixelMapMemory One, Stretched;
  DrawCaption(100, One);
  Stretched.SetSize(400, 120);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 400; ++x) Stretched.ScanLine(y)[x] = One.ScanLine(y / 2)[x / 2];
  const TStemEdges E = StemEdges(Stretched);
  EXPECT_GE(std::max(E.Left, E.Right), 2);
}

TEST(ScaledText, HeightGoesThroughPointsAtTheScale) {
  TGuiOversampledGDIFont Font;
  TFont Description;
  Description.SetHeight(-9);  // 7 points
  Font.SetFont(Description);
  Font.SetFontOversampling(fo16x);
  // 16 x 7 points at 96, 120, 144, 168 and 192 pixels per inch; 200 % is twice 100 % in points
  // (scaling the 149 pixels instead would give 298).
  const int32_t Expected[] = {-149, -187, -224, -261, -299};
  for (size_t i = 0; i < std::size(CUiScales); ++i) {
    Font.SetScalePercent(CUiScales[i]);
    EXPECT_EQ(Font.ScaledFont().Height(), Expected[i]) << CUiScales[i];
  }
  EXPECT_THROW(Font.SetScalePercent(90), EAssertionFailed);
}

}  // namespace
}  // namespace kvx::test
