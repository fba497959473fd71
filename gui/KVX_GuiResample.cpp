#include "gui/KVX_GuiResample.h"

#include <algorithm>
#include <vector>

#include "platform/KVX_Types.h"

namespace kvx {

namespace {

// The source pixels one destination pixel covers on one axis, with their weights in 1/65536 of
// the destination pixel (the weights of a pixel sum to exactly 65536).
struct TSpan {
  int32_t First = 0;
  std::vector<uint32_t> Weights;
};

std::vector<TSpan> Spans(int32_t SourceLength, int32_t DestLength) {
  std::vector<TSpan> Result(static_cast<size_t>(DestLength));
  // Positions in units of 1 / (DestLength) source pixels: destination pixel i covers
  // [i * SourceLength, (i + 1) * SourceLength) of them, source pixel j [j * DestLength, ...).
  const int64_t Total = SourceLength;
  for (int32_t i = 0; i < DestLength; ++i) {
    const int64_t From = i * Total, To = (i + 1) * Total;
    TSpan& S = Result[static_cast<size_t>(i)];
    S.First = static_cast<int32_t>(From / DestLength);
    const int32_t Last = static_cast<int32_t>((To - 1) / DestLength);
    uint32_t Given = 0;
    for (int32_t j = S.First; j <= Last; ++j) {
      const int64_t Lo = std::max<int64_t>(From, int64_t{j} * DestLength);
      const int64_t Hi = std::min<int64_t>(To, int64_t{j + 1} * DestLength);
      const uint32_t W = static_cast<uint32_t>(((Hi - Lo) * 65536 + Total / 2) / Total);
      S.Weights.push_back(W);
      Given += W;
    }
    // Rounding leftovers go to the largest share, so the weights sum to one exactly.
    auto Largest = std::max_element(S.Weights.begin(), S.Weights.end());
    *Largest = *Largest + 65536u - Given;
  }
  return Result;
}

}  // namespace

void AreaAverage(const TGuiCustomPixelMap& Source, const TRect& SourceRect, TGuiCustomPixelMap& Dest,
                 const TRect& DestRect) {
  KVX_ASSERT(SourceRect.Left >= 0 && SourceRect.Top >= 0 && SourceRect.Right <= Source.Width() &&
                 SourceRect.Bottom <= Source.Height() && DestRect.Left >= 0 && DestRect.Top >= 0 &&
                 DestRect.Right <= Dest.Width() && DestRect.Bottom <= Dest.Height() &&
                 DestRect.Width() <= SourceRect.Width() && DestRect.Height() <= SourceRect.Height(),
             "KVX_GuiResample");
  const int32_t SW = SourceRect.Width(), SH = SourceRect.Height();
  const int32_t DW = DestRect.Width(), DH = DestRect.Height();
  if (DW <= 0 || DH <= 0) return;
  const std::vector<TSpan> X = Spans(SW, DW), Y = Spans(SH, DH);
  // Horizontal pass into premultiplied rows (16.16 fixed point of 8-bit channels), then the
  // vertical pass over those rows.
  std::vector<uint64_t> Rows(static_cast<size_t>(SH) * DW * 4);
  for (int32_t y = 0; y < SH; ++y) {
    const TPixel32* In = Source.ScanLine(SourceRect.Top + y) + SourceRect.Left;
    uint64_t* Out = Rows.data() + static_cast<size_t>(y) * DW * 4;
    for (int32_t x = 0; x < DW; ++x) {
      const TSpan& S = X[static_cast<size_t>(x)];
      uint64_t B = 0, G = 0, R = 0, A = 0;
      for (size_t k = 0; k < S.Weights.size(); ++k) {
        const TPixel32 P = In[S.First + static_cast<int32_t>(k)];
        const uint64_t W = S.Weights[k];
        B += W * P.B * P.A;
        G += W * P.G * P.A;
        R += W * P.R * P.A;
        A += W * P.A;
      }
      Out[x * 4 + 0] = B;
      Out[x * 4 + 1] = G;
      Out[x * 4 + 2] = R;
      Out[x * 4 + 3] = A;
    }
  }
  for (int32_t y = 0; y < DH; ++y) {
    const TSpan& S = Y[static_cast<size_t>(y)];
    TPixel32* Out = Dest.ScanLine(DestRect.Top + y) + DestRect.Left;
    for (int32_t x = 0; x < DW; ++x) {
      // Sums of colour x alpha x 2^32 and of alpha x 2^32 (both weights are 16-bit fractions).
      uint64_t B = 0, G = 0, R = 0, A = 0;
      for (size_t k = 0; k < S.Weights.size(); ++k) {
        const uint64_t* In = Rows.data() + (static_cast<size_t>(S.First) + k) * DW * 4 + x * 4;
        const uint64_t W = S.Weights[k];
        B += W * In[0];
        G += W * In[1];
        R += W * In[2];
        A += W * In[3];
      }
      TPixel32 P;
      constexpr uint64_t One = uint64_t{1} << 32;
      P.A = static_cast<uint8_t>((A + One / 2) / One);
      if (P.A != 0 && A != 0) {
        auto Straight = [A](uint64_t C) { return static_cast<uint8_t>(std::min<uint64_t>(255, (C + A / 2) / A)); };
        P.B = Straight(B);
        P.G = Straight(G);
        P.R = Straight(R);
      }
      Out[x] = P;
    }
  }
}

void AreaAverageFrames(const TGuiCustomPixelMap& Strip, int32_t GlyphCount, int32_t FrameWidth,
                       int32_t FrameHeight, TGuiCustomPixelMap& Out) {
  KVX_ASSERT(GlyphCount > 0 && Strip.Height() % GlyphCount == 0, "KVX_GuiResample");
  const int32_t SourceFrame = Strip.Height() / GlyphCount;
  Out.SetSize(FrameWidth, FrameHeight * GlyphCount);
  for (int32_t f = 0; f < GlyphCount; ++f)
    AreaAverage(Strip, Bounds(0, f * SourceFrame, Strip.Width(), SourceFrame), Out,
                Bounds(0, f * FrameHeight, FrameWidth, FrameHeight));
}

}  // namespace kvx
