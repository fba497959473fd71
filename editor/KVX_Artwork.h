// The editor's artwork: every picture of both faces and the stitched control images, as the
// PNG files that editor/art/ holds and the build embeds into the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kvx {

enum TArtworkPicture : int32_t {
  apFront,       // front face, 254 x 353
  apBack,        // back (options) face, 254 x 353
  apLEDOn,       // lit LED with its glow, shown scaled down to 35 x 35
  apLEDOff,      // unlit LED, shown scaled down to 9 x 9
  apArrowFront,  // arrow on the front face, to the options
  apArrowBack,   // arrow on the back face, to the front
  apButton,      // stitched: bypass footswitch, released and pressed
  apKnob,        // stitched: Level, Tone and Output knob, 100 frames
  apKnob2,       // stitched: Drive knob, 100 frames
  apSwitch2,     // stitched: two-position toggle
  apSwitch3,     // stitched: three-position toggle
  apCount
};

struct TArtworkInfo {
  const char* FileName;     // name of the PNG (and, with ".svg", of its source) in editor/art/
  const char* DisplayName;  // the stitched item's name in the editor's image list; empty for pictures
  int32_t Width;            // the whole PNG
  int32_t Height;
  int32_t GlyphCount;       // frames stacked top to bottom; 1 for plain pictures
};

// Size and frame layout of a picture; an index outside the enumeration fails an assertion.
const TArtworkInfo& ArtworkInfo(TArtworkPicture Picture);
// The embedded PNG file of a picture, byte for byte as committed.
std::span<const uint8_t> ArtworkData(TArtworkPicture Picture);

// The same picture drawn from its source at twice the size (a stitched picture frame by frame,
// each frame twice as wide and tall): what 200 % shows, and what 125 to 175 % are averaged down
// from. The LEDs have none (no parts, empty span): their pictures are larger than any size they
// are shown at. A strip of more than CArtworkPartGlyphs frames (the knobs) is stored in parts of
// that many frames, each a PNG of its own, so that an editor decodes only the frames it shows;
// every other picture is one part. The file of a picture of one part is FileName with "@2x"
// before the extension; part P of a strip adds "-P" after it ("knob@2x-3.png").
constexpr int32_t CArtworkPartGlyphs = 10;
bool HasArtwork2x(TArtworkPicture Picture);
int32_t ArtworkParts2x(TArtworkPicture Picture);
// Frames in each part of the 2x render (GlyphCount for a picture of one part).
int32_t ArtworkPartGlyphs2x(TArtworkPicture Picture);
// Part Part (0 .. ArtworkParts2x - 1, else an assertion failure) of the 2x render.
std::span<const uint8_t> ArtworkData2x(TArtworkPicture Picture, int32_t Part = 0);
// "front@2x.png" for "front.png", "knob@2x-3.png" for part 3 of "knob.png".
std::string ArtworkFileName2x(TArtworkPicture Picture, int32_t Part = 0);

}  // namespace kvx
