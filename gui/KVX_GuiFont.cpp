#include "gui/KVX_GuiFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KVX_FONT_SSE2 1
#endif

#include "gui/KVX_GuiPixelMap.h"
#include "platform/KVX_Scale.h"

namespace kvx {

int32_t FontOversamplingFactor(TFontOversampling Value) {
  static constexpr int32_t Factors[] = {1, 2, 3, 4, 6, 8, 12, 16};
  return Value <= fo16x ? Factors[Value] : 1;
}

// ---- TGuiCustomFont ---------------------------------------------------------------------------

TGuiCustomFont::TGuiCustomFont()
    : FShadow(std::make_unique<TGuiShadow>()),
      FSaturation(std::make_unique<TGuiSaturationFilter>()),
      FBlurFilter(std::make_unique<TGuiStackBlurFilter>()) {
  FShadow->SetOnChange([this](TObject*) { ShadowChanged(); });
}

TGuiCustomFont::~TGuiCustomFont() = default;

void TGuiCustomFont::SetAntialiasing(bool Value) {
  if (FAntiAliasing == Value) return;
  FAntiAliasing = Value;
  AntialiasingChanged();
}

void TGuiCustomFont::SetShadow(const TGuiShadow& Value) { FShadow->Assign(Value); }

void TGuiCustomFont::AntialiasingChanged() { NotifyChange(); }

void TGuiCustomFont::ShadowChanged() {
  FShadowColor = ColorToPixel32(FShadow->Color());
  FShadowColor.A = FShadow->Opacity();
  // 2 to the rounded exponent, an exact power of two. Beyond 52 the table's t rounds to 0, and
  // below -126 the power is no longer a normal float.
  const float Saturation = std::isfinite(FShadow->Saturation()) ? FShadow->Saturation() : 0.0f;
  const int Exponent = static_cast<int>(std::clamp(std::nearbyint(Saturation), -126.0f, 52.0f));
  FSaturation->SetValue(std::ldexp(1.0f, Exponent));
  NotifyChange();
}

void TGuiCustomFont::NotifyChange() {
  if (FOnChange) FOnChange(this);
}

// ---- TGuiCustomGDIFont ------------------------------------------------------------------------

TGuiCustomGDIFont::TGuiCustomGDIFont()
    : FFont(std::make_unique<TFont>()), FBuffer(std::make_unique<TGuiByteMapMemory>()) {
  FBuffer->SetSize(8, 8);
  FFont->OnChange = [this](TObject*) { FontChanged(); };
}

TGuiCustomGDIFont::~TGuiCustomGDIFont() = default;

void TGuiCustomGDIFont::SetFontTurn(TFontTurn Value) {
  if (FFontTurn == Value) return;
  FFontTurn = Value;
  FontTurnChanged();
}

const TPlatformFont& TGuiCustomGDIFont::FontHandle() {
  if (!FFontHandle) {
    TFont Description;
    Description.Assign(RasterFont());
    Description.SetQuality(RasterQuality());
    FFontHandle = std::make_unique<TPlatformFont>(Description);
  }
  return *FFontHandle;
}

void TGuiCustomGDIFont::AntialiasingChanged() {
  TGuiCustomFont::AntialiasingChanged();
  SelectFont();
}

void TGuiCustomGDIFont::FontChanged() {
  SelectFont();
  NotifyChange();
}

void TGuiCustomGDIFont::SelectFont() { FFontHandle.reset(); }

void TGuiCustomGDIFont::FontTurnChanged() { NotifyChange(); }

// ---- TGuiCustomOversampledGDIFont -------------------------------------------------------------

TGuiCustomOversampledGDIFont::TGuiCustomOversampledGDIFont()
    : FScaledFont(std::make_unique<TFont>()), FTurnBuffer(std::make_unique<TGuiByteMapMemory>()) {
  TGuiCustomOversampledGDIFont::UpdateScaledFont();
}

void TGuiCustomOversampledGDIFont::SetFontOversampling(TFontOversampling Value) {
  if (FFontOversampling == Value) return;
  FFontOversampling = Value;
  FontOversamplingChanged();
}

void TGuiCustomOversampledGDIFont::AntialiasingChanged() {
  // The quality only changes how the scaled font is rasterised.
  TGuiCustomGDIFont::AntialiasingChanged();
}

void TGuiCustomOversampledGDIFont::FontChanged() {
  UpdateScaledFont();
  NotifyChange();
}

void TGuiCustomOversampledGDIFont::FontOversamplingChanged() {
  FOSFactor = FontOversamplingFactor(FFontOversampling);
  UpdateScaledFont();
  NotifyChange();
}

void TGuiCustomOversampledGDIFont::SetScalePercent(int32_t Value) {
  KVX_ASSERT(IsUiScale(Value), "KVX_GuiFont");
  if (Value == FScalePercent) return;
  FScalePercent = Value;
  UpdateScaledFont();
  NotifyChange();
}

void TGuiCustomOversampledGDIFont::UpdateScaledFont() {
  // Through the size in points, as the platform scales fonts: height 14 is 11 points, at 16
  // times 176 points or 235 pixels (at 200 %, with 192 pixels per inch, 469 pixels). Scaling
  // the height in pixels instead would round twice and make text 1.9 times as tall.
  FScaledFont->Assign(*FFont);
  const int64_t Points = std::clamp<int64_t>(int64_t{FOSFactor} * FontPointsFromHeight(FFont->Height()),
                                             -(1 << 24), 1 << 24);
  if (FScalePercent == 100) {
    FScaledFont->SetHeight(FontHeightFromPoints(static_cast<int32_t>(Points)));
  } else {
    // Halves away from zero, as at 96 pixels per inch.
    FScaledFont->SetHeight(
        -static_cast<int32_t>(std::round(static_cast<double>(Points) * ScaledPixelsPerInch(FScalePercent) / 72.0)));
  }
  SelectFont();
}

TTextExtent TGuiCustomOversampledGDIFont::TextExtent(std::string_view Text) {
  const TTextExtent Extent = FontHandle().TextExtent(Text);
  return TTextExtent{Extent.cx / FOSFactor, Extent.cy / FOSFactor};
}

void TGuiCustomOversampledGDIFont::Downsample(TGuiCustomByteMap& ByteMap) {
  uint8_t* Data = ByteMap.DataPointer();
  if (!Data) return;
  const int64_t Stride = ByteMap.Width();
  int32_t Width = ByteMap.Width();
  int32_t Height = ByteMap.Height();
  // One k x k box step over the top-left Width x Height values; the result lands in the
  // top-left (Width div k) x (Height div k). Every value written has been read already.
  // The K rows of a step are first summed column by column (a loop the compiler turns into
  // vector code), then K neighbouring column sums make one value: the captions are redrawn
  // 16 times their size at every change, twice as large again at 200 %.
  std::vector<uint16_t> Columns;
  const auto Step = [&](int32_t K) {
#ifdef KVX_FONT_SSE2
    // 4 x 4 boxes, the first step of the 8, 12 and 16 times fonts and the largest by far: 64
    // columns of four rows make 16 values at once, summed on 16-bit lanes (at most 16 x 255)
    // and divided by 16 with a shift, the same values as the general loop below.
    if (K == 4) {
      const int32_t OutWidth = Width / 4;
      const int32_t OutHeight = Height / 4;
      const int32_t Blocks = OutWidth / 16;
      const __m128i Zero = _mm_setzero_si128();
      const __m128i Ones = _mm_set1_epi16(1);
      // Four rows of 16 columns: four box sums (of 4 x 4) as 32-bit lanes.
      const auto Quads = [&](const uint8_t* In) {
        __m128i Low = Zero, High = Zero;
        for (int32_t y = 0; y < 4; ++y) {
          const __m128i Row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + y * Stride));
          Low = _mm_add_epi16(Low, _mm_unpacklo_epi8(Row, Zero));
          High = _mm_add_epi16(High, _mm_unpackhi_epi8(Row, Zero));
        }
        const __m128i Pairs = _mm_packs_epi32(_mm_madd_epi16(Low, Ones), _mm_madd_epi16(High, Ones));
        return _mm_srli_epi32(_mm_madd_epi16(Pairs, Ones), 4);
      };
      for (int32_t i = 0; i < OutHeight; ++i) {
        const uint8_t* In = Data + int64_t{4} * i * Stride;
        // Row i is written only after rows 4 i .. 4 i + 3 have been read; within row 0 a block
        // writes 16 values where its 64 columns have been read already.
        uint8_t* Out = Data + i * Stride;
        for (int32_t b = 0; b < Blocks; ++b) {
          const uint8_t* Block = In + 64 * b;
          const __m128i A = _mm_packs_epi32(Quads(Block), Quads(Block + 16));
          const __m128i B = _mm_packs_epi32(Quads(Block + 32), Quads(Block + 48));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 16 * b), _mm_packus_epi16(A, B));
        }
        for (int32_t j = 16 * Blocks; j < OutWidth; ++j) {
          uint32_t Total = 0;
          for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) Total += In[y * Stride + 4 * j + x];
          Out[j] = static_cast<uint8_t>(Total / 16);
        }
      }
      Width = OutWidth;
      Height = OutHeight;
      return;
    }
#endif
    const int32_t OutWidth = Width / K;
    const int32_t OutHeight = Height / K;
    const int32_t Used = OutWidth * K;
    const uint32_t Area = static_cast<uint32_t>(K * K);
    Columns.resize(static_cast<size_t>(Used));
    uint16_t* Sum = Columns.data();
    for (int32_t i = 0; i < OutHeight; ++i) {
      const uint8_t* In = Data + int64_t{K} * i * Stride;
      for (int32_t x = 0; x < Used; ++x) Sum[x] = In[x];
      for (int32_t y = 1; y < K; ++y) {
        const uint8_t* Row = In + y * Stride;
        for (int32_t x = 0; x < Used; ++x) Sum[x] = static_cast<uint16_t>(Sum[x] + Row[x]);
      }
      // Row i is written only after rows K * i .. K * i + K - 1 have been read.
      uint8_t* Out = Data + i * Stride;
      for (int32_t j = 0; j < OutWidth; ++j) {
        uint32_t Total = 0;
        for (int32_t x = 0; x < K; ++x) Total += Sum[K * j + x];
        Out[j] = static_cast<uint8_t>(Total / Area);
      }
    }
    Width = OutWidth;
    Height = OutHeight;
  };
  switch (FFontOversampling) {
    case foNone: break;
    case fo2x: Step(2); break;
    case fo3x: Step(3); break;
    case fo4x: Step(4); break;
    case fo6x: Step(3), Step(2); break;
    case fo8x: Step(4), Step(2); break;
    case fo12x: Step(4), Step(3); break;
    case fo16x: Step(4), Step(4); break;
  }
}

namespace {
// A drawing position far outside any map is as good as one at a bound that leaves room for the
// text's size, so that no sum of positions overflows.
int32_t Place(int64_t Position) { return static_cast<int32_t>(std::clamp<int64_t>(Position, -(1 << 30), 1 << 30)); }
}  // namespace

void TGuiCustomOversampledGDIFont::DrawDownsampled(const TGuiCustomByteMap& Map,
                                                   TGuiCustomPixelMap& PixelMap, TPixel32 Color,
                                                   int32_t X, int32_t Y) {
  const int32_t Width = Map.Width() / FOSFactor;
  const int32_t Height = Map.Height() / FOSFactor;
  if (FFontTurn == ftNone) {
    PixelMap.DrawByteMap(Map, Color, TRect{X, Y, X + Width, Y + Height});
    return;
  }
  FTurnBuffer->SetSize(Width, Height);
  for (int32_t Row = 0; Row < Height; ++Row)
    std::memcpy(FTurnBuffer->ScanLine(Row), Map.ScanLine(Row), static_cast<size_t>(Width));
  FTurnBuffer->Turn(FFontTurn == ftCounterClockwise);
  PixelMap.DrawByteMap(*FTurnBuffer, Color, X, Y);
}

void TGuiCustomOversampledGDIFont::TextOut(std::string_view Text, TGuiCustomPixelMap* PixelMap,
                                           int32_t X, int32_t Y) {
  const TPlatformFont& Platform = FontHandle();
  if (!Platform.HasFace()) return;
  const TTextExtent Extent = Platform.TextExtent(Text);
  if (Extent.cx <= 0 || Extent.cy <= 0) return;
  int64_t Cx = Extent.cx;
  int64_t Cy = Extent.cy;
  const int32_t N = FOSFactor;

  // The shadow needs room around the text to spread into.
  int32_t Margin = 0;
  if (FShadow->Visible()) {
    const double Blur = std::nearbyint(static_cast<double>(FShadow->Blur()));
    Margin = static_cast<int32_t>(std::min<double>(N * Blur, CMaxShadowMargin) / N) * N;
    Cx += 2 * Margin;
    Cy += 2 * Margin;
  }
  // A multiple of 4, 1 to 4 more than the text.
  const int64_t BufferWidth = (Cx & ~int64_t{3}) + 4;
  const int64_t BufferHeight = (Cy & ~int64_t{3}) + 4;
  if (BufferWidth * BufferHeight > CMaxBufferBytes) return;
  const int32_t OldSize = FBuffer->DataSize();
  FBuffer->SetSize(static_cast<int32_t>(BufferWidth), static_cast<int32_t>(BufferHeight));
  // A new buffer starts at 0; one of the same size is reused.
  if (FBuffer->DataSize() == OldSize) FBuffer->Clear();
  Platform.TextOut(Text, Margin, Margin,
                   TByteRows{FBuffer->DataPointer(), FBuffer->Width(), FBuffer->Height(),
                             FBuffer->Width()});
  if (FAlpha != 0xFF) FBuffer->Multiply(FAlpha);

  const int32_t Inset = Margin / N;
  if (FShadow->Visible()) {
    if (!FShadowBuffer) FShadowBuffer = std::make_unique<TGuiByteMapMemory>();
    FShadowBuffer->SetSize(FBuffer->Width(), FBuffer->Height());
    std::memcpy(FShadowBuffer->DataPointer(), FBuffer->DataPointer(),
                static_cast<size_t>(FBuffer->DataSize()));
    if (FShadow->Blur() > 0) {
      FBlurFilter->SetRadius(static_cast<float>(N) * FShadow->Blur());
      FBlurFilter->Filter(*FShadowBuffer);
      const float Saturation = FShadow->Saturation();
      if (std::isfinite(Saturation) && Saturation != 0) FSaturation->Filter(*FShadowBuffer);
    }
    Downsample(*FShadowBuffer);
    if (PixelMap)
      DrawDownsampled(*FShadowBuffer, *PixelMap, FShadowColor,
                      Place(int64_t{X} + FShadow->OffsetX() - Inset),
                      Place(int64_t{Y} + FShadow->OffsetY() - Inset));
  }
  Downsample(*FBuffer);
  if (PixelMap)
    DrawDownsampled(*FBuffer, *PixelMap, ColorToPixel32(FFont->Color()), Place(int64_t{X} - Inset),
                    Place(int64_t{Y} - Inset));
}

}  // namespace kvx
