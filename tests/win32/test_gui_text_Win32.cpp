// Text through GDI: the face chosen (TrueType only, a fixed-pitch stand-in for a missing face),
// bi-level coverage inside the measured extent, clipping, UTF-8, turned text, and the editor's
// captions drawn by the oversampled font compared with pictures of their own (GDI's pixels are
// not FreeType's). The suites' main adds the DejaVu files for the process, so "Lucida Console",
// which Wine does not have, falls back to DejaVu Sans Mono on every machine.
//
// The captions' picture is tests/data/text-win32/captions.png; one that is missing or differs is
// written to <build>/tests/text-golden/ and the test fails naming both; KVX_UPDATE_GOLDENS=1
// rewrites the committed one instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/KVX_GuiFont.h"
#include "gui/KVX_GuiPixelMap.h"
#include "platform/KVX_Font.h"
#include "platform/KVX_Streams.h"
#include "png/KVX_GuiPng.h"

#include <windows.h>
#undef TextOut

using namespace kvx;

namespace {

std::unique_ptr<TFont> Description(const std::string& Name, int32_t Height, TFontStyles Style = {},
                                   TFontQuality Quality = fqDefault) {
  auto Font = std::make_unique<TFont>();
  Font->SetName(Name);
  Font->SetHeight(Height);
  Font->SetStyle(Style);
  Font->SetQuality(Quality);
  return Font;
}

// An 8-bit canvas with a border of untouched bytes around the rows handed to the font.
struct TCanvas8 {
  int32_t Width, Height, Pad;
  std::vector<uint8_t> Bytes;
  TCanvas8(int32_t W, int32_t H, int32_t P = 16)
      : Width(W), Height(H), Pad(P), Bytes(size_t(W + 2 * P) * (H + 2 * P), 0) {}
  int32_t Stride() const { return Width + 2 * Pad; }
  TByteRows Rows() { return TByteRows{&Bytes[size_t(Pad) * Stride() + Pad], Width, Height, Stride()}; }
  uint8_t At(int32_t X, int32_t Y) const { return Bytes[size_t(Y + Pad) * Stride() + X + Pad]; }
  TRect Ink() const {
    TRect Box{Width, Height, -1, -1};
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X)
        if (At(X, Y)) {
          Box.Left = std::min(Box.Left, X), Box.Top = std::min(Box.Top, Y);
          Box.Right = std::max(Box.Right, X + 1), Box.Bottom = std::max(Box.Bottom, Y + 1);
        }
    return Box;
  }
  bool PadUntouched() const {
    for (int32_t Y = -Pad; Y < Height + Pad; ++Y)
      for (int32_t X = -Pad; X < Width + Pad; ++X)
        if ((X < 0 || Y < 0 || X >= Width || Y >= Height) && At(X, Y)) return false;
    return true;
  }
  long Sum() const {
    long S = 0;
    for (uint8_t b : Bytes) S += b;
    return S;
  }
};

int CALLBACK OnFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD Type, LPARAM Data) {
  *reinterpret_cast<DWORD*>(Data) |= Type;
  return 1;
}

// What GDI enumerates for a family name: TRUETYPE_FONTTYPE among the bits for a TrueType face.
DWORD FamilyTypes(const std::string& Family) {
  LOGFONTW Wanted{};
  Wanted.lfCharSet = DEFAULT_CHARSET;
  const int n = MultiByteToWideChar(CP_UTF8, 0, Family.c_str(), -1, Wanted.lfFaceName, LF_FACESIZE);
  if (n <= 0) return 0;
  DWORD Types = 0;
  HDC Dc = CreateCompatibleDC(nullptr);
  EnumFontFamiliesExW(Dc, &Wanted, OnFamily, reinterpret_cast<LPARAM>(&Types), 0);
  DeleteDC(Dc);
  return Types;
}

}  // namespace

TEST(GdiFont, MissingFacesFallBackToTrueTypeOnes) {
  // Wine has no Lucida Console: its stand-in is the fixed-pitch DejaVu face the suites add.
  ASSERT_EQ(FamilyTypes("Lucida Console") & TRUETYPE_FONTTYPE, 0u) << "this machine has the face itself";
  const struct {
    const char* Name;
    int32_t Height;
    TFontStyles Style;
    TFontPitch Pitch;
    const char* Family;  // nullptr: any TrueType face but the one asked for
    const char* Style_;
  } Cases[] = {{"Lucida Console", -149, {}, fpDefault, "DejaVu Sans Mono", "Regular"},
               {"Lucida Console", 235, {fsBold}, fpDefault, "DejaVu Sans Mono", "Bold"},
               {"No Such Face At All", 12, {}, fpFixed, "DejaVu Sans Mono", "Regular"},
               {"No Such Face At All", 12, {}, fpVariable, "DejaVu Sans", "Regular"},
               {"DejaVu Serif", -11, {}, fpDefault, "DejaVu Serif", "Regular"},
               {"Default", -11, {}, fpDefault, nullptr, "Regular"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Name) + " " + std::to_string(Case.Height));
    auto Font_ = Description(Case.Name, Case.Height, Case.Style);
    Font_->SetPitch(Case.Pitch);
    TPlatformFont Font(*Font_);
    ASSERT_TRUE(Font.HasFace());
    if (Case.Family) {
      EXPECT_EQ(Font.Face().Family, Case.Family);
    } else {
      EXPECT_FALSE(Font.Face().Family.empty());
      EXPECT_NE(Font.Face().Family, "Default");
    }
    EXPECT_EQ(Font.Face().Style, Case.Style_);
    EXPECT_NE(FamilyTypes(Font.Face().Family) & TRUETYPE_FONTTYPE, 0u) << Font.Face().Family;
    EXPECT_EQ(FontFaceInUse(*Font_), Font.Face().Family + " " + Case.Style_);
  }
}

TEST(GdiFont, BiLevelCoverageInsideTheMeasuredExtent) {
  // The two scaled fonts of the editor's captions, and the texts they draw.
  const struct {
    int32_t Height;
    TFontStyles Style;
    const char* Text;
  } Cases[] = {{-149, {}, "INPUT LEVEL 3.5dB"}, {235, {fsBold}, "by KVX"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TPlatformFont Font(*Description("Lucida Console", Case.Height, Case.Style, fqNonAntialiased));
    const TTextExtent Extent = Font.TextExtent(Case.Text);
    EXPECT_EQ(Extent.cy, Font.Ascent() + Font.Descent());
    EXPECT_EQ(Font.TextExtent("").cy, Extent.cy);
    if (Case.Height < 0) {
      EXPECT_NEAR(Font.Ascent() + Font.Descent(), 173, 3);
    }
    TCanvas8 Canvas(Extent.cx + 40, Extent.cy + 40);
    Font.TextOut(Case.Text, 20, 20, Canvas.Rows());
    for (uint8_t b : Canvas.Bytes) ASSERT_TRUE(b == 0 || b == 255) << int(b);
    const TRect Ink = Canvas.Ink();
    EXPECT_GE(Ink.Left, 20);
    EXPECT_GE(Ink.Top, 20);
    EXPECT_LE(Ink.Right, 20 + Extent.cx);
    EXPECT_LE(Ink.Bottom, 20 + Extent.cy);
    // The ink spans the text: from the first glyph's stem to the last one's.
    EXPECT_LT(Ink.Left, 20 + Extent.cx / 10);
    EXPECT_GT(Ink.Right, 20 + Extent.cx * 9 / 10);
    EXPECT_GT(Canvas.Sum(), long{255} * Extent.cx * Extent.cy / 20);
  }
  // Asked for by name, antialiasing gives grey levels.
  TPlatformFont Smooth(*Description("Lucida Console", -40, {}, fqAntialiased));
  TCanvas8 Canvas(Smooth.TextExtent("WM").cx, 60);
  Smooth.TextOut("WM", 0, 0, Canvas.Rows());
  EXPECT_TRUE(std::any_of(Canvas.Bytes.begin(), Canvas.Bytes.end(), [](uint8_t b) { return b > 0 && b < 255; }));
}

TEST(GdiFont, DrawsOverWhatIsThereAndClipsToTheRows) {
  TPlatformFont Font(*Description("Lucida Console", -40, {fsBold}));
  TCanvas8 Canvas(60, 30);
  for (int32_t X = 0; X < 60; ++X) Canvas.Rows().Data[X + 5 * Canvas.Stride()] = 100;
  for (auto [X, Y] : {std::pair{-20, -25}, {45, 10}, {-1000000, 5}, {5, 1 << 30}, {10, -5}, {INT32_MIN, INT32_MAX}})
    Font.TextOut("WM", X, Y, Canvas.Rows());
  EXPECT_TRUE(Canvas.PadUntouched());
  EXPECT_GT(Canvas.Sum(), 255 * 50);
  for (int32_t X = 0; X < 60; ++X) EXPECT_GE(Canvas.At(X, 5), 100) << "the background is kept";
}

TEST(GdiFont, Utf8IsConvertedCharacterByCharacter) {
  TPlatformFont Font(*Description("Lucida Console", -40));
  const int32_t Advance = Font.TextExtent("A").cx;
  ASSERT_GT(Advance, 0);
  const struct {
    const char* Text;
    int32_t Glyphs;
  } Cases[] = {{"\xC3\xA9", 1}, {"\xE2\x82\xAC" "1", 2}, {"\xFF" "A", 2}, {"INPUT LEVEL 3.5dB", 17}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    EXPECT_EQ(Font.TextExtent(Case.Text).cx, Case.Glyphs * Advance);
  }
  TCanvas8 Canvas(Advance + 10, 60);
  Font.TextOut("\xC3\xA9", 5, 5, Canvas.Rows());
  EXPECT_GT(Canvas.Sum(), 0);
}

TEST(GdiFont, OrientationTurnsTheBaseline) {
  auto Description_ = Description("Lucida Console", -40);
  Description_->SetOrientation(900);
  TPlatformFont Turned(*Description_);
  const int32_t Advance = Turned.TextExtent("HHHH").cx;
  TCanvas8 Canvas(100, 260);
  Turned.TextOut("HHHH", 10, 250, Canvas.Rows());
  const TRect Ink = Canvas.Ink();
  EXPECT_GT(Ink.Height(), 2 * Ink.Width());
  EXPECT_NEAR(Ink.Height(), Advance, 12);
  EXPECT_LE(Ink.Bottom, 251);
  EXPECT_GE(Ink.Left, 10);
}

TEST(GdiFont, MissingFileGivesNoFace) {
  auto Font = TPlatformFont::FromFile(*Description("x", -20), "Z:/nonexistent/face.ttf", false, false);
  EXPECT_FALSE(Font->HasFace());
  EXPECT_EQ(Font->TextExtent("abc"), (TTextExtent{0, 0}));
  TCanvas8 Canvas(50, 50);
  Font->TextOut("abc", 0, 0, Canvas.Rows());
  EXPECT_EQ(Canvas.Sum(), 0);
}

TEST(GdiFont, EditorCaptionsMatchTheirPicture) {
  // The caption under the input slider and the maker's line, as the editor sets them up: white,
  // 16 times oversampled, onto black.
  TGuiPixelMapMemory Map;
  Map.SetSize(110, 34);
  Map.Clear(TPixel32{0, 0, 0, 255});
  const struct {
    int32_t Height;
    TFontStyles Style;
    const char* Text;
    int32_t Y;
  } Captions[] = {{-9, {}, "INPUT LEVEL 3.5dB", 2}, {14, {fsBold}, "by KVX", 12}};
  for (const auto& Caption : Captions) {
    TGuiOversampledGDIFont Font;
    TFont Description_;
    Description_.SetName("Lucida Console");
    Description_.SetHeight(Caption.Height);
    Description_.SetStyle(Caption.Style);
    Description_.SetColor(0xFFFFFF);
    Font.SetFont(Description_);
    Font.SetFontOversampling(fo16x);
    Font.TextOut(Caption.Text, &Map, 2, Caption.Y);
    // Averaged down from 0 and 255: grey edges, and ink only where the text was measured.
    const TTextExtent Extent = Font.TextExtent(Caption.Text);
    int Grey = 0, Bright = 0;
    for (int32_t Y = 0; Y < Extent.cy; ++Y)
      for (int32_t X = 0; X < Extent.cx; ++X) {
        const uint8_t R = Map.Pixel(2 + X, Caption.Y + Y).R;
        Grey += R > 0 && R < 128;
        Bright += R >= 160;
      }
    EXPECT_GT(Grey, 20) << Caption.Text;
    EXPECT_GT(Bright, 20) << Caption.Text;
  }

  const auto Golden = std::filesystem::path(KVX_SOURCE_DIR) / "tests" / "data" / "text-win32" / "captions.png";
  const auto Written = std::filesystem::path(KVX_BUILD_DIR) / "tests" / "text-golden" / "captions.png";
  const char* Update = std::getenv("KVX_UPDATE_GOLDENS");
  const auto Save = [&](const std::filesystem::path& File) {
    std::filesystem::create_directories(File.parent_path());
    TPortableNetworkGraphicPixel32 Png;
    Png.Assign(Map);
    TFileStream Stream(File.string(), fmCreate);
    Png.SaveToStream(Stream);
  };
  if (Update && std::string(Update) == "1") {
    Save(Golden);
    return;
  }
  if (!std::filesystem::exists(Golden)) {
    Save(Written);
    FAIL() << "no picture " << Golden.string() << "; the captions as drawn are in " << Written.string();
  }
  TFileStream Stream(Golden.string(), fmOpenRead);
  TPortableNetworkGraphicPixel32 Png;
  Png.LoadFromStream(Stream);
  TGuiPixelMapMemory Expected;
  Png.AssignTo(Expected);
  ASSERT_EQ(Expected.Width(), Map.Width());
  ASSERT_EQ(Expected.Height(), Map.Height());
  int Differ = 0;
  for (int32_t Y = 0; Y < Map.Height(); ++Y)
    for (int32_t X = 0; X < Map.Width(); ++X) Differ += Expected.Pixel(X, Y) != Map.Pixel(X, Y);
  if (Differ) Save(Written);
  EXPECT_EQ(Differ, 0) << "the captions as drawn are in " << Written.string();
}
