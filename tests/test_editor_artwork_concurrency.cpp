// The knobs' artwork is decoded part by part (ten frames each), when a control first draws one
// of a part's frames, into pixels the whole process shares: a frame drawn first at a part's last
// index, or first at the next part's first index, shows exactly the frame of the whole strip
// (at 125 to 175 % the whole 2x strip averaged down, as when the strip was decoded at once), and
// only the part drawn is decoded. ThreadSanitizer runs this suite: two editors on two threads ask
// for the same part at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "editor/GUI.h"
#include "editor/KVX_Artwork.h"
#include "effect/Process.h"
#include "gui/KVX_GuiPixelMap.h"
#include "gui/KVX_GuiResample.h"
#include "gui/KVX_GuiStitchedDial.h"
#include "gui/KVX_GuiStitchedPngList.h"
#include "platform/KVX_Scale.h"
#include "platform/KVX_Streams.h"
#include "png/KVX_GuiPng.h"
#include "support/KVX_TestHost.h"
#include "ub37t/KVX_Ub37t.h"

using namespace kvx;
using kvx::test::Dispatch;

namespace {

void Decode(std::span<const uint8_t> Data, TGuiPixelMapMemory& Map) {
  TMemoryStream Stream(std::vector<uint8_t>(Data.begin(), Data.end()));
  TPortableNetworkGraphicPixel32 Png;
  Png.LoadFromStream(Stream);
  Png.AssignTo(Map);
}

// The Level knob's strip at a scale, made the straightforward way: the whole 1x strip at 100 %,
// else every 2x part decoded and stacked, averaged down as one strip at 125 to 175 %.
void ReferenceStrip(int32_t Percent, TGuiPixelMapMemory& Out) {
  const TArtworkInfo& Info = ArtworkInfo(apKnob);
  if (Percent == 100) return Decode(ArtworkData(apKnob), Out);
  TGuiPixelMapMemory Whole;
  Whole.SetSize(2 * Info.Width, 2 * Info.Height);
  int32_t Row = 0;
  for (int32_t Part = 0; Part < ArtworkParts2x(apKnob); ++Part) {
    TGuiPixelMapMemory Map;
    Decode(ArtworkData2x(apKnob, Part), Map);
    for (int32_t y = 0; y < Map.Height(); ++y, ++Row)
      std::memcpy(Whole.ScanLine(Row), Map.ScanLine(y), sizeof(TPixel32) * static_cast<size_t>(Map.Width()));
  }
  if (Percent == 200) return Out.Assign(Whole);
  AreaAverageFrames(Whole, Info.GlyphCount, ScaleLength(Info.Width, Percent),
                    ScaleLength(Info.Height / Info.GlyphCount, Percent), Out);
}

// Whether glyph Glyph of the window's knob item holds the reference's pixels.
bool SameFrame(const TWndGUI& W, const TGuiPixelMapMemory& Reference, int32_t Glyph) {
  const TGuiCustomPixelMap& Map = W.GSPL->GetItems(1)->PixelMap();
  if (Map.Width() != Reference.Width() || Map.Height() != Reference.Height()) return false;
  const int32_t Frame = Map.Height() / ArtworkInfo(apKnob).GlyphCount;
  return std::memcmp(Map.ScanLine(Glyph * Frame), Reference.ScanLine(Glyph * Frame),
                     sizeof(TPixel32) * static_cast<size_t>(Map.Width()) * static_cast<size_t>(Frame)) == 0;
}

// A plug-in instance with its editor at a scale, Level on a given glyph.
struct TInstance {
  PVSTEffect Effect = InstantiateModule(&kvx::test::QuietHostCallback, &Ub37tModuleClass);
  TInstance(int32_t Percent, int32_t LevelGlyph) {
    Dispatch(Effect, effOpen);
    Effect->Dispatcher(Effect, effVendorSpecific, CHostScaleIndex, CHostScaleValue, nullptr,
                       static_cast<float>(Percent / 100.0));
    SetLevelGlyph(LevelGlyph);
  }
  ~TInstance() {
    Dispatch(Effect, effEditClose);
    Dispatch(Effect, effClose);
  }
  TProcessModule& Module() const { return *static_cast<TProcessModule*>(Effect->User); }
  TWndGUI* Window() const { return dynamic_cast<TWndGUI*>(Module().EditorForm()); }
  // Level 0 .. 100 over glyphs 0 .. 99.
  void SetLevelGlyph(int32_t Glyph) { Module().SetParameter(opLevel, Glyph * 100.0f / 99.0f); }
  bool Open() {
    if (Dispatch(Effect, effEditOpen, 0, 0, reinterpret_cast<void*>(intptr_t{0x4711})) != 1) return false;
    Pump();
    return Window() != nullptr;
  }
  void Pump() { Dispatch(Effect, effEditIdle); }
};

TEST(KnobArtwork, FramesFirstDrawnAtThePartsEdgesAreTheWholeStripsAndOnlyTheirPartIsDecoded) {
  const TArtworkInfo& Info = ArtworkInfo(apKnob);
  for (int32_t Percent : CUiScales) {
    SCOPED_TRACE(Percent);
    TGuiPixelMapMemory Reference;
    ReferenceStrip(Percent, Reference);
    // Opening draws Level in part 0, Tone and Output in part 5.
    TInstance I(Percent, 0);
    ASSERT_TRUE(I.Open());
    const TWndGUI& W = *I.Window();
    EXPECT_TRUE(SameFrame(W, Reference, 0));
    // Parts 1 and 3 first drawn at their last and their first frame: that part alone is decoded
    // (100 % decodes its 1x strip whole when it first shows it).
    const int64_t Part = Percent == 100 ? 0
                                        : int64_t{ScaleLength(Info.Width, Percent)} *
                                              ScaleLength(Info.Height / Info.GlyphCount, Percent) *
                                              CArtworkPartGlyphs * 4;
    const int64_t Before = TWndGUI::ArtworkMemoryBytes();
    int64_t Parts = 0;
    for (int32_t Glyph : {19, 30, 18}) {
      SCOPED_TRACE(Glyph);
      I.SetLevelGlyph(Glyph);
      I.Pump();
      ASSERT_EQ(W.DialLevel->GlyphIndex(), Glyph);
      EXPECT_TRUE(SameFrame(W, Reference, Glyph));
      // Glyph 18 lies in part 1, made before.
      if (Glyph != 18) Parts += Part;
      EXPECT_EQ(TWndGUI::ArtworkMemoryBytes() - Before, Parts);
    }
  }
}

TEST(KnobArtwork, AnItemGivenPixelsOfItsOwnLeavesTheSharedOnesAlone) {
  TInstance I(100, 0);
  ASSERT_TRUE(I.Open());
  TGuiStitchedPNGCollectionItem& Item = *I.Window()->GSPL->GetItems(1);
  const TGuiCustomPixelMap& Shared = Item.PixelMap();
  const TPixel32* Pixels = Shared.DataPointer();
  const std::vector<TPixel32> Before(Pixels, Pixels + static_cast<size_t>(Shared.Width()) * Shared.Height());
  // A map of the same size: copied into the shared pixels, it would repaint every window's knob.
  TGuiPixelMapMemory Own;
  Own.SetSize(Shared.Width(), Shared.Height());
  Own.Clear(TPixel32{1, 2, 3, 255});
  Item.SetPixelMap(Own);
  EXPECT_NE(Item.PixelMap().DataPointer(), Pixels);
  EXPECT_TRUE(Item.PixelMap().Equals(Own));
  EXPECT_TRUE(std::equal(Before.begin(), Before.end(), Pixels));
}

TEST(KnobArtwork, TwoEditorsOnTwoThreadsDrawTheSamePartAtOnce) {
  // A part no editor of this process has drawn at 150 %: the last frame of part 7.
  constexpr int32_t Percent = 150, Glyph = 79;
  TGuiPixelMapMemory Reference;
  ReferenceStrip(Percent, Reference);
  std::atomic<int> Arrived{0};
  std::atomic<int> Good{0};
  std::atomic<const TPixel32*> Pixels[2] = {nullptr, nullptr};
  auto Editor = [&](int Index) {
    TInstance I(Percent, Glyph);
    // Both open together, so that both ask for the part while neither has made it.
    ++Arrived;
    while (Arrived.load() < 2) std::this_thread::yield();
    if (!I.Open()) return;
    const TWndGUI& W = *I.Window();
    Pixels[Index] = W.GSPL->GetItems(1)->PixelMap().DataPointer();
    if (W.DialLevel->GlyphIndex() == Glyph && SameFrame(W, Reference, Glyph)) ++Good;
  };
  std::thread A(Editor, 0), B(Editor, 1);
  A.join();
  B.join();
  EXPECT_EQ(Good.load(), 2);
  // Both lists showed the process's pixels, not copies of their own.
  EXPECT_NE(Pixels[0].load(), nullptr);
  EXPECT_EQ(Pixels[0].load(), Pixels[1].load());
}

}  // namespace
