// The scale of an editor window: how many device pixels one pixel of the layout takes.
//
// An editor is designed in layout pixels (the pedal is 254 x 353 of them) and shown at one of
// five scales, given in percent: 100, 125, 150, 175 and 200. Each editor has a scale of its own
// (two plug-in instances may show theirs at different sizes); it lives in the form's context
// (TCustomForm::ScalePercent) and in the module that hosts the editor
// (TCustomVSTModule::EditorScale), which builds every window at it.
//
// Rounding. Every length of the layout becomes device pixels through ScaleLength, and only
// through it: round(Length x Percent / 100), halves to even. Positions and sizes round on their
// own (a control at (31, 37) of size 59 lands at (ScaleLength(31), ScaleLength(37)) with size
// ScaleLength(59)), so that a control's size never depends on where it sits and always equals
// the size of the glyph drawn into it: a stitched image is resampled frame by frame to
// ScaleLength(frame size), never as a whole strip. Neighbours may therefore gain or lose one
// device pixel of gap between them; nothing in the layout touches exactly.
//
// What does not scale: drag distances and wheel steps stay in layout units (a drag of 80 device
// pixels at 200 % moves a knob as far as 40 do at 100 %), so ScaleToLayout turns device
// distances back.
//
// Text keeps its size in points: a font's height in points becomes pixels with 96 x scale
// pixels per inch (ScaledPixelsPerInch), so that text is exactly twice as tall at 200 %.
#pragma once

#include <cstdint>
#include <span>

#include "platform/KVX_Graphics.h"

namespace kvx {

// The scales an editor can be shown at, in percent, smallest first.
inline constexpr int32_t CUiScales[] = {100, 125, 150, 175, 200};
inline constexpr int32_t CUiScaleDefault = 100;
// Pixels per inch the layout is designed for (at 100 %).
inline constexpr int32_t CLayoutPixelsPerInch = 96;

// Whether Percent is one of CUiScales.
constexpr bool IsUiScale(int32_t Percent) {
  for (int32_t s : CUiScales)
    if (s == Percent) return true;
  return false;
}

// The scale nearest to a factor (1.0 is 100 %): factors below 1 give 100 %, above 2 give 200 %,
// a factor halfway between two scales takes the larger (1.125 gives 125 %: a desktop set between
// two sizes gets the larger, easier to read). A factor that is not finite or not positive
// answers 0 (no scale).
int32_t NearestUiScale(double Factor);

// The factor of a scale (125 gives 1.25).
constexpr double UiScaleFactor(int32_t Percent) { return Percent / 100.0; }

// A layout length in device pixels at Percent: round(Length x Percent / 100), halves to even.
// The one rounding rule for positions, sizes, offsets and glyphs.
int32_t ScaleLength(int32_t Length, int32_t Percent);
// A rectangle of the layout at Percent: its left and top through ScaleLength, its width and
// height through ScaleLength too (not its right and bottom), so its size is independent of its
// position.
TRect ScaleRect(const TRect& Layout, int32_t Percent);
// A distance in device pixels back in layout units, unrounded (drags, wheel steps).
constexpr double ScaleToLayout(double Device, int32_t Percent) { return Device * 100.0 / Percent; }
// Pixels per inch that text is converted with at Percent: 96 x scale (120 at 125 %).
constexpr double ScaledPixelsPerInch(int32_t Percent) { return CLayoutPixelsPerInch * UiScaleFactor(Percent); }

}  // namespace kvx
