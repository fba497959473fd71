#include "platform/KVX_Font.h"

#include <algorithm>
#include <cmath>

#include "platform/KVX_Forms.h"

namespace kvx {

std::string FontFaceInUse(const TFont& Font) {
  TPlatformFont Platform(Font);
  if (!Platform.HasFace()) return "none";
  const TFontFaceInfo& Face = Platform.Face();
  std::string Text = Face.Family;
  if (!Face.Style.empty()) Text += " " + Face.Style;
  if (Face.SyntheticBold) Text += " (synthetic bold)";
  if (Face.SyntheticItalic) Text += " (synthetic italic)";
  // GDI names the face it chose, not its file.
  return Face.FileName.empty() ? Text : Text + ", " + Face.FileName;
}

// ---- text of the forms' overlays ----------------------------------------------------------------

namespace {

// One form's overlay text. The font is the renderer's own: a face is used by one thread only.
class TFontOverlayText : public TOverlayTextRenderer {
 public:
  TPoint Measure(const std::string& Text) override {
    const TTextExtent Extent = Font().TextExtent(Text);
    return TPoint{Extent.cx, Extent.cy};
  }

  // The coverage of the text becomes the alpha of Color, blended over what the canvas holds.
  void Draw(TCanvas& Canvas, int32_t X, int32_t Y, const std::string& Text, TColor Color) override {
    const TTextExtent Extent = Font().TextExtent(Text);
    if (Extent.cx <= 0 || Extent.cy <= 0) return;
    TBitmap Coverage(Extent.cx, Extent.cy, pf8bit);
    Font().TextOut(Text, 0, 0, TByteRows{Coverage.ScanLine(0), Extent.cx, Extent.cy, Coverage.Stride()});
    TBitmap Glyphs(Extent.cx, Extent.cy, pf32bit);
    const uint32_t RGB = RGBToARGB(ColorToRGB(Color)) & 0x00FFFFFFu;
    for (int32_t y = 0; y < Extent.cy; ++y) {
      const uint8_t* From = Coverage.ScanLine(y);
      auto* To = reinterpret_cast<uint32_t*>(Glyphs.ScanLine(y));
      for (int32_t x = 0; x < Extent.cx; ++x) To[x] = (uint32_t{From[x]} << 24) | RGB;
    }
    Canvas.BlendRect(X, Y, Glyphs.Surface(), TRect{0, 0, Extent.cx, Extent.cy});
  }

  void SetScalePercent(int32_t Value) override {
    if (Value == FScalePercent) return;
    FScalePercent = Value;
    FFont.reset();
  }

 private:
  const TPlatformFont& Font() {
    if (!FFont) {
      // Height 11 at 100 %, through its size in points (8) at the form's scale.
      TFont Description;
      Description.SetName("Lucida Console");
      Description.SetHeight(-11);
      if (FScalePercent != 100)
        Description.SetHeight(-static_cast<int32_t>(
            std::round(Description.Size() * ScaledPixelsPerInch(FScalePercent) / 72.0)));
      FFont = std::make_unique<TPlatformFont>(Description);
    }
    return *FFont;
  }
  std::unique_ptr<TPlatformFont> FFont;
  int32_t FScalePercent = 100;
};

}  // namespace

void UseFontOverlayText(TCustomForm& Form) { Form.SetOverlayText(std::make_unique<TFontOverlayText>()); }

}  // namespace kvx
