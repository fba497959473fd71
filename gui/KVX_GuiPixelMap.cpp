/*
 * Implements the pixel maps declared in the header: reading and blending single pixels, whole-map
 * fills, map-on-map and byte-map drawing, lines and rectangles, copying and comparing, and reading
 * and writing 32-bit BMP streams. Every placed operation first clips its area with ClipPlacement
 * or plain min/max clamps and then works row by row through ScanLine, so indexes stay inside Width
 * x Height. TGuiPixelMapMemory keeps FDataPointer, FDataSize, FWidth and FHeight consistent with
 * either its own vector or a shared pixel block. When the size changes, the buffer is reallocated
 * before any resize notice goes out.
 */
#include "gui/KVX_GuiPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "gui/KVX_GuiByteMap.h"
#include "gui/KVX_GuiFileFormats.h"
#include "platform/KVX_Controls.h"

namespace kvx {

namespace {

// Unit name handed to every KVX_ASSERT in this file.
const char* const CUnit = "KVX_GuiPixelMap";

// The part of this map covered by a source of SourceWidth x SourceHeight placed at (X, Y),
// further limited to columns below RightLimit and rows below BottomLimit.
struct TClipArea {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  // Also true when the placement starts past the map's right or bottom edge, because Left or Top
  // then exceeds the clamped Right or Bottom.
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
};

// Sums are done in 64 bits, so X + SourceWidth cannot overflow, even with the INT64_MAX default
// limits. Example: Width 100, X = -30, SourceWidth 50 gives Left 0 and Right 20; callers then read
// source columns from Area.Left - X = 30. Left and Top are not clamped to the map, so a placement
// starting at or beyond Width yields Left >= Right.
TClipArea ClipPlacement(int32_t Width, int32_t Height, int64_t X, int64_t Y, int64_t SourceWidth,
                        int64_t SourceHeight, int64_t RightLimit = INT64_MAX,
                        int64_t BottomLimit = INT64_MAX) {
  TClipArea Area;
  Area.Left = static_cast<int32_t>(std::max<int64_t>(X, 0));
  Area.Top = static_cast<int32_t>(std::max<int64_t>(Y, 0));
  Area.Right = static_cast<int32_t>(
      std::clamp<int64_t>(std::min({int64_t{Width}, X + SourceWidth, RightLimit}), 0, Width));
  Area.Bottom = static_cast<int32_t>(
      std::clamp<int64_t>(std::min({int64_t{Height}, Y + SourceHeight, BottomLimit}), 0, Height));
  return Area;
}

}  // namespace

// ---- TGuiCustomPixelMap ------------------------------------------------------------------------

TGuiCustomPixelMap::TGuiCustomPixelMap() {
  // 40 is the byte size of the BMP info header, and BI_RGB means uncompressed. Width and height
  // are filled in by WidthUpdated and HeightUpdated.
  FBitmapInfo.bmiHeader.biSize = 40;
  FBitmapInfo.bmiHeader.biPlanes = 1;
  FBitmapInfo.bmiHeader.biBitCount = 32;
  FBitmapInfo.bmiHeader.biCompression = BI_RGB;
}

TPixel32 TGuiCustomPixelMap::Pixel(int32_t X, int32_t Y) const {
  return *PixelPointer(X, Y);
}

void TGuiCustomPixelMap::SetPixel(int32_t X, int32_t Y, TPixel32 Value) {
  // Reads and writes the pixel through PixelPointer, so out-of-map coordinates fail the same
  // assertion.
  OpaqueBlendInPlace(Value, *PixelPointer(X, Y));
}

PPixel32 TGuiCustomPixelMap::PixelPointer(int32_t X, int32_t Y) {
  KVX_ASSERT(Y >= 0 && Y < FHeight && X >= 0 && X < FWidth, CUnit);
  // The offset is computed in size_t, so Y * Width cannot overflow int32 on large maps.
  return FDataPointer + (static_cast<size_t>(Y) * FWidth + X);
}

const TPixel32* TGuiCustomPixelMap::PixelPointer(int32_t X, int32_t Y) const {
  // The const overloads reuse the mutable ones through const_cast. They only compute an address
  // and write nothing.
  return const_cast<TGuiCustomPixelMap*>(this)->PixelPointer(X, Y);
}

PPixel32Array TGuiCustomPixelMap::ScanLine(int32_t Y) {
  KVX_ASSERT(Y >= 0 && Y < FHeight, CUnit);
  return FDataPointer + static_cast<size_t>(Y) * FWidth;
}

const TPixel32* TGuiCustomPixelMap::ScanLine(int32_t Y) const {
  return const_cast<TGuiCustomPixelMap*>(this)->ScanLine(Y);
}

void TGuiCustomPixelMap::Clear() {
  // FDataSize / 4 is the pixel count. An empty map has a null pointer and is skipped.
  if (FDataPointer) std::fill_n(FDataPointer, static_cast<size_t>(FDataSize) / 4, TPixel32{});
}

void TGuiCustomPixelMap::Clear(TPixel32 Color) {
  if (!FDataPointer) return;
  std::fill_n(FDataPointer, static_cast<size_t>(FDataSize) / 4, Color);
}

void TGuiCustomPixelMap::Clear(TColor Color) { Clear(ColorToPixel32(Color)); }

void TGuiCustomPixelMap::MakeOpaque() { ResetAlpha(0xFF); }

void TGuiCustomPixelMap::ResetAlpha(uint8_t Value) {
  if (!FDataPointer) return;
  const size_t Count = static_cast<size_t>(FDataSize) / 4;
  // Only the alpha byte of each pixel is written; B, G and R stay.
  for (size_t i = 0; i < Count; ++i) FDataPointer[i].A = Value;
}

void TGuiCustomPixelMap::Draw(const TGuiCustomPixelMap& Source, int32_t X, int32_t Y) {
  // The source is positioned by X and Y. Row - Y is the matching source row and Area.Left - X the
  // first source column. Example: Y = -5 starts the destination at row 0 with source row 5.
  const TClipArea Area = ClipPlacement(FWidth, FHeight, X, Y, Source.FWidth, Source.FHeight);
  if (Area.IsEmpty()) return;
  const int32_t Count = Area.Right - Area.Left;
  for (int32_t Row = Area.Top; Row < Area.Bottom; ++Row)
    OpaqueBlendRow(Source.ScanLine(Row - Y) + (Area.Left - X), ScanLine(Row) + Area.Left, Count);
}

void TGuiCustomPixelMap::Draw(const TGuiCustomPixelMap& Source, int32_t X, int32_t Y,
                              uint8_t Alpha) {
  const TClipArea Area = ClipPlacement(FWidth, FHeight, X, Y, Source.FWidth, Source.FHeight);
  if (Area.IsEmpty()) return;
  const int32_t Count = Area.Right - Area.Left;
  for (int32_t Row = Area.Top; Row < Area.Bottom; ++Row)
    WeightedMixRow(Source.ScanLine(Row - Y) + (Area.Left - X), ScanLine(Row) + Area.Left, Count,
                   Alpha);
}

// The position is always (0, 0).
void TGuiCustomPixelMap::Draw(const TGuiCustomPixelMap& Source, uint8_t Alpha) {
  Draw(Source, 0, 0, Alpha);
}

// Both DrawTransparent overloads are the same operation as the positioned OpaqueBlendRow Draw.
void TGuiCustomPixelMap::DrawTransparent(const TGuiCustomPixelMap& Source) { Draw(Source, 0, 0); }

void TGuiCustomPixelMap::DrawTransparent(const TGuiCustomPixelMap& Source, int32_t X, int32_t Y) {
  Draw(Source, X, Y);
}

void TGuiCustomPixelMap::DrawByteMap(const TGuiCustomByteMap& ByteMap, TPixel32 Color) {
  DrawByteMap(ByteMap, Color, 0, 0);
}

void TGuiCustomPixelMap::DrawByteMap(const TGuiCustomByteMap& ByteMap, TPixel32 Color, int32_t X,
                                     int32_t Y) {
  // INT32_MAX as right and bottom leaves the map edges as the only limit. ClipPlacement's 64-bit
  // sums keep this from overflowing.
  DrawByteMap(ByteMap, Color, TRect{X, Y, INT32_MAX, INT32_MAX});
}

void TGuiCustomPixelMap::DrawByteMap(const TGuiCustomByteMap& ByteMap, TPixel32 Color,
                                     const TRect& Rect) {
  // The byte map gives the placed size. Rect.Right and Rect.Bottom only cut it further.
  const TClipArea Area = ClipPlacement(FWidth, FHeight, Rect.Left, Rect.Top, ByteMap.Width(),
                                       ByteMap.Height(), Rect.Right, Rect.Bottom);
  if (Area.IsEmpty()) return;
  // Coverage keeps Color's B, G and R; only its alpha is recomputed per byte. Example: v = 128
  // with Color.A = 255 gives (128 * 255) >> 8 = 127.
  TPixel32 Coverage = Color;
  for (int32_t Row = Area.Top; Row < Area.Bottom; ++Row) {
    const uint8_t* Values = ByteMap.ScanLine(Row - Rect.Top) + (Area.Left - Rect.Left);
    PPixel32 Destination = ScanLine(Row) + Area.Left;
    for (int32_t i = 0; i < Area.Right - Area.Left; ++i) {
      // A plain shift: an opaque colour at full coverage merges with alpha 254.
      Coverage.A = static_cast<uint8_t>((Values[i] * Color.A) >> 8);
      AlphaMergeInPlace(Coverage, Destination[i]);
    }
  }
}

void TGuiCustomPixelMap::FillRect(const TRect& Rect, TPixel32 Color) {
  FillRect(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, Color);
}

void TGuiCustomPixelMap::FillRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                  TPixel32 Color) {
  // Right and Bottom are exclusive. A rectangle that is inverted or entirely outside the map ends
  // at the early return; inverted rectangles are not swapped here.
  Left = std::max(Left, 0);
  Top = std::max(Top, 0);
  Right = std::min(Right, FWidth);
  Bottom = std::min(Bottom, FHeight);
  if (Right <= Left || Bottom <= Top) return;
  for (int32_t Row = Top; Row < Bottom; ++Row) {
    PPixel32 Destination = ScanLine(Row) + Left;
    // A colour with any transparency is blended. A fully opaque one is written with fill_n.
    if (Color.A < 0xFF)
      OpaqueBlendFill(Color, Destination, Right - Left);
    else
      std::fill_n(Destination, Right - Left, Color);
  }
}

void TGuiCustomPixelMap::FrameRect(const TRect& Rect, TPixel32 Color) {
  // The two horizontal lines cover the full width, including the corners. The vertical lines run
  // from Top + 1 to Bottom - 2, so no corner pixel is blended twice. Example: Rect (0, 0, 4, 3)
  // draws rows 0 and 2 across, and row 1 only at columns 0 and 3.
  HorizontalLine(Rect.Left, Rect.Right, Rect.Top, Color);
  HorizontalLine(Rect.Left, Rect.Right, Rect.Bottom - 1, Color);
  VerticalLine(Rect.Left, Rect.Top + 1, Rect.Bottom - 1, Color);
  VerticalLine(Rect.Right - 1, Rect.Top + 1, Rect.Bottom - 1, Color);
}

void TGuiCustomPixelMap::HorizontalLine(int32_t FromX, int32_t ToX, int32_t Y, TPixel32 Color) {
  // After the swap, the larger coordinate is the excluded end, whichever argument it came from.
  if (ToX < FromX) std::swap(FromX, ToX);
  if (Y < 0 || Y >= FHeight) return;
  FromX = std::max(FromX, 0);
  ToX = std::min(ToX, FWidth);
  if (ToX <= FromX) return;
  OpaqueBlendFill(Color, ScanLine(Y) + FromX, ToX - FromX);
}

void TGuiCustomPixelMap::HorizontalLine(int32_t FromX, int32_t ToX, int32_t Y, TPixel32 FromColor,
                                        TPixel32 ToColor) {
  if (ToX < FromX) std::swap(FromX, ToX);
  if (ToX == FromX || Y < 0 || Y >= FHeight) return;
  // The weight runs from 0 at FromX in steps accumulated as 32-bit floats.
  const float Step = 1.0f / static_cast<float>(int64_t{ToX} - FromX);
  float T = 0.0f;
  PPixel32 Row = ScanLine(Y);
  for (int64_t X = FromX; X < ToX; ++X) {
    // Columns left of the map still advance T, so the gradient stays anchored at FromX. The loop
    // stops at the first column past the right edge.
    if (X >= 0 && X < FWidth) {
      const float Weight = std::nearbyint(T * 255.0f);
      // The clamp guards against float drift pushing T * 255 past 255.
      const uint32_t W = static_cast<uint32_t>(std::clamp(Weight, 0.0f, 255.0f));
      OpaqueBlendInPlace(WeightedMix(ToColor, FromColor, W), Row[X]);
    } else if (X >= FWidth) {
      break;
    }
    T += Step;
  }
}

void TGuiCustomPixelMap::VerticalLine(int32_t X, int32_t FromY, int32_t ToY, TPixel32 Color) {
  if (ToY < FromY) std::swap(FromY, ToY);
  if (X < 0 || X >= FWidth) return;
  FromY = std::max(FromY, 0);
  ToY = std::min(ToY, FHeight);
  // Indexes the buffer directly after the column and row checks, skipping ScanLine's per-call
  // assertion. An empty clamped range skips the loop.
  for (int32_t Y = FromY; Y < ToY; ++Y) OpaqueBlendInPlace(Color, FDataPointer[static_cast<size_t>(Y) * FWidth + X]);
}

void TGuiCustomPixelMap::Line(int32_t FromX, int32_t FromY, int32_t ToX, int32_t ToY,
                              TPixel32 Color) {
  // A horizontal or vertical line goes to the line routines, which exclude the larger coordinate
  // rather than the end point.
  if (FromY == ToY) return HorizontalLine(FromX, ToX, FromY, Color);
  if (FromX == ToX) return VerticalLine(FromX, FromY, ToY, Color);

  StepLine(FromX, FromY, ToX, ToY, [this, Color](int64_t X, int64_t Y) {
    // StepLine may produce points off the map; each one is clipped here in 64 bits.
    if (X >= 0 && X < FWidth && Y >= 0 && Y < FHeight)
      OpaqueBlendInPlace(Color, FDataPointer[static_cast<size_t>(Y) * FWidth + X]);
  });
}

void TGuiCustomPixelMap::Assign(const TPersistent& Source) {
  if (auto* Map = dynamic_cast<const TGuiCustomPixelMap*>(&Source)) {
    // Self-assignment returns at once. Without this check, SetSize and memcpy would run over the
    // map's own buffer.
    if (Map == this) return;
    // SetSize comes first so the buffer matches the source's size before memcpy copies FDataSize
    // bytes.
    SetSize(Map->FWidth, Map->FHeight);
    FBitmapInfo = Map->FBitmapInfo;
    KVX_ASSERT(FDataSize == Map->FDataSize, CUnit);
    if (FDataSize > 0) std::memcpy(FDataPointer, Map->FDataPointer, static_cast<size_t>(FDataSize));
    FOnChange = Map->FOnChange;
    FOnResize = Map->FOnResize;
    return;
  }
  TGuiCustomMap::Assign(Source);
}

void TGuiCustomPixelMap::AssignTo(TPersistent& Dest) const {
  if (auto* Map = dynamic_cast<TGuiCustomPixelMap*>(&Dest)) {
    // Goes through the destination's Assign, so its override runs. TGuiPixelMapMemory's override,
    // for example, stops sharing first.
    Map->Assign(*this);
    return;
  }
  TGuiCustomMap::AssignTo(Dest);
}

bool TGuiCustomPixelMap::Equals(const TPersistent& Obj) const {
  if (auto* Map = dynamic_cast<const TGuiCustomPixelMap*>(&Obj)) {
    if (Map == this) return true;
    // Size and byte count must match first. Two empty maps are equal without comparing null
    // pointers.
    if (Map->FWidth != FWidth || Map->FHeight != FHeight) return false;
    if (Map->FDataSize != FDataSize) return false;
    return FDataSize == 0 ||
           std::memcmp(Map->FDataPointer, FDataPointer, static_cast<size_t>(FDataSize)) == 0;
  }
  return TGuiCustomMap::Equals(Obj);
}

void TGuiCustomPixelMap::SaveToStream(TStream& Stream) {
  // Pixels start right after the file header and the 44-byte info block. The file size is that
  // offset plus the pixel bytes.
  constexpr uint32_t OffBits = CBitmapFileHeaderSize + sizeof(TBitmapInfo32);
  WriteBitmapFileHeader(Stream, OffBits + static_cast<uint32_t>(FDataSize), OffBits);
  uint8_t Info[sizeof(TBitmapInfo32)] = {};
  // Because HeightUpdated stores biHeight as -Height, the written file is top-down.
  FBitmapInfo.bmiHeader.WriteTo(Info);
  // The unused colour entry fills bytes 40..43 of the info block, little-endian.
  PutUInt32LE(Info + 40, FBitmapInfo.bmiColors[0]);
  Stream.WriteBuffer(Info, sizeof(Info));
  if (FDataSize > 0) Stream.WriteBuffer(FDataPointer, FDataSize);
}

void TGuiCustomPixelMap::LoadFromStream(TStream& Stream) {
  // A registered format recognised from the stream takes priority. Its decoder copies the result
  // into this map through AssignTo.
  if (TGuiFileFormatClassRef Format = FindFileFormatByStream(Stream)) {
    std::unique_ptr<TGuiCustomFileFormat> Instance = Format->Create();
    Instance->LoadFromStream(Stream);
    Instance->AssignTo(*this);
    return;
  }

  const TBitmapFileHeaders Headers = ReadBitmapHeaders(Stream);
  const TBitmapInfoHeader& Info = Headers.Info;
  if (Info.biBitCount != 32) throw Exception("Unsupported bitmap format!");
  if (Info.biCompression == BI_BITFIELDS) {
    // Only the masks of the plain B, G, R, A byte order.
    uint8_t Masks[12];
    // The three bit-field masks follow the 40-byte info header directly.
    Stream.SetPosition(Headers.Start + CBitmapFileHeaderSize + 40);
    if (Stream.Read(Masks, 12) != 12 || GetUInt32LE(Masks) != 0x00FF0000 ||
        GetUInt32LE(Masks + 4) != 0x0000FF00 || GetUInt32LE(Masks + 8) != 0x000000FF)
      throw Exception("Unsupported bitmap format!");
  } else if (Info.biCompression != BI_RGB) {
    throw Exception("Unsupported bitmap format!");
  }

  const int32_t NewWidth = Info.biWidth;
  // A negative height means the rows are stored top-down. The map's height is its absolute value.
  const int32_t NewHeight = Info.biHeight < 0 ? -Info.biHeight : Info.biHeight;
  CheckSize(NewWidth, NewHeight);
  // The byte count is computed in 64 bits. The check below compares it with the stream length left
  // after the header start, so a truncated file raises EStreamError before any read.
  const int64_t Bytes = int64_t{NewWidth} * NewHeight * 4;
  if (Headers.OffBits + Bytes > Stream.Size() - Headers.Start)
    throw EStreamError("Bitmap data too short!");

  // Pixels are read into a temporary first. The map is resized only after the read completes, so a
  // read that throws leaves the map as it was.
  std::vector<TPixel32> Pixels(static_cast<size_t>(NewWidth) * NewHeight);
  Stream.SetPosition(Headers.Start + Headers.OffBits);
  if (Bytes > 0) Stream.ReadBuffer(Pixels.data(), Bytes);

  SetSize(NewWidth, NewHeight);
  KVX_ASSERT(FDataSize == Bytes, CUnit);
  for (int32_t Row = 0; Row < NewHeight; ++Row) {
    // A positive height stores the rows bottom-up.
    const int32_t SourceRow = Info.biHeight < 0 ? Row : NewHeight - 1 - Row;
    // Example: with biHeight 3, map row 0 takes file row 2.
    std::copy_n(Pixels.data() + static_cast<size_t>(SourceRow) * NewWidth, NewWidth, ScanLine(Row));
  }
  // One change notice is sent after all rows are in place.
  NotifyChange();
}

void TGuiCustomPixelMap::HeightUpdated(bool UpdateBuffer) {
  // With UpdateBuffer false, only the info block follows the size and nobody is told.
  FBitmapInfo.bmiHeader.biHeight = -FHeight;
  if (UpdateBuffer) NotifyResize();
}

void TGuiCustomPixelMap::WidthUpdated(bool UpdateBuffer) {
  FBitmapInfo.bmiHeader.biWidth = FWidth;
  if (UpdateBuffer) NotifyResize();
}

// ---- TGuiPixelMapMemory ------------------------------------------------------------------------

void TGuiPixelMapMemory::ReallocateBuffer() {
  // The size is computed in 64 bits before the range assertion. FDataSize itself is int32.
  const int64_t NewSize = int64_t{FWidth} * FHeight * 4;
  KVX_ASSERT(NewSize >= 0 && NewSize <= CMaxMapDataSize, CUnit);
  // An unchanged byte size keeps the pixels. Example: 10 x 20 to 20 x 10 keeps the same 800 bytes.
  // A sharing map always gets its own buffer, so that writes never land in the shared pixels.
  if (NewSize == FDataSize && !FSharing) return;
  try {
    // The new vector is value-initialised, so new pixels start at zero. It is allocated before
    // anything is changed, so a failed allocation reaches the catch with the old buffer still in
    // place.
    std::vector<TPixel32> Buffer(static_cast<size_t>(NewSize / 4));
    FBuffer.swap(Buffer);
    FShareOwner.reset();
    FSharing = false;
  } catch (...) {
    FShareOwner.reset();
    FSharing = false;
    // Without memory the map becomes empty rather than larger than its buffer.
    FBuffer = {};
    FDataPointer = nullptr;
    FDataSize = 0;
    FWidth = FHeight = 0;
    TGuiCustomPixelMap::HeightUpdated(false);
    TGuiCustomPixelMap::WidthUpdated(false);
    throw;
  }
  FDataSize = static_cast<int32_t>(NewSize);
  // An empty map keeps a null data pointer rather than the address of an empty vector.
  FDataPointer = FBuffer.empty() ? nullptr : FBuffer.data();
}

// The buffer follows the size before anyone is told, so that OnResize and OnChange handlers
// always find a buffer that matches Width and Height.
void TGuiPixelMapMemory::HeightUpdated(bool UpdateBuffer) {
  TGuiCustomPixelMap::HeightUpdated(false);
  ReallocateBuffer();
  if (UpdateBuffer) NotifyResize();
}

void TGuiPixelMapMemory::WidthUpdated(bool UpdateBuffer) {
  TGuiCustomPixelMap::WidthUpdated(false);
  ReallocateBuffer();
  if (UpdateBuffer) NotifyResize();
}

void TGuiPixelMapMemory::Resize(int32_t Width, int32_t Height) {
  // An unchanged size returns before anything is copied, keeping the buffer and any share.
  CheckSize(Width, Height);
  if (Width == FWidth && Height == FHeight) return;
  // The part outside the old content starts transparent black.
  std::vector<TPixel32> Buffer(static_cast<size_t>(Width) * Height);
  // Only the overlapping top-left part is copied. Example: 4 x 3 to 2 x 5 copies 2 columns of rows
  // 0..2, and rows 3 and 4 stay zero. The base updates run with false, so Resize sends no resize
  // notice itself.
  const int32_t CopyWidth = std::min(Width, FWidth);
  const int32_t CopyHeight = std::min(Height, FHeight);
  for (int32_t Row = 0; Row < CopyHeight; ++Row)
    std::copy_n(FDataPointer + static_cast<size_t>(Row) * FWidth, CopyWidth,
                Buffer.data() + static_cast<size_t>(Row) * Width);
  FBuffer.swap(Buffer);
  FShareOwner.reset();
  FSharing = false;
  FWidth = Width;
  FHeight = Height;
  FDataSize = Width * Height * 4;
  FDataPointer = FBuffer.empty() ? nullptr : FBuffer.data();
  TGuiCustomPixelMap::HeightUpdated(false);
  TGuiCustomPixelMap::WidthUpdated(false);
}

void TGuiPixelMapMemory::Turn(bool CounterClockwise) {
  const int32_t OldWidth = FWidth;
  const int32_t OldHeight = FHeight;
  std::vector<TPixel32> Buffer(static_cast<size_t>(OldWidth) * OldHeight);
  // New rows are OldHeight wide.
  for (int32_t Y = 0; Y < OldHeight; ++Y)
    for (int32_t X = 0; X < OldWidth; ++X) {
      const TPixel32 Value = FDataPointer[static_cast<size_t>(Y) * OldWidth + X];
      // Example, clockwise on a 3 x 2 map: old (0, 0) goes to new (1, 0), the top-right of the 2 x
      // 3 result. Counter-clockwise it goes to new (0, 2), the bottom-left.
      const size_t NewX = CounterClockwise ? Y : OldHeight - 1 - Y;
      const size_t NewY = CounterClockwise ? OldWidth - 1 - X : X;
      Buffer[NewY * OldHeight + NewX] = Value;
    }
  FBuffer.swap(Buffer);
  FShareOwner.reset();
  FSharing = false;
  FDataPointer = FBuffer.empty() ? nullptr : FBuffer.data();
  FWidth = OldHeight;
  FHeight = OldWidth;
  TGuiCustomPixelMap::HeightUpdated(false);
  TGuiCustomPixelMap::WidthUpdated(false);
}

void TGuiPixelMapMemory::Assign(const TPersistent& Source) {
  // Copying into shared pixels of the same size would overwrite someone else's picture.
  if (FSharing && &Source != this && dynamic_cast<const TGuiCustomPixelMap*>(&Source) != nullptr) StopSharing();
  TGuiCustomPixelMap::Assign(Source);
}

void TGuiPixelMapMemory::ShareBuffer(std::shared_ptr<const void> Owner, const TPixel32* Pixels, int32_t Width,
                                     int32_t Height) {
  CheckSize(Width, Height);
  KVX_ASSERT(Pixels != nullptr || int64_t{Width} * Height == 0, CUnit);
  // Swapping with an empty vector releases the old buffer's memory, not just its contents.
  std::vector<TPixel32>().swap(FBuffer);
  // Assigning the new owner drops the previous one, which may free pixels shown before.
  FShareOwner = std::move(Owner);
  FSharing = true;
  FWidth = Width;
  FHeight = Height;
  FDataSize = Width * Height * 4;
  // The map's interface hands out mutable pointers, so the shared pixels are stored without const.
  // An empty size keeps the data pointer null.
  FDataPointer = FDataSize > 0 ? const_cast<TPixel32*>(Pixels) : nullptr;
  TGuiCustomPixelMap::HeightUpdated(false);
  TGuiCustomPixelMap::WidthUpdated(false);
}

void TGuiPixelMapMemory::StopSharing() {
  if (!FSharing) return;
  FShareOwner.reset();
  FSharing = false;
  // The map becomes 0 x 0 without allocating. Callers that need pixels set a size afterwards.
  FDataPointer = nullptr;
  FDataSize = 0;
  FWidth = FHeight = 0;
  TGuiCustomPixelMap::HeightUpdated(false);
  TGuiCustomPixelMap::WidthUpdated(false);
}

// ---- the platform's paint routes ---------------------------------------------------------------

namespace {

TSurface PixelSurface(const TGuiCustomPixelMap& Map) {
  // The stride Width * 4 matches rows without padding.
  return TSurface{reinterpret_cast<uint8_t*>(const_cast<TPixel32*>(Map.DataPointer())), Map.Width(),
                  Map.Height(), Map.Width() * 4, pf32bit};
}

}  // namespace

void TGuiCustomPixelMap::PaintTo(TCanvas& Canvas, int32_t X, int32_t Y) {
  Canvas.CopyRect(X, Y, PixelSurface(*this), ClientRect());
}

void TGuiCustomPixelMap::PaintTo(TCanvas& Canvas, const TRect& Rect, int32_t X, int32_t Y) {
  // Example: a 100 x 50 map with a 30 x 80 Rect copies 30 x 50 pixels starting at (Rect.Left,
  // Rect.Top).
  const int32_t W = std::min(FWidth, Rect.Width());
  const int32_t H = std::min(FHeight, Rect.Height());
  if (W <= 0 || H <= 0) return;
  Canvas.CopyRect(X, Y, PixelSurface(*this), Bounds(Rect.Left, Rect.Top, W, H));
}

void TGuiCustomPixelMap::Draw(const TBitmap& Bitmap, int32_t X, int32_t Y) {
  // An empty bitmap or map returns before a canvas is built over a null buffer.
  if (Bitmap.Height() == 0 || FDataPointer == nullptr) return;
  // The copy goes through a canvas over this map, so a bitmap that does not fit is clipped
  // instead of writing past the buffer.
  TCanvas Target(PixelSurface(*this));
  Target.CopyRect(X, Y, Bitmap.Surface(), TRect{0, 0, Bitmap.Width(), Bitmap.Height()});
}

void TGuiCustomPixelMap::CopyParentImage(const TControl& Control) {
  TWinControl* Parent = Control.Parent();
  if (Parent == nullptr || FWidth == 0 || FHeight == 0) return;
  TBitmap Image(FWidth, FHeight, pf32bit);
  TCanvas& C = Image.Canvas();
  C.SaveDC();
  // The offset puts the control's top-left at (0, 0) of the image. The clip keeps the parent's
  // painting inside its client area.
  C.SetViewportOrg(-Control.Left(), -Control.Top());
  C.IntersectClipRect(Parent->ClientRect());
  // The background is erased before the parent paints, as on screen. RestoreDC then drops the
  // offset and clip before the siblings are painted.
  Parent->EraseBackground(C);
  Parent->PaintWindow(C);
  C.RestoreDC();
  // The windowless siblings below the control, bottom first.
  const TRect Own = Control.BoundsRect();
  for (int32_t i = 0; i < Parent->ControlCount(); ++i) {
    TControl* Child = Parent->Control(i);
    // Children before the control in the parent's list lie below it. The loop stops at the
    // control, so siblings above it are never painted in.
    if (Child == &Control) break;
    if (Child->IsWindowed() || !Child->Visible() || !Intersects(Child->BoundsRect(), Own)) continue;
    C.SaveDC();
    // Each sibling paints in its own coordinates, shifted by its offset from the control and
    // clipped to its own size.
    C.SetViewportOrg(Child->Left() - Control.Left(), Child->Top() - Control.Top());
    C.IntersectClipRect(TRect{0, 0, Child->Width(), Child->Height()});
    Child->PaintControl(C);
    C.RestoreDC();
  }
  // The finished image is copied into this map at (0, 0).
  Draw(Image);
}

}  // namespace kvx
