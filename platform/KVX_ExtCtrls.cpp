/*
 * Provides a bevelled panel that sizes to its children, a picture that keeps any image as a 32-bit
 * bitmap, and an image control that lays that bitmap out and paints it. Pictures are decoded by
 * loaders registered process-wide. The list is guarded by a mutex and copied before use, so
 * decoding runs without the lock. TImage works out a destination rectangle from the stretch,
 * proportional and center settings. It caches a copy resized by ScaleBitmapBox, an area- and
 * alpha-weighted box filter, and blends that copy over its canvas. Changes to the picture, the
 * settings or the size drop the cache.
 */
#include "platform/KVX_ExtCtrls.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kvx {

// ---- TPanel ----------------------------------------------------------------------------------

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle.Include(csAcceptsControls);
  FControlStyle.Exclude(csSetCaption);
}

void TPanel::SetBevelOuter(TBevelCut Value) {
  // An unchanged value returns early, so no repaint is requested.
  if (Value == FBevelOuter) return;
  FBevelOuter = Value;
  Invalidate();
}

void TPanel::SetBevelInner(TBevelCut Value) {
  if (Value == FBevelInner) return;
  FBevelInner = Value;
  Invalidate();
}

void TPanel::Paint() {
  // One-pixel bevels: light on the top and left edges of a raised cut, dark on the others.
  TRect R = ClientRect();
  // The outer cut is drawn first and the inner one a pixel further in. On a 100 x 50 client, a
  // raised outer cut uses the rows and columns 0 and 99/49, and the inner cut is drawn inside {1,
  // 1, 99, 49}.
  for (TBevelCut Cut : {FBevelOuter, FBevelInner}) {
    // bvNone takes no room: the rectangle is not shrunk for it.
    if (Cut == bvNone) continue;
    if (Cut != bvSpace) {
      // Any cut other than bvRaised, bvNone and bvSpace gets the colours swapped: shadow on the
      // top and left, highlight on the bottom and right.
      const TColor TopLeft = Cut == bvRaised ? SysColor(COLOR_BTNHIGHLIGHT) : clBtnShadow;
      const TColor BottomRight = Cut == bvRaised ? clBtnShadow : SysColor(COLOR_BTNHIGHLIGHT);
      Canvas().FillRect(TRect{R.Left, R.Top, R.Right, R.Top + 1}, TopLeft);
      Canvas().FillRect(TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, TopLeft);
      // The bottom and right strips are drawn last, so the bottom-left and top-right corner pixels
      // end up in the BottomRight colour.
      Canvas().FillRect(TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, BottomRight);
      Canvas().FillRect(TRect{R.Right - 1, R.Top, R.Right, R.Bottom}, BottomRight);
    }
    // bvSpace reaches here without drawing, so it leaves a one-pixel gap.
    R = TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  }
}

bool TPanel::CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) {
  return CanAutoSizeToControls(NewWidth, NewHeight);
}

void TPanel::ControlsChanged() { AdjustSize(); }

// ---- TPicture --------------------------------------------------------------------------------

namespace {

// The loaders of the process; editors may load pictures on several threads at once.
std::mutex& LoadersMutex() {
  // Function-local statics are built on first use, and C++ makes that first construction
  // thread-safe.
  static std::mutex M;
  return M;
}

std::vector<TPictureLoader>& Loaders() {
  static std::vector<TPictureLoader> List;
  return List;
}

}  // namespace

void RegisterPictureLoader(TPictureLoader Loader) {
  std::lock_guard<std::mutex> Lock(LoadersMutex());
  auto& L = Loaders();
  // Null and already registered loaders are ignored, so registration order is the order in which
  // loaders are tried.
  if (Loader != nullptr && std::find(L.begin(), L.end(), Loader) == L.end()) L.push_back(Loader);
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::SetBitmap(const TBitmap& Value) {
  // A 32-bit source is assigned as it is. Any other format is converted by CopyRect into a
  // zero-filled 32-bit bitmap of the same size.
  if (Value.PixelFormat() == pf32bit) {
    FBitmap.Assign(Value);
  } else {
    FBitmap.SetPixelFormat(pf32bit);
    FBitmap.SetSize(Value.Width(), Value.Height());
    FBitmap.Canvas().CopyRect(0, 0, Value.Surface(), TRect{0, 0, Value.Width(), Value.Height()});
  }
  // Both branches end in exactly one OnChange.
  Changed();
}

void TPicture::LoadFromStream(TStream& Stream) {
  // Every loader starts reading at the same position, because the stream is rewound before each
  // try.
  const int64_t Start = Stream.Position();
  std::vector<TPictureLoader> Known;
  {
    std::lock_guard<std::mutex> Lock(LoadersMutex());
    // The list is copied so that loaders run without the lock; a loader registered during this
    // load is not tried by it.
    Known = Loaders();
  }
  for (TPictureLoader Loader : Known) {
    Stream.SetPosition(Start);
    // Each try decodes into a fresh bitmap, so nothing a rejected loader wrote is kept.
    TBitmap Decoded;
    if (Loader(Stream, Decoded)) {
      SetBitmap(Decoded);
      return;
    }
  }
  // With no matching loader the stream is left where it started before the exception is raised.
  Stream.SetPosition(Start);
  throw EInvalidOperation("Unknown picture format");
}

void TPicture::Assign(const TPersistent& Source) {
  if (const auto* P = dynamic_cast<const TPicture*>(&Source)) {
    // Assigning a picture to itself does nothing and raises no OnChange.
    if (P != this) SetBitmap(P->FBitmap);
    return;
  }
  if (const auto* B = dynamic_cast<const TBitmap*>(&Source)) {
    SetBitmap(*B);
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TImage ----------------------------------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
  // Every picture change redoes the layout. FPicture is a member, so the captured this outlives
  // the handler.
  FPicture.OnChange = [this](TObject*) { PictureChanged(); };
  SetBounds(0, 0, 105, 105);
}

// Transparent and Center only change how the picture is painted, so a repaint is enough.
void TImage::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Invalidate();
}

void TImage::SetProportional(bool Value) {
  if (Value == FProportional) return;
  FProportional = Value;
  // Proportional changes the destination size, so the cached scaled copy and the auto-size are
  // redone.
  PictureChanged();
}

void TImage::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  PictureChanged();
}

void TImage::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  Invalidate();
}

void TImage::PictureChanged() {
  // Drops the scaled copy, lets AdjustSize consult CanAutoSize, then repaints.
  FScaledValid = false;
  AdjustSize();
  Invalidate();
}

void TImage::Resize() {
  // A new client size changes DestRect, so the cached copy no longer fits.
  FScaledValid = false;
  TGraphicControl::Resize();
}

bool TImage::CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) {
  // An empty picture declines auto-sizing, and the bounds stay as they are.
  if (FPicture.Width() == 0 || FPicture.Height() == 0) return false;
  NewWidth = FPicture.Width();
  NewHeight = FPicture.Height();
  return true;
}

TRect TImage::DestRect() const {
  // 64-bit values keep cross products such as W * CH from overflowing.
  const int64_t W = FPicture.Width(), H = FPicture.Height();
  const int64_t CW = ClientWidth(), CH = ClientHeight();
  int64_t DW = W, DH = H;
  if (W > 0 && H > 0) {
    // Proportional alone only shrinks a picture larger than the client; Stretch also enlarges.
    const bool Fit = FStretch || (FProportional && (W > CW || H > CH));
    if (Fit && (FProportional || !FStretch)) {
      // The larger side ratio decides; the other side rounded, at least one pixel.
      if (W * CH > H * CW) {
        DW = CW;
        DH = std::max<int64_t>(1, (H * CW + W / 2) / W);
      } else {
        // For a 10 x 20 picture stretched proportionally into 100 x 100: DH = 100 and DW = (1000 +
        // 10) / 20 = 50.
        DH = CH;
        DW = std::max<int64_t>(1, (W * CH + H / 2) / H);
      }
    } else if (Fit) {
      // Stretch without Proportional fills the client and ignores the picture's aspect.
      DW = CW;
      DH = CH;
    }
  }
  int64_t X = 0, Y = 0;
  if (FCenter) {
    // Integer halves of the spare room. The offset is negative when an unfitted picture is larger
    // than the client.
    X = (CW - DW) / 2;
    Y = (CH - DH) / 2;
  }
  return Bounds(static_cast<int32_t>(X), static_cast<int32_t>(Y), static_cast<int32_t>(DW),
                static_cast<int32_t>(DH));
}

const TBitmap& TImage::Scaled() {
  const TRect D = DestRect();
  const TBitmap& Source = FPicture.Bitmap();
  // At its own size the picture's bitmap is used directly and the cache is not touched.
  if (D.Width() == Source.Width() && D.Height() == Source.Height()) return Source;
  if (!FScaledValid || FScaled.Width() != D.Width() || FScaled.Height() != D.Height()) {
    // The format is set before the size. Reallocation zero-fills the bitmap, and ScaleBitmapBox
    // then writes every pixel.
    FScaled.SetPixelFormat(pf32bit);
    FScaled.SetSize(D.Width(), D.Height());
    ScaleBitmapBox(Source, FScaled);
    FScaledValid = true;
  }
  return FScaled;
}

void TImage::Paint() {
  // An opaque image clears its client to Color first. A transparent one leaves what is beneath,
  // and the picture's alpha blends over it in both cases.
  if (!FTransparent) Canvas().FillRect(ClientRect(), Color());
  // An empty picture paints no bitmap.
  if (FPicture.Width() == 0 || FPicture.Height() == 0) return;
  const TBitmap& B = Scaled();
  const TRect D = DestRect();
  // The whole scaled bitmap is blended at the destination's top-left.
  Canvas().BlendRect(D.Left, D.Top, B.Surface(), TRect{0, 0, B.Width(), B.Height()});
}

// ---- scaling ---------------------------------------------------------------------------------

namespace {

// One source cell that a destination cell covers, with the length of the overlap as its weight.
struct TTap {
  int32_t Index;
  double Weight;
};

// For every destination cell the source cells it covers and by how much.
std::vector<std::vector<TTap>> BoxTaps(int32_t SourceSize, int32_t DestSize) {
  // Destination cell d covers the source span [d * Scale, (d + 1) * Scale). For source 5 and
  // destination 2, Scale is 2.5 and cell 0 gets cells 0, 1 and 2 with weights 1, 1 and 0.5. When
  // enlarging, a cell gets a single fractional tap.
  std::vector<std::vector<TTap>> Taps(static_cast<size_t>(DestSize));
  const double Scale = static_cast<double>(SourceSize) / DestSize;
  for (int32_t d = 0; d < DestSize; ++d) {
    const double From = d * Scale, To = (d + 1) * Scale;
    // s < SourceSize keeps rounding at the far end from indexing past the source.
    for (int32_t s = static_cast<int32_t>(From); s < SourceSize && s < To; ++s) {
      const double W = std::min<double>(To, s + 1) - std::max<double>(From, s);
      // Zero-length overlaps, where spans only touch, are dropped.
      if (W > 0) Taps[static_cast<size_t>(d)].push_back(TTap{s, W});
    }
  }
  return Taps;
}

}  // namespace

void ScaleBitmapBox(const TBitmap& Source, TBitmap& Dest) {
  // Only non-empty 32-bit bitmaps are scaled; in any other case Dest is left unchanged.
  if (Source.Empty() || Dest.Empty() || Source.PixelFormat() != pf32bit || Dest.PixelFormat() != pf32bit)
    return;
  const auto XTaps = BoxTaps(Source.Width(), Dest.Width());
  const auto YTaps = BoxTaps(Source.Height(), Dest.Height());
  for (int32_t y = 0; y < Dest.Height(); ++y) {
    uint8_t* Out = Dest.ScanLine(y);
    for (int32_t x = 0; x < Dest.Width(); ++x, Out += 4) {
      // Colours are summed with weight times alpha, so transparent pixels add no colour. A is that
      // weighted alpha and Area is the plain weight.
      double A = 0, B = 0, G = 0, R = 0, Area = 0;
      for (const TTap& Ty : YTaps[static_cast<size_t>(y)]) {
        const uint8_t* Row = Source.ScanLine(Ty.Index);
        for (const TTap& Tx : XTaps[static_cast<size_t>(x)]) {
          const uint8_t* P = Row + static_cast<size_t>(Tx.Index) * 4;
          const double W = Tx.Weight * Ty.Weight;
          // With equal taps of opaque red and fully transparent black, red is 255 * 127.5 / 127.5
          // = 255 and alpha is 127.5 / 1, rounded to 128.
          const double Wa = W * P[3];
          B += Wa * P[0];
          G += Wa * P[1];
          R += Wa * P[2];
          A += Wa;
          Area += W;
        }
      }
      // A fully transparent area becomes transparent black; this also avoids dividing by zero.
      if (A <= 0 || Area <= 0) {
        Out[0] = Out[1] = Out[2] = Out[3] = 0;
        continue;
      }
      // Rounds to the nearest byte, clamped to 0..255.
      auto Byte = [](double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
      Out[0] = Byte(B / A);
      Out[1] = Byte(G / A);
      Out[2] = Byte(R / A);
      Out[3] = Byte(A / Area);
    }
  }
}

}  // namespace kvx
