// Area averaging: the filter that brings the 2x artwork to 125, 150 and 175 %.
#include <gtest/gtest.h>

#include "gui/KVX_GuiPixelMap.h"
#include "gui/KVX_GuiResample.h"
#include "platform/KVX_Types.h"

using namespace kvx;

namespace {

TPixel32 Grey(uint8_t V, uint8_t A = 255) { return TPixel32{V, V, V, A}; }

TEST(AreaAverage, EachPixelIsTheMeanOfTheAreaItCovers) {
  // 4 pixels to 3 on each axis: destination pixel 0 covers source 0 and a third of source 1.
  TGuiPixelMapMemory Source, Dest;
  Source.SetSize(4, 1);
  const uint8_t Values[] = {0, 255, 30, 90};
  for (int32_t x = 0; x < 4; ++x) Source.ScanLine(0)[x] = Grey(Values[x]);
  Dest.SetSize(3, 1);
  AreaAverage(Source, Bounds(0, 0, 4, 1), Dest, Bounds(0, 0, 3, 1));
  // (3 x 0 + 1 x 255) / 4 = 63.75, (2 x 255 + 2 x 30) / 4 = 142.5, (1 x 30 + 3 x 90) / 4 = 75
  EXPECT_EQ(Dest.ScanLine(0)[0].G, 64);
  EXPECT_NEAR(Dest.ScanLine(0)[1].G, 142.5, 0.51);
  EXPECT_EQ(Dest.ScanLine(0)[2].G, 75);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Dest.ScanLine(0)[x].A, 255);
  // Same size: an exact copy; half the size: 2 x 2 means.
  TGuiPixelMapMemory Same;
  Same.SetSize(4, 1);
  AreaAverage(Source, Bounds(0, 0, 4, 1), Same, Bounds(0, 0, 4, 1));
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Same.ScanLine(0)[x].G, Values[x]);
  TGuiPixelMapMemory Half;
  Half.SetSize(2, 1);
  AreaAverage(Source, Bounds(0, 0, 4, 1), Half, Bounds(0, 0, 2, 1));
  EXPECT_EQ(Half.ScanLine(0)[0].G, 128);  // 127.5, halves up
  EXPECT_EQ(Half.ScanLine(0)[1].G, 60);
}

TEST(AreaAverage, TransparentPixelsLendNoColour) {
  // A red opaque pixel beside a transparent green one: the mean is half-covered red, not brown.
  TGuiPixelMapMemory Source, Dest;
  Source.SetSize(2, 1);
  Source.ScanLine(0)[0] = TPixel32{0, 0, 255, 255};
  Source.ScanLine(0)[1] = TPixel32{0, 255, 0, 0};
  Dest.SetSize(1, 1);
  AreaAverage(Source, Bounds(0, 0, 2, 1), Dest, Bounds(0, 0, 1, 1));
  const TPixel32 P = Dest.ScanLine(0)[0];
  EXPECT_EQ(P.R, 255);
  EXPECT_EQ(P.G, 0);
  EXPECT_EQ(P.A, 128);
}

TEST(AreaAverage, FramesAreResampledEachOnItsOwn) {
  // Two 8 x 8 frames, black over white, to 5 x 5 each: no frame takes a row of the other, and
  // the strip is exactly two frames tall.
  TGuiPixelMapMemory Strip, Out;
  Strip.SetSize(8, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 8; ++x) Strip.ScanLine(y)[x] = Grey(y < 8 ? 0 : 255);
  AreaAverageFrames(Strip, 2, 5, 5, Out);
  ASSERT_EQ(Out.Width(), 5);
  ASSERT_EQ(Out.Height(), 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(Out.ScanLine(y)[x].G, y < 5 ? 0 : 255) << x << "," << y;
}

TEST(AreaAverage, RefusesToEnlargeOrLeaveItsMaps) {
  TGuiPixelMapMemory Source, Dest;
  Source.SetSize(4, 4);
  Dest.SetSize(8, 8);
  EXPECT_THROW(AreaAverage(Source, Bounds(0, 0, 4, 4), Dest, Bounds(0, 0, 8, 8)), EAssertionFailed);
  EXPECT_THROW(AreaAverage(Source, Bounds(1, 0, 4, 4), Dest, Bounds(0, 0, 2, 2)), EAssertionFailed);
  EXPECT_THROW(AreaAverage(Source, Bounds(0, 0, 4, 4), Dest, Bounds(7, 7, 2, 2)), EAssertionFailed);
}

}  // namespace
