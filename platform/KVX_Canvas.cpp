/*
 * Keeps font attributes that notify a handler when they change, draws on a raw pixel surface in
 * 8-, 24- or 32-bit form, and provides bitmaps that own the pixels their canvas draws on. A canvas
 * takes logical coordinates, shifts them by its origin into device coordinates and clips them
 * there; SaveDC and RestoreDC stack those two values. Every fill, copy and blend goes through ARGB
 * values, with ReadPixel and WritePixel converting each format. A bitmap rebinds its canvas
 * whenever its buffer is replaced, and that rebinding also resets the canvas's origin, clip and
 * saved states.
 */
#include "platform/KVX_Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvx {

// ---- sizes ------------------------------------------------------------------------------------

int32_t FontPointsFromHeight(int32_t Height) {
  // std::round moves halves away from zero, and the sign is flipped: a positive height gives a
  // negative size, and the reverse.
  return -static_cast<int32_t>(std::round(static_cast<double>(Height) * 72.0 / CScreenPixelsPerInch));
}

int32_t FontHeightFromPoints(int32_t Points) {
  const double Height = std::round(static_cast<double>(Points) * CScreenPixelsPerInch / 72.0);
  // The clamp keeps the cast defined for huge point sizes. It clamps to -INT32_MAX rather than
  // INT32_MIN, so the negation cannot overflow.
  return -static_cast<int32_t>(std::clamp(Height, -double{INT32_MAX}, double{INT32_MAX}));
}

// ---- TFont -----------------------------------------------------------------------------------

void TFont::Changed() {
  // Each setter calls this only after a real change, so the handler sees no call when a value is
  // set to itself.
  if (OnChange) OnChange(this);
}

void TFont::SetName(const std::string& Value) {
  if (Value == FName) return;
  FName = Value;
  Changed();
}

void TFont::SetHeight(int32_t Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

// Sizes in points and heights in pixels convert with halves away from zero, the way the platform
// scales its fonts: height 14 is -11 points, and 16 times that is a height of 235 pixels.
int32_t TFont::Size() const { return FontPointsFromHeight(FHeight); }

void TFont::SetSize(int32_t Value) { SetHeight(FontHeightFromPoints(Value)); }

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TFont::SetCharset(uint8_t Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

void TFont::SetOrientation(int32_t Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Changed();
}

void TFont::SetQuality(TFontQuality Value) {
  if (Value == FQuality) return;
  FQuality = Value;
  Changed();
}

// A source that is not a font goes to the base class. An equal font changes nothing and fires
// nothing. Otherwise all fields are copied directly and the handler is told once, not once per
// field as the setters would do.
void TFont::Assign(const TPersistent& Source) {
  const auto* F = dynamic_cast<const TFont*>(&Source);
  if (F == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (Equals(*F)) return;
  FName = F->FName;
  FHeight = F->FHeight;
  FStyle = F->FStyle;
  FColor = F->FColor;
  FCharset = F->FCharset;
  FPitch = F->FPitch;
  FOrientation = F->FOrientation;
  FQuality = F->FQuality;
  Changed();
}

// Compares all eight attributes and ignores OnChange; any object that is not a font compares
// unequal.
bool TFont::Equals(const TPersistent& Obj) const {
  const auto* F = dynamic_cast<const TFont*>(&Obj);
  if (F == nullptr) return false;
  return FName == F->FName && FHeight == F->FHeight && FStyle == F->FStyle && FColor == F->FColor &&
         FCharset == F->FCharset && FPitch == F->FPitch && FOrientation == F->FOrientation &&
         FQuality == F->FQuality;
}

// ---- TCanvas ---------------------------------------------------------------------------------

namespace {

// The weights sum to 256, so white maps to (255 * 256 + 128) >> 8 = 255, and the added 128 rounds
// to nearest.
uint8_t GreyOf(uint32_t ARGB) {
  const uint32_t B = ARGB & 0xFF, G = (ARGB >> 8) & 0xFF, R = (ARGB >> 16) & 0xFF;
  return static_cast<uint8_t>((R * 77 + G * 150 + B * 29 + 128) >> 8);
}

// A grey byte is copied into all three channels, and 24-bit pixels become opaque. The memcpy reads
// 32-bit pixels without needing the row to be aligned.
uint32_t ReadPixel(const uint8_t* P, TPixelFormat Format) {
  switch (Format) {
    case pf8bit:
      return 0xFF000000u | (uint32_t{P[0]} * 0x010101u);
    case pf24bit:
      return 0xFF000000u | uint32_t{P[0]} | (uint32_t{P[1]} << 8) | (uint32_t{P[2]} << 16);
    case pf32bit:
    default: {
      uint32_t V;
      std::memcpy(&V, P, 4);
      return V;
    }
  }
}

// 8-bit output keeps only the weighted grey, and 24-bit output drops the alpha.
void WritePixel(uint8_t* P, TPixelFormat Format, uint32_t ARGB) {
  switch (Format) {
    case pf8bit:
      P[0] = GreyOf(ARGB);
      break;
    case pf24bit:
      P[0] = static_cast<uint8_t>(ARGB);
      P[1] = static_cast<uint8_t>(ARGB >> 8);
      P[2] = static_cast<uint8_t>(ARGB >> 16);
      break;
    case pf32bit:
    default:
      std::memcpy(P, &ARGB, 4);
      break;
  }
}

// Every byte c of X becomes (c * W + 128) >> 8, two bytes per multiply (W <= 255 keeps each
// product inside its 16-bit lane).
inline uint32_t ScaleBytes(uint32_t X, uint32_t W) {
  // Low covers bytes 0 and 2, and High covers bytes 1 and 3. For a byte of 255 and W = 128: 255 *
  // 128 + 128 = 0x8000, and keeping the upper byte gives 0x80.
  const uint32_t Low = ((((X & 0x00FF00FFu) * W) + 0x00800080u) & 0xFF00FF00u) >> 8;
  const uint32_t High = ((((X >> 8) & 0x00FF00FFu) * W) + 0x00800080u) & 0xFF00FF00u;
  return Low | High;
}

// Straight-alpha source over an opaque destination: per byte (F * a + 128) >> 8 plus
// (B * (255 - a) + 128) >> 8, alpha forced to 255 -- the same weights as the maps' opaque blend,
// whose two terms never carry into the neighbouring byte.
inline uint32_t BlendOver(uint32_t F, uint32_t B) {
  // For a = 128, a source byte of 200 and a destination byte of 100: (200 * 128 + 128) >> 8 = 100
  // and (100 * 127 + 128) >> 8 = 50, which gives 150. The source's own alpha byte is scaled too,
  // but the OR overwrites it.
  const uint32_t A = F >> 24;
  if (A == 0) return B;
  if (A == 255) return F;
  return (ScaleBytes(F, A) + ScaleBytes(B, 255 - A)) | 0xFF000000u;
}

}  // namespace

// The clip becomes the whole surface, or empty for an empty surface. Saved states are dropped, so
// numbers returned by earlier SaveDC calls no longer match anything.
void TCanvas::SetSurface(const TSurface& Surface) {
  FSurface = Surface;
  FOrigin = TPoint{};
  FClip = FSurface.IsEmpty() ? TRect{} : TRect{0, 0, FSurface.Width, FSurface.Height};
  FSaved.clear();
}

// Returns the stack depth, counted from 1, which RestoreDC accepts.
int32_t TCanvas::SaveDC() {
  FSaved.push_back(TState{FOrigin, FClip});
  return static_cast<int32_t>(FSaved.size());
}

// A number of 0 or less restores the latest state. A number n from 1 up to the depth restores
// state n and drops it and every state saved after it; for example, after three saves,
// RestoreDC(2) leaves one state on the stack. A larger number is ignored.
void TCanvas::RestoreDC(int32_t Saved) {
  if (FSaved.empty()) return;
  size_t Index = FSaved.size() - 1;
  if (Saved > 0) {
    if (static_cast<size_t>(Saved) > FSaved.size()) return;
    Index = static_cast<size_t>(Saved) - 1;
  }
  FOrigin = FSaved[Index].Origin;
  FClip = FSaved[Index].Clip;
  FSaved.resize(Index);
}

// This can only narrow the clip, whereas SelectClipRect replaces it and can widen it again up to
// the surface.
void TCanvas::IntersectClipRect(const TRect& R) {
  FClip = IntersectRect(FClip, OffsetRect(R, FOrigin.X, FOrigin.Y));
}

void TCanvas::SelectClipRect(const TRect& R) {
  const TRect Whole = FSurface.IsEmpty() ? TRect{} : TRect{0, 0, FSurface.Width, FSurface.Height};
  FClip = IntersectRect(Whole, OffsetRect(R, FOrigin.X, FOrigin.Y));
}

void TCanvas::FillRect(const TRect& R, TColor Color) {
  if (Color == clNone) return;
  FillRectARGB(R, RGBToARGB(ColorToRGB(Color)));
}

// The colour is stored as given, alpha included, with no blending.
void TCanvas::FillRectARGB(const TRect& R, uint32_t ARGB) {
  const TRect D = IntersectRect(FClip, OffsetRect(R, FOrigin.X, FOrigin.Y));
  if (D.IsEmpty()) return;
  const int32_t Bpp = BytesPerPixel(FSurface.Format);
  const size_t RowBytes = static_cast<size_t>(D.Width()) * static_cast<size_t>(Bpp);
  // The first row pixel by pixel, every further row a copy of it.
  uint8_t* First = FSurface.Row(D.Top) + static_cast<intptr_t>(D.Left) * Bpp;
  if (FSurface.Format == pf8bit) {
    std::memset(First, GreyOf(ARGB), RowBytes);
  } else {
    for (uint8_t* P = First; P < First + RowBytes; P += Bpp) WritePixel(P, FSurface.Format, ARGB);
  }
  for (int32_t Y = D.Top + 1; Y < D.Bottom; ++Y)
    std::memcpy(FSurface.Row(Y) + static_cast<intptr_t>(D.Left) * Bpp, First, RowBytes);
}

namespace {

// The destination rectangle (device) and the matching source origin of a copy, clipped to the
// source, the clip rectangle and the surface.
bool ClipCopy(const TRect& Clip, TPoint Origin, int32_t X, int32_t Y, const TSurface& Source,
              const TRect& SourceRect, TRect& Dest, TPoint& SourceOrigin) {
  // For example, a SourceRect from x = -2 to 10 on an 8-wide source with X = 0 and origin 0 gives
  // S from 0 to 8 and Dx = 2: the part cut off the source's left edge moves the destination right.
  // If the clip then starts at 4, Dest starts at 4 and the source x at 0 + (4 - 2) = 2.
  if (Source.IsEmpty()) return false;
  const TRect S = IntersectRect(SourceRect, TRect{0, 0, Source.Width, Source.Height});
  if (S.IsEmpty()) return false;
  // Where the clipped source rectangle lands (device coordinates).
  const int32_t Dx = X + Origin.X + (S.Left - SourceRect.Left);
  const int32_t Dy = Y + Origin.Y + (S.Top - SourceRect.Top);
  Dest = IntersectRect(Clip, Bounds(Dx, Dy, S.Width(), S.Height()));
  if (Dest.IsEmpty()) return false;
  SourceOrigin = TPoint{S.Left + (Dest.Left - Dx), S.Top + (Dest.Top - Dy)};
  return true;
}

}  // namespace

// Matching formats copy whole rows with memmove, which allows overlapping rows when the source is
// this canvas's own surface. Other formats convert each pixel through ARGB.
void TCanvas::CopyRect(int32_t X, int32_t Y, const TSurface& Source, const TRect& SourceRect) {
  TRect D;
  TPoint S;
  if (!ClipCopy(FClip, FOrigin, X, Y, Source, SourceRect, D, S)) return;
  const int32_t SBpp = BytesPerPixel(Source.Format), DBpp = BytesPerPixel(FSurface.Format);
  for (int32_t Row = 0; Row < D.Height(); ++Row) {
    const uint8_t* Src = Source.Row(S.Y + Row) + static_cast<intptr_t>(S.X) * SBpp;
    uint8_t* Dst = FSurface.Row(D.Top + Row) + static_cast<intptr_t>(D.Left) * DBpp;
    if (Source.Format == FSurface.Format) {
      std::memmove(Dst, Src, static_cast<size_t>(D.Width()) * static_cast<size_t>(DBpp));
      continue;
    }
    for (int32_t i = 0; i < D.Width(); ++i, Src += SBpp, Dst += DBpp)
      WritePixel(Dst, FSurface.Format, ReadPixel(Src, Source.Format));
  }
}

// Only 32-bit sources carry alpha, so any other source is copied. The destination is treated as
// opaque: the result's alpha is 255, and fully transparent source pixels leave it untouched.
void TCanvas::BlendRect(int32_t X, int32_t Y, const TSurface& Source, const TRect& SourceRect) {
  if (Source.Format != pf32bit) {
    CopyRect(X, Y, Source, SourceRect);
    return;
  }
  TRect D;
  TPoint S;
  if (!ClipCopy(FClip, FOrigin, X, Y, Source, SourceRect, D, S)) return;
  const int32_t DBpp = BytesPerPixel(FSurface.Format);
  for (int32_t Row = 0; Row < D.Height(); ++Row) {
    const uint8_t* Src = Source.Row(S.Y + Row) + static_cast<intptr_t>(S.X) * 4;
    uint8_t* Dst = FSurface.Row(D.Top + Row) + static_cast<intptr_t>(D.Left) * DBpp;
    if (FSurface.Format == pf32bit) {
      for (int32_t i = 0; i < D.Width(); ++i, Src += 4, Dst += 4) {
        uint32_t F, B;
        std::memcpy(&F, Src, 4);
        if ((F >> 24) == 0) continue;
        std::memcpy(&B, Dst, 4);
        B = BlendOver(F, B);
        std::memcpy(Dst, &B, 4);
      }
      continue;
    }
    for (int32_t i = 0; i < D.Width(); ++i, Src += 4, Dst += DBpp) {
      const uint32_t F = ReadPixel(Src, pf32bit);
      const uint32_t A = F >> 24;
      if (A == 0) continue;
      WritePixel(Dst, FSurface.Format, A == 255 ? F : BlendOver(F, ReadPixel(Dst, FSurface.Format)));
    }
  }
}

// The source canvas's origin and clip are ignored: SourceX and SourceY address its surface
// directly. X and Y are logical coordinates of this canvas.
void TCanvas::BitBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TCanvas& Source,
                     int32_t SourceX, int32_t SourceY) {
  CopyRect(X, Y, Source.FSurface, Bounds(SourceX, SourceY, Width, Height));
}

// Reads are bounded by the surface, not by the clip, and answer 0 outside it.
uint32_t TCanvas::Pixel(int32_t X, int32_t Y) const {
  const TPoint D{X + FOrigin.X, Y + FOrigin.Y};
  if (FSurface.IsEmpty() || !TRect{0, 0, FSurface.Width, FSurface.Height}.Contains(D)) return 0;
  return ReadPixel(FSurface.Row(D.Y) + static_cast<intptr_t>(D.X) * BytesPerPixel(FSurface.Format),
                   FSurface.Format);
}

// The clip never extends past the surface, so the clip test alone keeps the write inside the
// buffer.
void TCanvas::SetPixel(int32_t X, int32_t Y, uint32_t ARGB) {
  const TPoint D{X + FOrigin.X, Y + FOrigin.Y};
  if (!FClip.Contains(D)) return;
  WritePixel(FSurface.Row(D.Y) + static_cast<intptr_t>(D.X) * BytesPerPixel(FSurface.Format),
             FSurface.Format, ARGB);
}

// ---- TBitmap ---------------------------------------------------------------------------------

TBitmap::TBitmap(int32_t Width, int32_t Height, TPixelFormat Format) : FFormat(Format) {
  SetSize(Width, Height);
}

// Negative sizes throw. When the size is unchanged and the buffer is either already allocated or
// not needed (Empty()), nothing is reallocated and the pixels are kept.
void TBitmap::SetSize(int32_t Width, int32_t Height) {
  if (Width < 0) throw EArgumentError("Width may not be negative!");
  if (Height < 0) throw EArgumentError("Height may not be negative!");
  if (Width == FWidth && Height == FHeight && (!FBits.empty() || Empty())) return;
  FWidth = Width;
  FHeight = Height;
  Reallocate();
}

// A new format reallocates and zeroes the pixels; the old pixels are not converted.
void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == FFormat) return;
  FFormat = Value;
  Reallocate();
}

// The new buffer is zero-filled, and the canvas is rebound to it, which resets its origin, clip
// and saved states.
void TBitmap::Reallocate() {
  FBits.assign(Empty() ? 0 : static_cast<size_t>(Stride()) * static_cast<size_t>(FHeight), 0);
  FCanvas.SetSurface(Surface());
}

uint8_t* TBitmap::ScanLine(int32_t Y) {
  KVX_ASSERT(Y >= 0 && Y < FHeight, "KVX_Canvas");
  return FBits.data() + static_cast<size_t>(Y) * static_cast<size_t>(Stride());
}

const uint8_t* TBitmap::ScanLine(int32_t Y) const { return const_cast<TBitmap*>(this)->ScanLine(Y); }

// An empty bitmap hands out a null data pointer with its size and stride. The const_cast lets a
// canvas write through the surface of a bitmap reached as const.
TSurface TBitmap::Surface() const {
  if (Empty()) return TSurface{nullptr, FWidth, FHeight, Stride(), FFormat};
  return TSurface{const_cast<uint8_t*>(FBits.data()), FWidth, FHeight, Stride(), FFormat};
}

// Assigning a bitmap to itself does nothing. Copying FBits can move the buffer, so the canvas is
// rebound after the copy.
void TBitmap::Assign(const TPersistent& Source) {
  const auto* B = dynamic_cast<const TBitmap*>(&Source);
  if (B == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (B == this) return;
  FWidth = B->FWidth;
  FHeight = B->FHeight;
  FFormat = B->FFormat;
  FBits = B->FBits;
  FCanvas.SetSurface(Surface());
}

}  // namespace kvx
