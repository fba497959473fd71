// Windows: faces chosen and rasterised by GDI. The text is drawn white on black with TextOutW into
// a top-down DIB section of our own, whose bytes are the coverage handed on; it is measured with
// GetTextExtentPoint32W in the same device context and font, so what is measured is what is drawn.
//
// Two choices differ from a plain CreateFontIndirectW of the description:
// - Only TrueType faces (OUT_TT_ONLY_PRECIS): "Lucida Console" is missing on many systems, and
//   the bitmap face GDI would map it to is unreadable at the 16-fold size the captions are drawn
//   at. A missing face is replaced by a fixed-pitch TrueType face the system has (a
//   proportional one for a variable pitch), DejaVu Sans Mono first, the face the Linux build
//   falls back to, so that the editor looks alike on both systems where the face is there.
// - The quality is NONANTIALIASED_QUALITY unless the description asks for antialiasing by name:
//   the default and ClearType qualities follow the user's settings, and the captions get their
//   smoothness from oversampling, which needs coverage of 0 and 255 only. Bi-level text goes
//   through an 8-bit DIB with a grey palette (white lands on index 255); antialiased text
//   through a 32-bit one, since GDI does not smooth text on palette surfaces.
#include "platform/KVX_Font.h"
#include "platform/win32/KVX_WideText_Win32.h"

#include <windows.h>
#undef TextOut

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>

namespace kvx {

namespace {

bool SameName(const std::wstring& A, const std::wstring& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::towlower(A[i]) != std::towlower(B[i])) return false;
  return true;
}

// Whether a TrueType face of that family exists (and, when asked, has a fixed pitch).
struct TFaceQuery {
  bool Found = false;
  bool FixedOnly = false;
};

int CALLBACK OnFace(const LOGFONTW* Font, const TEXTMETRICW*, DWORD Type, LPARAM Data) {
  auto* Query = reinterpret_cast<TFaceQuery*>(Data);
  if (!(Type & TRUETYPE_FONTTYPE)) return 1;
  if (Query->FixedOnly && (Font->lfPitchAndFamily & 3) != FIXED_PITCH) return 1;
  Query->Found = true;
  return 0;
}

bool HasTrueTypeFace(HDC Dc, const std::wstring& Name, bool FixedOnly) {
  if (Name.empty() || Name.size() >= LF_FACESIZE) return false;
  LOGFONTW Wanted{};
  Wanted.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(Wanted.lfFaceName, Name.c_str(), (Name.size() + 1) * sizeof(wchar_t));
  TFaceQuery Query;
  Query.FixedOnly = FixedOnly;
  EnumFontFamiliesExW(Dc, &Wanted, OnFace, reinterpret_cast<LPARAM>(&Query), 0);
  return Query.Found;
}

// The face asked for when the description's is missing.
std::wstring FallbackFace(HDC Dc, TFontPitch Pitch) {
  static const wchar_t* const Fixed[] = {L"DejaVu Sans Mono", L"Consolas", L"Courier New",
                                         L"Liberation Mono", L"Noto Mono"};
  static const wchar_t* const Variable[] = {L"DejaVu Sans", L"Segoe UI", L"Tahoma", L"Arial",
                                            L"Liberation Sans"};
  const bool FixedPitch = Pitch != fpVariable;
  for (const wchar_t* Name : FixedPitch ? Fixed : Variable)
    if (HasTrueTypeFace(Dc, Name, FixedPitch)) return Name;
  // None of those: GDI's own choice of a TrueType face of the right pitch.
  return {};
}

// The face asked of GDI for a description's name and pitch: its own when the system has it as a
// TrueType face, else a stand-in (empty: GDI's choice). Asked once per process for each pair, as
// enumerating faces costs more than making the font; a face added later (AddFontFile) clears it.
std::mutex GChoiceMutex;
std::map<std::pair<std::wstring, TFontPitch>, std::wstring>& ChoiceCache() {
  static std::map<std::pair<std::wstring, TFontPitch>, std::wstring> Cache;
  return Cache;
}

std::wstring ChooseFace(HDC Dc, const std::wstring& Name, TFontPitch Pitch) {
  std::wstring Key = Name;
  for (wchar_t& c : Key) c = static_cast<wchar_t>(std::towlower(c));
  std::lock_guard<std::mutex> Lock(GChoiceMutex);
  auto& Cache = ChoiceCache();
  const auto Found = Cache.find({Key, Pitch});
  if (Found != Cache.end()) return Found->second;
  const std::wstring Chosen = HasTrueTypeFace(Dc, Name, false) ? Name : FallbackFace(Dc, Pitch);
  Cache.emplace(std::pair{Key, Pitch}, Chosen);
  return Chosen;
}

BYTE Quality(TFontQuality Value) {
  return Value == fqAntialiased ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
}

}  // namespace

// One GDI font selected into a memory device context, with the DIB section it draws into.
class TFontRasterizer {
 public:
  TFontRasterizer(const TFont& Font, const std::wstring& Face, bool Antialiased, bool Bold, bool Italic)
      : FAntialiased(Antialiased) {
    FDc = CreateCompatibleDC(nullptr);
    if (!FDc) return;
    LOGFONTW Description{};
    Description.lfHeight = Font.Height();
    Description.lfEscapement = Font.Orientation();
    Description.lfOrientation = Font.Orientation();
    Description.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
    Description.lfItalic = Italic;
    Description.lfUnderline = Font.Style().Contains(fsUnderline);
    Description.lfStrikeOut = Font.Style().Contains(fsStrikeOut);
    Description.lfCharSet = Font.Charset();
    Description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    Description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    Description.lfQuality = Quality(Font.Quality());
    switch (Font.Pitch()) {
      case fpFixed: Description.lfPitchAndFamily = FIXED_PITCH | FF_MODERN; break;
      case fpVariable: Description.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS; break;
      default: Description.lfPitchAndFamily = DEFAULT_PITCH; break;
    }
    std::wstring Name = Face;
    if (SameName(Name, L"Default")) {
      Name.clear();
      Description.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    } else {
      Name = ChooseFace(FDc, Name, Font.Pitch());
      if (Name.empty() && Font.Pitch() != fpVariable) Description.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    }
    if (Name.size() >= LF_FACESIZE) Name.resize(LF_FACESIZE - 1);
    std::memcpy(Description.lfFaceName, Name.c_str(), (Name.size() + 1) * sizeof(wchar_t));
    FFont = CreateFontIndirectW(&Description);
    if (!FFont) return;
    FOldFont = SelectObject(FDc, FFont);
    TEXTMETRICW Metrics{};
    wchar_t Used[LF_FACESIZE] = {};
    if (!GetTextMetricsW(FDc, &Metrics) || GetTextFaceW(FDc, LF_FACESIZE, Used) <= 0 ||
        !(Metrics.tmPitchAndFamily & TMPF_TRUETYPE)) {
      Release();
      return;
    }
    FAscent = Metrics.tmAscent;
    FDescent = Metrics.tmDescent;
    FMargin = Metrics.tmHeight + Metrics.tmOverhang;
    FFaceName = Utf8FromWide(Used);
    FStyle = Metrics.tmWeight >= FW_SEMIBOLD ? (Metrics.tmItalic ? "Bold Italic" : "Bold")
                                             : (Metrics.tmItalic ? "Italic" : "Regular");
    SetTextColor(FDc, RGB(255, 255, 255));
    SetBkMode(FDc, TRANSPARENT);
    SetTextAlign(FDc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    FOrientation = Font.Orientation() % 3600;
  }

  ~TFontRasterizer() { Release(); }

  bool Valid() const { return FFont != nullptr; }
  int32_t Ascent() const { return FAscent; }
  int32_t Descent() const { return FDescent; }
  const std::string& FaceName() const { return FFaceName; }
  const std::string& Style() const { return FStyle; }

  TTextExtent Extent(std::string_view Text) const {
    TTextExtent Result;
    if (!FFont) return Result;
    Result.cy = FAscent + FDescent;
    const std::wstring Wide = WideFromUtf8(std::string(Text));
    SIZE Size{};
    if (!Wide.empty() && GetTextExtentPoint32W(FDc, Wide.c_str(), static_cast<int>(Wide.size()), &Size)) {
      Result.cx = Size.cx;
      Result.cy = Size.cy;
    }
    return Result;
  }

  void Draw(std::string_view Text, int32_t X, int32_t Y, const TByteRows& Rows) {
    if (!FFont || !Rows.Data || Rows.Width <= 0 || Rows.Height <= 0) return;
    const std::wstring Wide = WideFromUtf8(std::string(Text));
    if (Wide.empty()) return;
    SIZE Size{};
    if (!GetTextExtentPoint32W(FDc, Wide.c_str(), static_cast<int>(Wide.size()), &Size)) return;
    // Where the ink can be: the cell with a margin for overhangs, turned about (X, Y) with the
    // text; a turn that is not a quarter one takes the square around every direction.
    const int64_t Reach = int64_t{Size.cx} + Size.cy + FMargin;
    int64_t Left = int64_t{X} - FMargin, Top = int64_t{Y} - FMargin;
    int64_t Right = int64_t{X} + Size.cx + FMargin, Bottom = int64_t{Y} + Size.cy + FMargin;
    if (FOrientation != 0) {
      Left = int64_t{X} - Reach, Top = int64_t{Y} - Reach, Right = int64_t{X} + Reach, Bottom = int64_t{Y} + Reach;
    }
    Left = std::max<int64_t>(Left, 0);
    Top = std::max<int64_t>(Top, 0);
    Right = std::min<int64_t>(Right, Rows.Width);
    Bottom = std::min<int64_t>(Bottom, Rows.Height);
    if (Right <= Left || Bottom <= Top) return;
    const int32_t Width = static_cast<int32_t>(Right - Left);
    const int32_t Height = static_cast<int32_t>(Bottom - Top);
    if (!Reserve(Width, Height)) return;
    GdiFlush();
    for (int32_t Row = 0; Row < Height; ++Row) std::memset(FBits + size_t(Row) * FStride, 0, size_t(Width) * FPixelBytes);
    // The text's reference point in the DIB is within Reach of its area, so it fits GDI's range.
    TextOutW(FDc, static_cast<int>(X - Left), static_cast<int>(Y - Top), Wide.c_str(), static_cast<int>(Wide.size()));
    GdiFlush();
    // The green byte of a 32-bit pixel is its grey level, as any byte of the palette index is.
    const int32_t Channel = FPixelBytes == 4 ? 1 : 0;
    for (int32_t Row = 0; Row < Height; ++Row) {
      const uint8_t* From = FBits + size_t(Row) * FStride + Channel;
      uint8_t* To = Rows.Data + (Top + Row) * Rows.Stride + Left;
      for (int32_t Column = 0; Column < Width; ++Column)
        To[Column] = std::max(To[Column], From[size_t(Column) * FPixelBytes]);
    }
  }

 private:
  // A DIB of at least Width x Height selected into the context; grows, never shrinks.
  bool Reserve(int32_t Width, int32_t Height) {
    if (FBitmap && Width <= FWidth && Height <= FHeight) return true;
    const int32_t NewWidth = std::max(Width, FWidth);
    const int32_t NewHeight = std::max(Height, FHeight);
    struct {
      BITMAPINFOHEADER Header;
      RGBQUAD Palette[256];
    } Info{};
    Info.Header.biSize = sizeof(BITMAPINFOHEADER);
    Info.Header.biWidth = NewWidth;
    Info.Header.biHeight = -NewHeight;  // top-down
    Info.Header.biPlanes = 1;
    Info.Header.biBitCount = FAntialiased ? 32 : 8;
    Info.Header.biCompression = BI_RGB;
    if (!FAntialiased) {
      Info.Header.biClrUsed = 256;
      for (int i = 0; i < 256; ++i) {
        const BYTE Grey = static_cast<BYTE>(i);
        Info.Palette[i] = RGBQUAD{Grey, Grey, Grey, 0};
      }
    }
    void* Bits = nullptr;
    HBITMAP Bitmap = CreateDIBSection(FDc, reinterpret_cast<BITMAPINFO*>(&Info), DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (!Bitmap || !Bits) {
      if (Bitmap) DeleteObject(Bitmap);
      return false;
    }
    HGDIOBJ Previous = SelectObject(FDc, Bitmap);
    if (FBitmap) {
      DeleteObject(FBitmap);
    } else {
      FOldBitmap = Previous;
    }
    FBitmap = Bitmap;
    FBits = static_cast<uint8_t*>(Bits);
    FWidth = NewWidth;
    FHeight = NewHeight;
    FPixelBytes = FAntialiased ? 4 : 1;
    FStride = ((NewWidth * FPixelBytes) + 3) & ~3;
    return true;
  }

  void Release() {
    if (FDc) {
      if (FOldBitmap) SelectObject(FDc, FOldBitmap);
      if (FOldFont) SelectObject(FDc, FOldFont);
    }
    if (FBitmap) DeleteObject(FBitmap);
    if (FFont) DeleteObject(FFont);
    if (FDc) DeleteDC(FDc);
    FDc = nullptr;
    FFont = nullptr;
    FBitmap = nullptr;
    FOldBitmap = FOldFont = nullptr;
    FBits = nullptr;
  }

  bool FAntialiased = false;
  HDC FDc = nullptr;
  HFONT FFont = nullptr;
  HGDIOBJ FOldFont = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  uint8_t* FBits = nullptr;
  int32_t FWidth = 0, FHeight = 0, FStride = 0, FPixelBytes = 1;
  int32_t FAscent = 0, FDescent = 0, FMargin = 0, FOrientation = 0;
  std::string FFaceName, FStyle;
};

bool AddFontFile(const std::string& FileName) {
  if (FileName.empty() || AddFontResourceExW(WideFromUtf8(FileName).c_str(), FR_PRIVATE, nullptr) == 0) return false;
  std::lock_guard<std::mutex> Lock(GChoiceMutex);
  ChoiceCache().clear();
  return true;
}

// ---- TPlatformFont ----------------------------------------------------------------------------

TPlatformFont::TPlatformFont(const TFont& Font) {
  TFontFaceInfo Info;
  Info.Family = Font.Name();
  Open(Font, Info);
}

TPlatformFont::~TPlatformFont() = default;

std::unique_ptr<TPlatformFont> TPlatformFont::FromFile(const TFont& Font, const std::string& FileName,
                                                       bool SyntheticBold, bool SyntheticItalic) {
  // The file's faces become this process's for good (a font must outlive every use of it); the
  // description's face name then chooses among them.
  std::unique_ptr<TPlatformFont> Result(new TPlatformFont());
  Result->FAntialiased = Font.Quality() == fqAntialiased;
  if (!AddFontFile(FileName)) return Result;
  TFontFaceInfo Info;
  Info.Family = Font.Name();
  Info.FileName = FileName;
  Info.SyntheticBold = SyntheticBold;
  Info.SyntheticItalic = SyntheticItalic;
  Result->Open(Font, Info);
  return Result;
}

void TPlatformFont::Open(const TFont& Font, const TFontFaceInfo& Face) {
  FAntialiased = Font.Quality() == fqAntialiased;
  const bool Bold = Font.Style().Contains(fsBold) || Face.SyntheticBold;
  const bool Italic = Font.Style().Contains(fsItalic) || Face.SyntheticItalic;
  auto Rasterizer = std::make_unique<TFontRasterizer>(Font, WideFromUtf8(Face.Family), FAntialiased, Bold, Italic);
  if (!Rasterizer->Valid()) return;
  FFace = Face;
  FFace.Family = Rasterizer->FaceName();
  FFace.Style = Rasterizer->Style();
  FRasterizer = std::move(Rasterizer);
}

bool TPlatformFont::HasFace() const { return FRasterizer != nullptr; }

int32_t TPlatformFont::Ascent() const { return FRasterizer ? FRasterizer->Ascent() : 0; }

int32_t TPlatformFont::Descent() const { return FRasterizer ? FRasterizer->Descent() : 0; }

TTextExtent TPlatformFont::TextExtent(std::string_view Text) const {
  return FRasterizer ? FRasterizer->Extent(Text) : TTextExtent{};
}

void TPlatformFont::TextOut(std::string_view Text, int32_t X, int32_t Y, const TByteRows& Rows) const {
  if (FRasterizer) FRasterizer->Draw(Text, X, Y, Rows);
}

}  // namespace kvx
