// Scaling pictures down by area averaging: every destination pixel is the mean of the source
// area it covers, weighted by how much of each source pixel lies inside it. It is the filter
// that keeps SVG renders sharp when a larger render is brought to an in-between size (the 2x
// artwork to 125, 150 and 175 %): no pixel is invented, and edges stay as crisp as the
// destination grid allows.
#pragma once

#include <cstdint>

#include "gui/KVX_GuiPixelMap.h"

namespace kvx {

// Resamples the Source rectangle (whole pixels, inside Source) into the Dest rectangle of Dest
// (inside Dest), which must be no larger on either axis. Colours are averaged premultiplied by
// their alpha, so that transparent pixels lend no colour to the edges; the result is straight
// colour, rounded to the nearest. A rectangle outside its map, or a destination larger than its
// source, fails an assertion.
void AreaAverage(const TGuiCustomPixelMap& Source, const TRect& SourceRect, TGuiCustomPixelMap& Dest,
                 const TRect& DestRect);

// A strip of GlyphCount frames stacked top to bottom, each resampled on its own to
// FrameWidth x FrameHeight (frames never bleed into each other, and every frame has exactly the
// size the controls show it at). Out becomes FrameWidth x (FrameHeight x GlyphCount).
void AreaAverageFrames(const TGuiCustomPixelMap& Strip, int32_t GlyphCount, int32_t FrameWidth,
                       int32_t FrameHeight, TGuiCustomPixelMap& Out);

}  // namespace kvx
