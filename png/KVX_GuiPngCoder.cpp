/*
 * Turns PNG image data, read as rows that each start with a filter-type byte, into 32-bit BGRA
 * scanlines, and turns such scanlines back into filtered rows. CreatePngDecoder picks a decoder
 * class from colour type, bit depth and interlace method. The coder base builds a mapping table
 * from gamma and palette. DecodeToScanline then reads each row, reverses its filter against the
 * row above, and hands it to TransferRow and TransferPixels, which write into rows that a callback
 * supplies. CreatePngEncoder likewise picks an encoder whose PackRow packs each scanline;
 * EncodeFromScanline then filters and writes the rows. PngImageDataSize gives the byte count a
 * decoder will read.
 */
#include "png/KVX_GuiPngCoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdlib>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Set only when the build targets SSE2 (every x64 build has it); it turns on the pixel-at-a-time
// path in ReverseFilter.
#define KVX_PNG_SSE2 1
#endif

namespace kvx {

namespace {

// 1/255: turns a byte 0..255 into 0..1 before the gamma power, and multiplying by 255 turns it
// back.
constexpr double COneBy255 = 0.00392156862745098;

// The seven Adam7 passes of the PNG standard. Pass P takes rows CAdam7StartRow[P], then every
// CAdam7RowStep[P] rows, and columns likewise. So pass 0 holds every eighth pixel of every eighth
// row from (0, 0), and pass 6 holds every pixel of the odd rows.
constexpr int CAdam7StartRow[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int CAdam7StartColumn[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int CAdam7RowStep[7] = {8, 8, 8, 4, 4, 2, 2};
constexpr int CAdam7ColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};

// The number of columns start, start+step, ... that lie below Width. Width 10, pass 1 (start 4,
// step 8): (10+8-4-1)/8 = 1, only column 4; width 3 gives 0 and the pass is empty. Step exceeds
// start in every pass, so the unsigned sum never goes below zero, even for width 0.
uint64_t Adam7PassWidth(uint64_t Width, int Pass) {
  const uint64_t step = CAdam7ColumnStep[Pass], start = CAdam7StartColumn[Pass];
  return (Width + step - start - 1) / step;
}

// Rounds to nearest under the current rounding mode and clamps to 0..255, so a gamma result
// slightly out of range still lands on a valid byte.
uint8_t RoundToByte(double V) {
  const double r = std::nearbyint(V);
  return r <= 0 ? 0 : r >= 255 ? 255 : static_cast<uint8_t>(r);
}

// The product is taken in 64 bits, so two 32-bit sizes cannot wrap before the comparison. The
// decoder and encoder constructors here, and PngImageDataSize, run this before they size anything.
void CheckPixelCount(const TChunkPngImageHeader& Header) {
  if (uint64_t{Header.Width()} * Header.Height() > CPngMaxPixels) throw EPngError("Image too large");
}

#ifdef KVX_PNG_SSE2
// Sub, Average and Paeth of four bytes a pixel (8-bit RGBA, the editor's artwork) a pixel at a
// time: each pixel depends on the one before it, but its four bytes do not depend on each other.
// The results are the bytes the byte-wise filters give. Length is a multiple of 4.
__m128i LoadPixel(const uint8_t* P) {
  // memcpy reads the four bytes whatever the alignment of P.
  int32_t V;
  std::memcpy(&V, P, 4);
  return _mm_cvtsi32_si128(V);
}

void StorePixel(uint8_t* P, __m128i V) {
  const int32_t W = _mm_cvtsi128_si32(V);
  std::memcpy(P, &W, 4);
}

// r is the row being unfiltered in place and p the finished row above; both start after the
// filter-type byte. a carries the last output pixel, so each step waits on the one before, as in
// the byte-wise filters.
void ReverseFilterPixels4(uint8_t Type, uint8_t* r, const uint8_t* p, size_t Length) {
  const __m128i Zero = _mm_setzero_si128();
  __m128i a = Zero;  // the pixel to the left (nothing before the first one)
  switch (Type) {
    case afmSub:
      for (size_t i = 0; i < Length; i += 4) {
        // Each byte lane wraps modulo 256, as the byte-wise Sub does.
        a = _mm_add_epi8(LoadPixel(r + i), a);
        StorePixel(r + i, a);
      }
      break;
    case afmAverage:  // the mean rounded down: the rounded-up mean less the odd bit
      for (size_t i = 0; i < Length; i += 4) {
        const __m128i b = LoadPixel(p + i);
        // Example: a = 3, b = 4. _mm_avg_epu8 gives (3+4+1)>>1 = 4, and (3 xor 4) & 1 = 1, so Mean
        // = 3, which is 7 >> 1.
        const __m128i Mean =
            _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
        a = _mm_add_epi8(LoadPixel(r + i), Mean);
        StorePixel(r + i, a);
      }
      break;
    // The Paeth distances reach -510..510, outside byte range, so a, b and c are widened to 16-bit
    // lanes.
    case afmPaeth: {  // on 16-bit lanes
      __m128i c = Zero;  // the pixel above-left
      for (size_t i = 0; i < Length; i += 4) {
        const __m128i b = _mm_unpacklo_epi8(LoadPixel(p + i), Zero);
        const __m128i BC = _mm_sub_epi16(b, c);
        const __m128i AC = _mm_sub_epi16(a, c);
        const __m128i Sum = _mm_add_epi16(BC, AC);
        // Absolute values as max(x, -x). pa, pb and pc are the same distances PaethPredictor
        // computes, named as there.
        const __m128i pa = _mm_max_epi16(BC, _mm_sub_epi16(Zero, BC));
        const __m128i pb = _mm_max_epi16(AC, _mm_sub_epi16(Zero, AC));
        const __m128i pc = _mm_max_epi16(Sum, _mm_sub_epi16(Zero, Sum));
        // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
        const __m128i NotA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i TakeC = _mm_cmpgt_epi16(pb, pc);
        const __m128i BOrC = _mm_or_si128(_mm_andnot_si128(TakeC, b), _mm_and_si128(TakeC, c));
        const __m128i Predictor = _mm_or_si128(_mm_andnot_si128(NotA, a), _mm_and_si128(NotA, BOrC));
        // Predictor lanes hold 0..255, so packing back to bytes never saturates; the add then
        // wraps like the byte-wise filter.
        const __m128i Out = _mm_add_epi8(LoadPixel(r + i), _mm_packus_epi16(Predictor, Zero));
        StorePixel(r + i, Out);
        // The output becomes the next left pixel, and this pixel's upper neighbour becomes the
        // next upper-left one.
        a = _mm_unpacklo_epi8(Out, Zero);
        c = b;
      }
      break;
    }
    default:
      break;
  }
}
#endif

}  // namespace

// Ties go to a before b and to b before c. Encoder and decoder both call this function, so they
// pick the same predictor for the same bytes.
uint8_t PaethPredictor(uint8_t a, uint8_t b, uint8_t c) {
  const int pa = std::abs(int{b} - int{c});
  const int pb = std::abs(int{a} - int{c});
  const int pc = std::abs(int{a} + int{b} - 2 * int{c});
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// ---- coder base ---------------------------------------------------------------------------------

TCustomPngCoder::TCustomPngCoder(TStream& Stream, TChunkPngImageHeader& Header, TChunkPngGamma* Gamma,
                                 TChunkPngPalette* Palette)
    : FStream(&Stream), FHeader(&Header), FGamma(Gamma), FPalette(Palette) {
  // Built once here, before any row is transferred; Gamma and Palette may be null.
  BuildMappingTable();
}

void TCustomPngCoder::BuildMappingTable() {
  // A zero gamma counts as none, which also keeps the next line from dividing by zero.
  const bool gamma = FGamma && FGamma->Gamma() != 0;
  // Example: a Gamma() of 45455 gives 1/(45455*2.2e-5), about 1.0, so values barely change;
  // without gamma the exponent is exactly 1.
  const double exponent = gamma ? 1.0 / (FGamma->Gamma() * 2.2e-5) : 1.0;
  if (FHeader->HasPalette()) {
    // 256 entries always, so that any index finds an entry; those beyond the palette (or the
    // grey ramp) stay black.
    FMappingTable.assign(256 * 3, 0);
    // Entry i holds palette colour i as R, G, B, each passed through the gamma curve when there is
    // one; TransferPalette reads the entry at index*3.
    if (FPalette) {
      const TRGB24* p = FPalette->PaletteEntriesPointer();
      for (int i = 0; i < FPalette->Count(); ++i) {
        const uint8_t c[3] = {p[i].R, p[i].G, p[i].B};
        for (int k = 0; k < 3; ++k)
          FMappingTable[static_cast<size_t>(i) * 3 + k] =
              gamma ? RoundToByte(std::pow(c[k] * COneBy255, exponent) * 255) : c[k];
      }
    } else {
      // Without a palette chunk, a grey ramp of 2^depth steps fills the table. Depth 2 gives m = 3
      // and the entries 0, 85, 170, 255.
      const int depth = std::clamp<int>(FHeader->BitDepth(), 1, 8);
      const int m = (1 << depth) - 1;
      const float step = 1.0f / static_cast<float>(m);
      for (int d = 0; d <= m; ++d) {
        const double v = static_cast<double>(d) * static_cast<double>(step);
        const uint8_t g = gamma ? RoundToByte(std::pow(v, exponent) * 255) : RoundToByte(v * 255);
        std::memset(&FMappingTable[static_cast<size_t>(d) * 3], g, 3);
      }
    }
  } else {
    // Colour types without a palette map each sample byte through one 256-entry table shared by
    // all channels. Without gamma the table is the identity, which TransferPixels detects for its
    // fast path.
    FMappingTable.resize(256);
    for (int i = 0; i < 256; ++i)
      FMappingTable[i] = gamma ? RoundToByte(std::pow(i * COneBy255, exponent) * 255) : static_cast<uint8_t>(i);
  }
}

// ---- decoders -----------------------------------------------------------------------------------

void TCustomPngDecoder::ReverseFilter(uint8_t Type, uint8_t* Row, const uint8_t* Previous, size_t Length,
                                      size_t Distance) {
  // Row and Previous begin with the filter-type byte; the filters work on the bytes after it.
  uint8_t* r = Row + 1;
  const uint8_t* p = Previous + 1;
  // Bytes before index d have no left neighbour and count it as 0. Clamping d to Length keeps
  // those first loops inside the row whenever Length is smaller than Distance.
  const size_t d = std::min(Distance, Length);
#ifdef KVX_PNG_SSE2
  // Four bytes a pixel, the layout of the editor's artwork, which every editor decodes.
  if (d == 4 && Length % 4 == 0 && (Type == afmSub || Type == afmAverage || Type == afmPaeth)) {
    ReverseFilterPixels4(Type, r, p, Length);
    return;
  }
#endif
  switch (Type) {
    case afmNone:
      break;
    case afmSub:
      // The loop runs left to right in place, so r[i - d] is already the decoded byte, as the
      // filter requires.
      for (size_t i = d; i < Length; ++i) r[i] = static_cast<uint8_t>(r[i] + r[i - d]);
      break;
    case afmUp:
      for (size_t i = 0; i < Length; ++i) r[i] = static_cast<uint8_t>(r[i] + p[i]);
      break;
    case afmAverage:
      // The first pixel's left neighbour is 0, so its mean is half the byte above.
      for (size_t i = 0; i < d; ++i) r[i] = static_cast<uint8_t>(r[i] + (p[i] >> 1));
      // The sum is taken in int, so 200 + 100 = 300 halves to 150 instead of wrapping at 256.
      for (size_t i = d; i < Length; ++i) r[i] = static_cast<uint8_t>(r[i] + ((r[i - d] + p[i]) >> 1));
      break;
    case afmPaeth:
      // With a and c both 0 for the first pixel, Paeth always picks b, the byte above.
      for (size_t i = 0; i < d; ++i) r[i] = static_cast<uint8_t>(r[i] + p[i]);
      for (size_t i = d; i < Length; ++i) r[i] = static_cast<uint8_t>(r[i] + PaethPredictor(r[i - d], p[i], p[i - d]));
      break;
    default:
      // An unknown type byte ends the decode with an exception.
      throw Exception("Unknown filter type (" + std::to_string(Type) + ")");
  }
}

void TCustomPngDecoder::ReadRow(uint8_t* Buffer, size_t Count) {
  // A short read throws, so a partly filled buffer is never filtered or transferred.
  if (FStream->Read(Buffer, static_cast<int64_t>(Count)) != static_cast<int64_t>(Count))
    throw Exception("Image data too short");
}

TPixel32* TCustomPngDecoder::RowOf(TPersistent* Bitmap, const TScanLineCallback& ScanLineCallback, uint32_t Y) {
  // The callback supplies the destination row for Y; a missing callback or a null row throws.
  TPixel32* row = ScanLineCallback ? ScanLineCallback(Bitmap, static_cast<int32_t>(Y)) : nullptr;
  if (!row) throw EPngError("No scan line to decode into");
  return row;
}

TCustomPngNonInterlacedDecoder::TCustomPngNonInterlacedDecoder(TStream& Stream, TChunkPngImageHeader& Header,
                                                               TChunkPngGamma* Gamma, TChunkPngPalette* Palette)
    : TCustomPngDecoder(Stream, Header, Gamma, Palette) {
  // The size check comes before BytesPerRow sizes the two row buffers, each one filter byte plus
  // one row.
  CheckPixelCount(Header);
  FBytesPerRow = static_cast<size_t>(Header.BytesPerRow());
  FRowByteSize = FBytesPerRow + 1;
  FRowBuffer[0].resize(FRowByteSize);
  FRowBuffer[1].resize(FRowByteSize);
}

void TCustomPngNonInterlacedDecoder::DecodeToScanline(TPersistent* Bitmap, const TScanLineCallback& ScanLineCallback) {
  uint8_t* current = FRowBuffer[0].data();
  uint8_t* previous = FRowBuffer[1].data();
  // Zeroing the row above means the first row's Up, Average and Paeth see 0 there, as PNG defines.
  std::memset(previous, 0, FRowByteSize);
  // Filters step by whole pixels, but by at least one byte: a PixelByteSize below 1 becomes 1.
  const size_t distance = static_cast<size_t>(std::max(1, FHeader->PixelByteSize()));
  for (uint32_t y = 0; y < FHeader->Height(); ++y) {
    ReadRow(current, FRowByteSize);
    ReverseFilter(current[0], current, previous, FBytesPerRow, distance);
    TransferRow(current + 1, RowOf(Bitmap, ScanLineCallback, y));
    // The decoded row becomes the row above for the next one, and the next read overwrites the
    // older buffer.
    std::swap(current, previous);
  }
}

TCustomPngAdam7Decoder::TCustomPngAdam7Decoder(TStream& Stream, TChunkPngImageHeader& Header, TChunkPngGamma* Gamma,
                                               TChunkPngPalette* Palette)
    : TCustomPngDecoder(Stream, Header, Gamma, Palette) {
  CheckPixelCount(Header);
  // Sized for the full width, which is the longest row of any pass.
  const size_t size = static_cast<size_t>(Header.BytesPerRow()) + 1;
  FRowBuffer[0].resize(size);
  FRowBuffer[1].resize(size);
}

void TCustomPngAdam7Decoder::DecodeToScanline(TPersistent* Bitmap, const TScanLineCallback& ScanLineCallback) {
  uint8_t* current = FRowBuffer[0].data();
  uint8_t* previous = FRowBuffer[1].data();
  const size_t distance = static_cast<size_t>(std::max(1, FHeader->PixelByteSize()));
  for (int pass = 0; pass < 7; ++pass) {
    const size_t length = static_cast<size_t>(FHeader->BytesPerRow(Adam7PassWidth(FHeader->Width(), pass)));
    // Each pass is decoded as its own small image: its first row sees a zero row above, over that
    // pass's own length.
    std::memset(previous, 0, length + 1);
    // A pass with no pixels in its rows has no rows in the stream, and PngImageDataSize skips it
    // the same way. A pass whose start row is at or past Height reads nothing, because of the loop
    // bound.
    if (length == 0) continue;
    for (uint64_t y = CAdam7StartRow[pass]; y < FHeader->Height(); y += CAdam7RowStep[pass]) {
      ReadRow(current, length + 1);
      ReverseFilter(current[0], current, previous, length, distance);
      TransferRow(pass, current + 1, RowOf(Bitmap, ScanLineCallback, static_cast<uint32_t>(y)));
      std::swap(current, previous);
    }
  }
}

template <TPngPixelLayout Layout>
void TPngAdam7DecoderOf<Layout>::TransferRow(int Pass, const uint8_t* Source, TPixel32* Destination) {
  // Pass pixels are spread back into the full-size row. They start at the pass's first column and
  // fall every CAdam7ColumnStep[Pass] pixels; pixels of that row belonging to other passes stay as
  // those passes wrote them.
  TransferPixels(Layout, Source, Destination + CAdam7StartColumn[Pass], Adam7PassWidth(FHeader->Width(), Pass),
                 CAdam7ColumnStep[Pass], FMappingTable.data());
}

// TransferRow's template body is in this file, so each layout that other files use needs its
// instantiation here.
template class TPngAdam7DecoderOf<plGray1>;
template class TPngAdam7DecoderOf<plGray2>;
template class TPngAdam7DecoderOf<plGray4>;
template class TPngAdam7DecoderOf<plGray8>;
template class TPngAdam7DecoderOf<plGray16>;
template class TPngAdam7DecoderOf<plGrayAlpha8>;
template class TPngAdam7DecoderOf<plGrayAlpha16>;
template class TPngAdam7DecoderOf<plTrueColor8>;
template class TPngAdam7DecoderOf<plTrueColor16>;
template class TPngAdam7DecoderOf<plTrueColorAlpha8>;
template class TPngAdam7DecoderOf<plTrueColorAlpha16>;
template class TPngAdam7DecoderOf<plPalette1>;
template class TPngAdam7DecoderOf<plPalette2>;
template class TPngAdam7DecoderOf<plPalette4>;
template class TPngAdam7DecoderOf<plPalette8>;

void TPngPaletteBGRADecoder::TransferRow(const uint8_t* Source, TPixel32* Destination) {
  // Depths 1 and 2 get their own layouts and any other depth takes the 4-bit one; CreatePngDecoder
  // sends only depths 1, 2 and 4 here.
  const TPngPixelLayout layout = FHeader->BitDepth() == 1 ? plPalette1 : FHeader->BitDepth() == 2 ? plPalette2 : plPalette4;
  TransferPixels(layout, Source, Destination, FHeader->Width(), 1, FMappingTable.data());
}

namespace {

// Writes by field name, so the order of TPixel32's fields does not matter here.
inline void Put(TPixel32* D, uint8_t B, uint8_t G, uint8_t R, uint8_t A) {
  D->B = B;
  D->G = G;
  D->R = R;
  D->A = A;
}

template <int Bits>
inline unsigned Packed(const uint8_t* S, uint64_t I) {
  constexpr unsigned perByte = 8 / Bits;
  const unsigned shift = 8 - Bits * (1 + static_cast<unsigned>(I % perByte));
  return (S[I / perByte] >> shift) & ((1u << Bits) - 1);
}

template <int Bits>
void TransferGray(const uint8_t* S, TPixel32* D, uint64_t Count, uint64_t Step, const uint8_t* Map) {
  // scale stretches a sample to 0..255 before the lookup: at 2 bits it is 85, so sample 3 reads
  // entry 255 and sample 1 reads entry 85.
  constexpr unsigned scale = 255 / ((1u << Bits) - 1);
  for (uint64_t i = 0; i < Count; ++i, D += Step) {
    const uint8_t g = Map[Packed<Bits>(S, i) * scale];
    Put(D, g, g, g, 255);
  }
}

template <int Bits>
void TransferPalette(const uint8_t* S, TPixel32* D, uint64_t Count, uint64_t Step, const uint8_t* Map) {
  for (uint64_t i = 0; i < Count; ++i, D += Step) {
    // Entries are R, G, B triples, and the table holds 256 of them, so any index up to 255 finds
    // one.
    const uint8_t* e = Map + Packed<Bits>(S, i) * 3;
    Put(D, e[2], e[1], e[0], 255);
  }
}

bool IsIdentityMap(const uint8_t* M) {
  // Built once, on the first call; the comparison covers only the first 256 bytes of M.
  static const auto Identity = [] {
    std::array<uint8_t, 256> Table{};
    for (int i = 0; i < 256; ++i) Table[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return Table;
  }();
  return std::memcmp(M, Identity.data(), Identity.size()) == 0;
}

}  // namespace

// M is the decoder's mapping table. Count pixels are written, each Step pixels after the one
// before, which lets the Adam7 passes skip columns.
void TransferPixels(TPngPixelLayout Layout, const uint8_t* S, TPixel32* D, uint64_t Count, uint64_t Step,
                    const uint8_t* M) {
  switch (Layout) {
    case plGray1: TransferGray<1>(S, D, Count, Step, M); break;
    case plGray2: TransferGray<2>(S, D, Count, Step, M); break;
    case plGray4: TransferGray<4>(S, D, Count, Step, M); break;
    case plGray8:
      for (uint64_t i = 0; i < Count; ++i, D += Step) Put(D, M[S[i]], M[S[i]], M[S[i]], 255);
      break;
    // 16-bit samples are big-endian, so S[2 * i] is the high byte; only it goes through the map,
    // and the low byte is dropped.
    case plGray16:
      for (uint64_t i = 0; i < Count; ++i, D += Step) Put(D, M[S[2 * i]], M[S[2 * i]], M[S[2 * i]], 255);
      break;
    case plGrayAlpha8:
      for (uint64_t i = 0; i < Count; ++i, D += Step) {
        const uint8_t g = M[S[2 * i]];
        // Alpha is copied as it stands; only colour samples pass through the map.
        Put(D, g, g, g, S[2 * i + 1]);
      }
      break;
    case plGrayAlpha16:
      for (uint64_t i = 0; i < Count; ++i, D += Step) {
        const uint8_t g = M[S[4 * i]];
        Put(D, g, g, g, S[4 * i + 2]);
      }
      break;
    case plTrueColor8:
      // PNG stores R, G, B while Put takes B, G, R, so S[2] goes first.
      for (uint64_t i = 0; i < Count; ++i, D += Step, S += 3) Put(D, M[S[2]], M[S[1]], M[S[0]], 255);
      break;
    case plTrueColor16:
      // The high bytes of R, G and B sit at offsets 0, 2 and 4 of each 6-byte pixel.
      for (uint64_t i = 0; i < Count; ++i, D += Step, S += 6) Put(D, M[S[4]], M[S[2]], M[S[0]], 255);
      break;
    case plTrueColorAlpha8:
      // Without gamma the table maps every value to itself: red and blue only change places,
      // a loop the compiler turns into vector code (the editor's artwork decodes this way).
      if (std::endian::native == std::endian::little && Step == 1 && IsIdentityMap(M)) {
        // Step must be 1 because this loop writes D + i directly and never advances D or S.
        for (uint64_t i = 0; i < Count; ++i) {
          uint32_t V;
          std::memcpy(&V, S + 4 * i, 4);
          // A little-endian load of the bytes R, G, B, A gives A<<24 | B<<16 | G<<8 | R. Swapping
          // the low byte with the third byte stores B, G, R, A. Example: bytes 10, 20, 30, 40
          // become 30, 20, 10, 40.
          V = (V & 0xFF00FF00u) | (V >> 16 & 0xFFu) | (V & 0xFFu) << 16;
          std::memcpy(static_cast<void*>(D + i), &V, 4);
        }
        break;
      }
      for (uint64_t i = 0; i < Count; ++i, D += Step, S += 4) Put(D, M[S[2]], M[S[1]], M[S[0]], S[3]);
      break;
    case plTrueColorAlpha16:
      // Alpha's high byte is at offset 6 of each 8-byte pixel and is copied without mapping.
      for (uint64_t i = 0; i < Count; ++i, D += Step, S += 8) Put(D, M[S[4]], M[S[2]], M[S[0]], S[6]);
      break;
    case plPalette1: TransferPalette<1>(S, D, Count, Step, M); break;
    case plPalette2: TransferPalette<2>(S, D, Count, Step, M); break;
    case plPalette4: TransferPalette<4>(S, D, Count, Step, M); break;
    case plPalette8: TransferPalette<8>(S, D, Count, Step, M); break;
  }
}

// Counts the filtered bytes a decoder reads: one filter byte plus the packed row, for every row.
// Example: non-interlaced, height 2 with 12 bytes a row gives 2 * 13 = 26.
uint64_t PngImageDataSize(const TChunkPngImageHeader& Header) {
  CheckPixelCount(Header);
  if (Header.InterlaceMethod() != imAdam7) return uint64_t{Header.Height()} * (Header.BytesPerRow() + 1);
  uint64_t total = 0;
  for (int pass = 0; pass < 7; ++pass) {
    const uint64_t length = Header.BytesPerRow(Adam7PassWidth(Header.Width(), pass));
    // Skipped passes have no rows in the stream; TCustomPngAdam7Decoder skips them the same way.
    if (length == 0 || Header.Height() <= static_cast<uint32_t>(CAdam7StartRow[pass])) continue;
    // Rows of the pass, rounded up: height 10, pass 0 (start 0, step 8) gives (10 + 7) / 8 = 2,
    // rows 0 and 8.
    const uint64_t rows = (Header.Height() - CAdam7StartRow[pass] + CAdam7RowStep[pass] - 1) / CAdam7RowStep[pass];
    total += rows * (length + 1);
  }
  return total;
}

std::unique_ptr<TCustomPngDecoder> CreatePngDecoder(TStream& Stream, TChunkPngImageHeader& Header,
                                                    TChunkPngGamma* Gamma, TChunkPngPalette* Palette) {
  const bool adam7 = Header.InterlaceMethod() == imAdam7;
  // Interlace methods past Adam7 are rejected before the colour type is looked at.
  if (Header.InterlaceMethod() > imAdam7) throw EPngError("Unsupported image format");
  const int depth = Header.BitDepth();
  TPngPixelLayout layout;
  // Layouts follow the colour type and depth pairs the PNG standard allows; any other pair throws.
  switch (Header.ColorType()) {
    case ctGrayscale:
      switch (depth) {
        case 1: layout = plGray1; break;
        case 2: layout = plGray2; break;
        case 4: layout = plGray4; break;
        case 8: layout = plGray8; break;
        case 16: layout = plGray16; break;
        default: throw EPngError("Unsupported image format");
      }
      break;
    case ctTrueColor:
    case ctGrayscaleAlpha:
    case ctTrueColorAlpha: {
      // These three colour types come only in depths 8 and 16.
      if (depth != 8 && depth != 16) throw EPngError("Unsupported image format");
      const bool wide = depth == 16;
      layout = Header.ColorType() == ctTrueColor ? (wide ? plTrueColor16 : plTrueColor8)
               : Header.ColorType() == ctGrayscaleAlpha ? (wide ? plGrayAlpha16 : plGrayAlpha8)
                                                          : (wide ? plTrueColorAlpha16 : plTrueColorAlpha8);
      break;
    }
    case ctIndexedColor:
      switch (depth) {
        case 1: layout = plPalette1; break;
        case 2: layout = plPalette2; break;
        case 4: layout = plPalette4; break;
        case 8: layout = plPalette8; break;
        default: throw EPngError("Unsupported image format");
      }
      break;
    default:
      throw EPngError("Unsupported image format");
  }
#define KVX_MAKE(Class) std::make_unique<Class>(Stream, Header, Gamma, Palette)
  // Every layout has an Adam7 decoder of its own.
  if (adam7) {
    switch (layout) {
      case plGray1: return KVX_MAKE(TPngAdam7Grayscale1bitRGBADecoder);
      case plGray2: return KVX_MAKE(TPngAdam7Grayscale2bitRGBADecoder);
      case plGray4: return KVX_MAKE(TPngAdam7Grayscale4bitRGBADecoder);
      case plGray8: return KVX_MAKE(TPngAdam7Grayscale8bitRGBADecoder);
      case plGray16: return KVX_MAKE(TPngAdam7Grayscale16bitRGBADecoder);
      case plGrayAlpha8: return KVX_MAKE(TPngAdam7GrayscaleAlpha8bitRGBADecoder);
      case plGrayAlpha16: return KVX_MAKE(TPngAdam7GrayscaleAlpha16bitRGBADecoder);
      case plTrueColor8: return KVX_MAKE(TPngAdam7TrueColor8bitBGRADecoder);
      case plTrueColor16: return KVX_MAKE(TPngAdam7TrueColor16bitBGRADecoder);
      case plTrueColorAlpha8: return KVX_MAKE(TPngAdam7TrueColorAlpha8bitBGRADecoder);
      case plTrueColorAlpha16: return KVX_MAKE(TPngAdam7TrueColorAlpha16bitBGRADecoder);
      case plPalette1: return KVX_MAKE(TPngAdam7Palette1bitBGRADecoder);
      case plPalette2: return KVX_MAKE(TPngAdam7Palette2bitBGRADecoder);
      case plPalette4: return KVX_MAKE(TPngAdam7Palette4bitBGRADecoder);
      case plPalette8: return KVX_MAKE(TPngAdam7Palette8bitBGRADecoder);
    }
  }
  switch (layout) {
    case plGray1: return KVX_MAKE(TPngGrayscale1bitRGBADecoder);
    case plGray2: return KVX_MAKE(TPngGrayscale2bitRGBADecoder);
    case plGray4: return KVX_MAKE(TPngGrayscale4bitRGBADecoder);
    case plGray8: return KVX_MAKE(TPngGrayscale8bitRGBADecoder);
    case plGray16: return KVX_MAKE(TPngGrayscale16bitRGBADecoder);
    case plGrayAlpha8: return KVX_MAKE(TPngGrayscaleAlpha8bitRGBADecoder);
    case plGrayAlpha16: return KVX_MAKE(TPngGrayscaleAlpha16bitRGBADecoder);
    case plTrueColor8: return KVX_MAKE(TPngTrueColor8bitBGRADecoder);
    case plTrueColor16: return KVX_MAKE(TPngTrueColor16bitBGRADecoder);
    case plTrueColorAlpha8: return KVX_MAKE(TPngTrueColorAlpha8bitBGRADecoder);
    case plTrueColorAlpha16: return KVX_MAKE(TPngTrueColorAlpha16bitBGRADecoder);
    // Non-interlaced palettes of 1, 2 and 4 bits share one decoder, which takes its layout from
    // the depth in TransferRow.
    case plPalette1:
    case plPalette2:
    case plPalette4: return KVX_MAKE(TPngPaletteBGRADecoder);
    case plPalette8: return KVX_MAKE(TPngPalette8bitBGRADecoder);
  }
#undef KVX_MAKE
  throw EPngError("Unsupported image format");
}

// ---- encoders -----------------------------------------------------------------------------------

TCustomPngNonInterlacedEncoder::TCustomPngNonInterlacedEncoder(TStream& Stream, TChunkPngImageHeader& Header,
                                                               TChunkPngGamma* Gamma, TChunkPngPalette* Palette)
    : TCustomPngEncoder(Stream, Header, Gamma, Palette) {
  CheckPixelCount(Header);
  FBytesPerRow = static_cast<size_t>(Header.BytesPerRow());
  FRowByteSize = FBytesPerRow + 1;
  // Zeroed, not just sized: sub-byte PackRow rewrites only its own bit fields, so the unused low
  // bits of a row's last byte stay 0 in both buffers.
  FRowBuffer[0].assign(FRowByteSize, 0);
  FRowBuffer[1].assign(FRowByteSize, 0);
}

int TCustomPngNonInterlacedEncoder::PaletteLookup(TPixel32 Pixel) {
  // The last colour and its index are cached, so runs of one colour skip the search; an FLastIndex
  // of -2 bypasses the cache. Only R, G and B are compared, never alpha.
  if (FLastIndex != -2 && Pixel.R == FLastPixel.R && Pixel.G == FLastPixel.G && Pixel.B == FLastPixel.B)
    return FLastIndex;
  int index = -1;
  if (FPalette) {
    const TRGB24* p = FPalette->PaletteEntriesPointer();
    // The first matching entry wins. No palette or no match gives -1, which is cached as well.
    for (int i = 0; i < FPalette->Count(); ++i)
      if (p[i].R == Pixel.R && p[i].G == Pixel.G && p[i].B == Pixel.B) {
        index = i;
        break;
      }
  }
  FLastPixel = Pixel;
  FLastIndex = index;
  return index;
}

void TCustomPngNonInterlacedEncoder::EncodeFromScanline(TPersistent* Bitmap, const TScanLineCallback& ScanLineCallback) {
  uint8_t* current = FRowBuffer[0].data();
  uint8_t* previous = FRowBuffer[1].data();
  std::memset(previous, 0, FRowByteSize);
  // candidate is scratch for one filter's output, and best holds the row with the lowest sum so
  // far; both carry the type byte at [0].
  std::vector<uint8_t> candidate(FRowByteSize), best(FRowByteSize);
  const size_t n = FBytesPerRow;
  const size_t d = std::min(n, static_cast<size_t>(std::max(1, FHeader->PixelByteSize())));
  // Indexed rows are always written with filter None.
  const bool unfiltered = FHeader->ColorType() == ctIndexedColor;
  // The selection heuristic: filtered bytes are summed as unsigned values 0..255, and the smallest
  // sum wins.
  auto sum = [n](const uint8_t* r) {
    uint64_t s = 0;
    for (size_t i = 0; i < n; ++i) s += r[i];
    return s;
  };
  for (uint32_t y = 0; y < FHeader->Height(); ++y) {
    const TPixel32* source = ScanLineCallback ? ScanLineCallback(Bitmap, static_cast<int32_t>(y)) : nullptr;
    if (!source) throw EPngError("No scan line to encode from");
    PackRow(source, current + 1);
    if (unfiltered) {
      current[0] = afmNone;
      FStream->WriteBuffer(current, static_cast<int64_t>(FRowByteSize));
    } else {
      const uint8_t* r = current + 1;
      const uint8_t* p = previous + 1;
      std::memcpy(best.data(), current, FRowByteSize);
      best[0] = afmNone;
      // None is the first contender. Only a strictly smaller sum replaces best, so ties keep None,
      // or else the earlier filter.
      uint64_t bestSum = sum(r);
      uint8_t* c = candidate.data() + 1;
      // The default branch computes Paeth, the last type the loop reaches.
      for (uint8_t type = afmSub; type <= afmPaeth; ++type) {
        switch (type) {
          case afmSub:
            for (size_t i = 0; i < d; ++i) c[i] = r[i];
            // Example: the row 10, 10, 10, 10 with d = 1 gives 10, 0, 0, 0, sum 10, which beats
            // None's 40.
            for (size_t i = d; i < n; ++i) c[i] = static_cast<uint8_t>(r[i] - r[i - d]);
            break;
          case afmUp:
            for (size_t i = 0; i < n; ++i) c[i] = static_cast<uint8_t>(r[i] - p[i]);
            break;
          case afmAverage:
            for (size_t i = 0; i < d; ++i) c[i] = static_cast<uint8_t>(r[i] - (p[i] >> 1));
            for (size_t i = d; i < n; ++i) c[i] = static_cast<uint8_t>(r[i] - ((r[i - d] + p[i]) >> 1));
            break;
          default:
            for (size_t i = 0; i < d; ++i) c[i] = static_cast<uint8_t>(r[i] - p[i]);
            for (size_t i = d; i < n; ++i) c[i] = static_cast<uint8_t>(r[i] - PaethPredictor(r[i - d], p[i], p[i - d]));
            break;
        }
        const uint64_t s = sum(c);
        if (s < bestSum) {
          bestSum = s;
          candidate[0] = type;
          // The swap moves the winner into best without copying and hands the old best back as
          // scratch, so c is re-pointed at the new candidate.
          std::swap(candidate, best);
          c = candidate.data() + 1;
        }
      }
      FStream->WriteBuffer(best.data(), static_cast<int64_t>(FRowByteSize));
    }
    // previous keeps the packed, unfiltered row, which is what the next row's filters compare
    // against.
    std::swap(current, previous);
  }
}

// Grey comes from the red channel alone. Depths below 8 keep its top Bits bits, so R = 200 at 2
// bits gives 200 >> 6 = 3.
template <int Bits>
void TPngGrayscaleEncoderOf<Bits>::PackRow(const TPixel32* Source, uint8_t* Destination) {
  const uint32_t w = FHeader->Width();
  if constexpr (Bits == 8) {
    for (uint32_t x = 0; x < w; ++x) Destination[x] = Source[x].R;
  } else {
    constexpr unsigned perByte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    for (uint32_t x = 0; x < w; ++x) {
      const unsigned shift = 8 - Bits * (1 + x % perByte);
      uint8_t& b = Destination[x / perByte];
      // The field is cleared before it is set, because the buffer still holds the row from two
      // rows back.
      b = static_cast<uint8_t>((b & ~(mask << shift)) | ((unsigned{Source[x].R} >> (8 - Bits)) << shift));
    }
  }
}

template <int Bits>
void TPngPaletteEncoderOf<Bits>::PackRow(const TPixel32* Source, uint8_t* Destination) {
  const uint32_t w = FHeader->Width();
  constexpr unsigned perByte = 8 / Bits;
  constexpr unsigned mask = (1u << Bits) - 1;
  for (uint32_t x = 0; x < w; ++x) {
    // An unmatched colour (-1) masks to the all-ones index: 3 at 2 bits, 255 at 8.
    const unsigned index = static_cast<unsigned>(PaletteLookup(Source[x])) & mask;
    if constexpr (Bits == 8) {
      Destination[x] = static_cast<uint8_t>(index);
    } else {
      const unsigned shift = 8 - Bits * (1 + x % perByte);
      uint8_t& b = Destination[x / perByte];
      b = static_cast<uint8_t>((b & ~(mask << shift)) | (index << shift));
    }
  }
}

// PackRow's template bodies are in this file, so each depth the factory uses is instantiated here.
template class TPngGrayscaleEncoderOf<1>;
template class TPngGrayscaleEncoderOf<2>;
template class TPngGrayscaleEncoderOf<4>;
template class TPngGrayscaleEncoderOf<8>;
template class TPngPaletteEncoderOf<1>;
template class TPngPaletteEncoderOf<2>;
template class TPngPaletteEncoderOf<4>;
template class TPngPaletteEncoderOf<8>;

// Grey comes from red and alpha from A, two bytes a pixel.
void TPngRGBAGrayscaleAlpha8bitEncoder::PackRow(const TPixel32* Source, uint8_t* Destination) {
  for (uint32_t x = 0; x < FHeader->Width(); ++x) {
    Destination[2 * x] = Source[x].R;
    Destination[2 * x + 1] = Source[x].A;
  }
}

// Writes PNG order R, G, B, taking each by field from the source pixel.
void TPngBGRATrueColor8bitEncoder::PackRow(const TPixel32* Source, uint8_t* Destination) {
  for (uint32_t x = 0; x < FHeader->Width(); ++x, Destination += 3) {
    Destination[0] = Source[x].R;
    Destination[1] = Source[x].G;
    Destination[2] = Source[x].B;
  }
}

void TPngBGRATrueColorAlpha8bitEncoder::PackRow(const TPixel32* Source, uint8_t* Destination) {
  for (uint32_t x = 0; x < FHeader->Width(); ++x, Destination += 4) {
    Destination[0] = Source[x].R;
    Destination[1] = Source[x].G;
    Destination[2] = Source[x].B;
    Destination[3] = Source[x].A;
  }
}

std::unique_ptr<TCustomPngEncoder> CreatePngEncoder(TStream& Stream, TChunkPngImageHeader& Header,
                                                    TChunkPngPalette* Palette) {
// Gamma is always passed as null, so the base table is built without a gamma curve.
#define KVX_MAKE(Class) std::make_unique<Class>(Stream, Header, nullptr, Palette)
  const int depth = Header.BitDepth();
  // Only these non-interlaced pairs have encoders: grey at 1, 2, 4 and 8 bits, grey with alpha,
  // true colour and true colour with alpha at 8, and palettes at 1, 2, 4 and 8. Any other pair
  // throws.
  switch (Header.ColorType()) {
    case ctGrayscale:
      if (depth == 1) return KVX_MAKE(TPngRGBAGrayscale1bitEncoder);
      if (depth == 2) return KVX_MAKE(TPngRGBAGrayscale2bitEncoder);
      if (depth == 4) return KVX_MAKE(TPngRGBAGrayscale4bitEncoder);
      if (depth == 8) return KVX_MAKE(TPngRGBAGrayscale8bitEncoder);
      break;
    case ctGrayscaleAlpha:
      if (depth == 8) return KVX_MAKE(TPngRGBAGrayscaleAlpha8bitEncoder);
      break;
    case ctTrueColor:
      if (depth == 8) return KVX_MAKE(TPngBGRATrueColor8bitEncoder);
      break;
    case ctTrueColorAlpha:
      if (depth == 8) return KVX_MAKE(TPngBGRATrueColorAlpha8bitEncoder);
      break;
    case ctIndexedColor:
      if (depth == 1) return KVX_MAKE(TPngBGRAPalette1bitEncoder);
      if (depth == 2) return KVX_MAKE(TPngBGRAPalette2bitEncoder);
      if (depth == 4) return KVX_MAKE(TPngBGRAPalette4bitEncoder);
      if (depth == 8) return KVX_MAKE(TPngBGRAPalette8bitEncoder);
      break;
    default:
      break;
  }
#undef KVX_MAKE
  throw EPngError("Unsupported image format");
}

}  // namespace kvx
