/*
 * Serves the editor's embedded pictures: a table of size and frame count for each picture, the
 * committed PNG bytes, and the 2x renders split into parts. Each lookup first asserts the picture
 * index. The part count of a 2x render follows from GlyphCount, and its bytes are found through
 * the per-picture offsets in CArtworkFirstPart2x.
 */
#include "editor/KVX_Artwork.h"

#include "platform/KVX_Types.h"

namespace kvx {

// The bytes come from a source the build generates from the committed PNG files, one entry per
// picture in the order of TArtworkPicture.
struct TArtworkBytes {
  const uint8_t* Data;
  size_t Size;
};
extern const TArtworkBytes CArtworkBytes[apCount];
// The 2x parts of every picture in the same order; those of picture i are entries
// CArtworkFirstPart2x[i] .. CArtworkFirstPart2x[i + 1] - 1.
extern const TArtworkBytes CArtworkParts2x[];
extern const int32_t CArtworkFirstPart2x[apCount + 1];

namespace {

const TArtworkInfo CArtworkInfo[apCount] = {
    {"front.png", "", 254, 353, 1},
    {"back.png", "", 254, 353, 1},
    {"led-on.png", "", 256, 256, 1},
    {"led-off.png", "", 297, 298, 1},
    {"arrow-front.png", "", 18, 14, 1},
    {"arrow-back.png", "", 18, 14, 1},
    {"button.png", "Button", 94, 188, 2},
    {"knob.png", "Knob", 59, 5900, 100},
    {"knob2.png", "Knob2", 50, 5000, 100},
    {"switch2.png", "Switch2", 38, 76, 2},
    {"switch3.png", "Switch3", 38, 114, 3},
};

}  // namespace

const TArtworkInfo& ArtworkInfo(TArtworkPicture Picture) {
  KVX_ASSERT(Picture >= 0 && Picture < apCount, "KVX_Artwork");
  return CArtworkInfo[Picture];
}

std::span<const uint8_t> ArtworkData(TArtworkPicture Picture) {
  KVX_ASSERT(Picture >= 0 && Picture < apCount, "KVX_Artwork");
  return {CArtworkBytes[Picture].Data, CArtworkBytes[Picture].Size};
}

}  // namespace kvx

namespace kvx {

bool HasArtwork2x(TArtworkPicture Picture) { return Picture != apLEDOn && Picture != apLEDOff; }

int32_t ArtworkParts2x(TArtworkPicture Picture) {
  const TArtworkInfo& Info = ArtworkInfo(Picture);
  if (!HasArtwork2x(Picture)) return 0;
  // A strip longer than CArtworkPartGlyphs is split into whole parts: a knob's 100 frames give 100
  // / 10 = 10 parts, while Switch3's 3 frames stay one part.
  return Info.GlyphCount > CArtworkPartGlyphs ? Info.GlyphCount / CArtworkPartGlyphs : 1;
}

int32_t ArtworkPartGlyphs2x(TArtworkPicture Picture) {
  const int32_t Parts = ArtworkParts2x(Picture);
  return Parts > 1 ? CArtworkPartGlyphs : ArtworkInfo(Picture).GlyphCount;
}

std::span<const uint8_t> ArtworkData2x(TArtworkPicture Picture, int32_t Part) {
  const int32_t Parts = ArtworkParts2x(Picture);
  // The LEDs have no parts, so asking for their part 0 returns an empty span instead of failing
  // the assertion.
  if (Parts == 0 && Part == 0) return {};
  // Besides checking the part range, confirms that the generated offsets give this picture exactly
  // Parts entries.
  KVX_ASSERT(Part >= 0 && Part < Parts && CArtworkFirstPart2x[Picture] + Parts == CArtworkFirstPart2x[Picture + 1],
             "KVX_Artwork");
  const TArtworkBytes& Bytes = CArtworkParts2x[CArtworkFirstPart2x[Picture] + Part];
  return {Bytes.Data, Bytes.Size};
}

std::string ArtworkFileName2x(TArtworkPicture Picture, int32_t Part) {
  const int32_t Parts = ArtworkParts2x(Picture);
  KVX_ASSERT(Part >= 0 && (Part < Parts || Part == 0), "KVX_Artwork");
  std::string Name = ArtworkInfo(Picture).FileName;
  return Name.insert(Name.size() - 4, Parts > 1 ? "@2x-" + std::to_string(Part) : "@2x");
}

}  // namespace kvx
