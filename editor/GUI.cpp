#include "editor/GUI.h"

#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "editor/KVX_Artwork.h"
#include "editor/KVX_WebAddress.h"
#include "effect/Process.h"
#include "gui/KVX_GuiLabel.h"
#include "gui/KVX_GuiPixelMap.h"
#include "gui/KVX_GuiResample.h"
#include "gui/KVX_GuiSlider.h"
#include "gui/KVX_GuiStitchedButton.h"
#include "gui/KVX_GuiStitchedDial.h"
#include "gui/KVX_GuiStitchedPngList.h"
#include "gui/KVX_GuiStitchedSwitch.h"
#include "platform/KVX_Font.h"
#include "platform/KVX_ExtCtrls.h"
#include "platform/KVX_Menus.h"
#include "platform/KVX_NumberFormat.h"
#include "platform/KVX_ScaleChoice.h"
#include "platform/KVX_Shell.h"
#include "platform/KVX_Streams.h"
#include "platform/KVX_Timers.h"
#include "png/KVX_GuiPng.h"

namespace kvx {

namespace {

// Colours of the layout, as the window system writes them (0x00BBGGRR).
constexpr TColor CSwitchColor = 0x0192D8;  // #D89201
constexpr TColor CSlideColor = 0x729B6A;   // #6A9B72

// The artwork of the layout is the embedded PNG files, decoded by our codec once per process and
// kept, at each scale once it is first asked for: every window after the first takes the
// decoded pixels (opening the editor again then costs no PNG decoding and no resampling).
// 100 % shows the 1x renders and 200 % the 2x renders as they are; 125 to 175 % are the 2x
// renders averaged down, frame by frame, to ScaleLength of each frame's size. A 1x render is
// never enlarged. The LEDs are shown smaller than their render at every scale: the image scales
// them down itself. The editors of several plug-in instances may open on different threads,
// hence the locks; they are never taken on an audio thread.

// A PNG decoded into Map. With TakeSize the map takes the picture's size first; without, Map
// must have it already: Map may be a view of rows of a larger buffer, and none of its pixels are
// cleared first (the decoder writes every one).
void DecodeArtwork(std::span<const uint8_t> Data, TGuiCustomPixelMap& Map, bool TakeSize = false) {
  TMemoryStream Stream(std::vector<uint8_t>(Data.begin(), Data.end()));
  TPortableNetworkGraphicPixel32 Png;
  Png.LoadFromStream(Stream);
  if (TakeSize) Map.SetSize(static_cast<int32_t>(Png.Width()), static_cast<int32_t>(Png.Height()));
  KVX_ASSERT(Png.Width() == Map.Width() && Png.Height() == Map.Height(), "GUI");
  Png.DrawToPixelMap(Map);
}

// A buffer of Width x Height pixels left as the allocator gives it: the decoder or the filter
// writes every pixel, and the pages of parts never drawn are never touched.
std::shared_ptr<TPixel32[]> UnclearedPixels(int32_t Width, int32_t Height) {
  const size_t Count = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  auto* Bytes = new uint8_t[Count * sizeof(TPixel32)];
  return std::shared_ptr<TPixel32[]>(reinterpret_cast<TPixel32*>(Bytes),
                                     [](TPixel32* P) { delete[] reinterpret_cast<uint8_t*>(P); });
}

// A map showing rows Top .. Top + Rows - 1 of a Width-wide buffer.
void ViewRows(TGuiPixelMapMemory& View, TPixel32* Pixels, int32_t Width, int32_t Top, int32_t Rows) {
  View.ShareBuffer(nullptr, Pixels + static_cast<size_t>(Top) * static_cast<size_t>(Width), Width, Rows);
}

// A stitched picture (button, knobs, switches) at one scale, shared by the image lists of every
// window: the lists show its pixels rather than copies. Its frames are made part by part, when
// a control first draws one of them: at 200 % a part is one of the PNGs the 2x render is stored
// in, at 125 to 175 % that PNG averaged down frame by frame; at 100 % the 1x render is one part.
// A window opening shows a few frames of each knob, so most of the knob strips are never
// decoded. Two windows on two threads may ask for parts at once: a part is made under the
// strip's lock, and its flag, set after its pixels, lets later readers skip the lock.
class TArtworkStrip final : public TGuiSharedPicture {
 public:
  TArtworkStrip(TArtworkPicture Picture, int32_t Percent) : FPicture(Picture), FPercent(Percent) {
    const TArtworkInfo& Info = ArtworkInfo(Picture);
    FGlyphs = Info.GlyphCount;
    FFrameWidth = ScaleLength(Info.Width, Percent);
    FFrameHeight = ScaleLength(Info.Height / Info.GlyphCount, Percent);
    FPartGlyphs = Percent == 100 ? FGlyphs : ArtworkPartGlyphs2x(Picture);
    FParts = FGlyphs / FPartGlyphs;
    KVX_ASSERT(FParts * FPartGlyphs == FGlyphs, "GUI");
    FPixels = UnclearedPixels(FFrameWidth, FFrameHeight * FGlyphs);
    FReady = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(FParts));
  }
  int32_t Width() const override { return FFrameWidth; }
  int32_t Height() const override { return FFrameHeight * FGlyphs; }
  const TPixel32* Pixels() const override { return FPixels.get(); }
  void PrepareRows(int32_t Top, int32_t Bottom) const override {
    const int32_t PartRows = FFrameHeight * FPartGlyphs;
    for (int32_t Part = std::max(Top, 0) / PartRows; Part < FParts && Part * PartRows < Bottom; ++Part) {
      std::atomic<bool>& Ready = FReady[static_cast<size_t>(Part)];
      if (Ready.load(std::memory_order_acquire)) continue;
      std::lock_guard<std::mutex> Lock(FMutex);
      if (Ready.load(std::memory_order_relaxed)) continue;
      MakePart(Part);
      FBytes.fetch_add(int64_t{FFrameWidth} * PartRows * 4, std::memory_order_relaxed);
      Ready.store(true, std::memory_order_release);
    }
  }
  // Bytes of the parts made so far.
  int64_t MemoryBytes() const { return FBytes.load(std::memory_order_relaxed); }

 private:
  void MakePart(int32_t Part) const {
    const int32_t PartRows = FFrameHeight * FPartGlyphs;
    TGuiPixelMapMemory Target;
    ViewRows(Target, FPixels.get(), FFrameWidth, Part * PartRows, PartRows);
    if (FPercent == 100) return DecodeArtwork(ArtworkData(FPicture), Target);
    if (FPercent == 200) return DecodeArtwork(ArtworkData2x(FPicture, Part), Target);
    const TArtworkInfo& Info = ArtworkInfo(FPicture);
    const int32_t SourceFrame = 2 * (Info.Height / Info.GlyphCount);
    const int32_t SourceWidth = 2 * Info.Width, SourceRows = SourceFrame * FPartGlyphs;
    const std::shared_ptr<TPixel32[]> Pixels = UnclearedPixels(SourceWidth, SourceRows);
    TGuiPixelMapMemory Source;
    ViewRows(Source, Pixels.get(), SourceWidth, 0, SourceRows);
    DecodeArtwork(ArtworkData2x(FPicture, Part), Source);
    for (int32_t f = 0; f < FPartGlyphs; ++f)
      AreaAverage(Source, Bounds(0, f * SourceFrame, SourceWidth, SourceFrame), Target,
                  Bounds(0, f * FFrameHeight, FFrameWidth, FFrameHeight));
  }

  TArtworkPicture FPicture;
  int32_t FPercent;
  int32_t FGlyphs = 1, FFrameWidth = 0, FFrameHeight = 0, FPartGlyphs = 1, FParts = 1;
  std::shared_ptr<TPixel32[]> FPixels;
  mutable std::unique_ptr<std::atomic<bool>[]> FReady;
  mutable std::mutex FMutex;
  mutable std::atomic<int64_t> FBytes{0};
};

class TArtworkCache {
 public:
  // The shared stitched picture of the artwork at a scale, its parts made when drawn.
  static std::shared_ptr<const TArtworkStrip> Strip(TArtworkPicture Picture, int32_t Percent) {
    const int32_t Slot = ScaleSlot(Picture, Percent);
    std::lock_guard<std::mutex> Lock(Mutex());
    std::shared_ptr<const TArtworkStrip>& S = Strips()[static_cast<size_t>(Slot)][Picture];
    if (!S) S = std::make_shared<TArtworkStrip>(Picture, CUiScales[Slot]);
    return S;
  }
  static const TBitmap& Bitmap(TArtworkPicture Picture, int32_t Percent) {
    TEntry& E = Entry(Picture, Percent);
    std::lock_guard<std::mutex> Lock(Mutex());
    if (E.Bitmap.Empty() && E.Map.Width() > 0) {
      E.Bitmap.SetSize(E.Map.Width(), E.Map.Height());
      for (int32_t y = 0; y < E.Map.Height(); ++y)
        std::memcpy(E.Bitmap.ScanLine(y), E.Map.ScanLine(y), static_cast<size_t>(E.Map.Width()) * 4);
      // A picture shown by an image needs its pixels only once; a 2x render of the source of
      // the scales in between is kept as a map.
      if (Picture != apLEDOn && Picture != apLEDOff && Percent != 200) E.Map.SetSize(0, 0);
    }
    return E.Bitmap;
  }
  // Bytes of decoded pixels the cache holds (pixel maps, bitmaps and the parts of the strips).
  static int64_t MemoryBytes() {
    std::lock_guard<std::mutex> Lock(Mutex());
    int64_t Bytes = 0;
    for (const auto& Scale : Entries())
      for (const TEntry& E : Scale)
        Bytes += int64_t{E.Map.Width()} * E.Map.Height() * 4 + int64_t{E.Bitmap.Width()} * E.Bitmap.Height() * 4;
    for (const auto& Scale : Strips())
      for (const auto& S : Scale)
        if (S) Bytes += S->MemoryBytes();
    return Bytes;
  }

 private:
  struct TEntry {
    bool Decoded = false;
    TGuiPixelMapMemory Map;
    TBitmap Bitmap;
  };
  static constexpr int32_t CScaleCount = static_cast<int32_t>(std::size(CUiScales));
  static std::mutex& Mutex() {
    static std::mutex M;
    return M;
  }
  static std::array<std::array<TEntry, apCount>, CScaleCount>& Entries() {
    static std::array<std::array<TEntry, apCount>, CScaleCount> E;
    return E;
  }
  static std::array<std::array<std::shared_ptr<const TArtworkStrip>, apCount>, CScaleCount>& Strips() {
    static std::array<std::array<std::shared_ptr<const TArtworkStrip>, apCount>, CScaleCount> S;
    return S;
  }
  // Called with the lock held.
  static TEntry& Locked(TArtworkPicture Picture, int32_t Slot) {
    TEntry& E = Entries()[static_cast<size_t>(Slot)][Picture];
    if (E.Decoded) return E;
    const int32_t Percent = CUiScales[Slot];
    if (Percent == 100) {
      DecodeArtwork(ArtworkData(Picture), E.Map, true);
    } else if (Percent == 200) {
      DecodeArtwork(ArtworkData2x(Picture), E.Map, true);
    } else {
      // From the 2x render: the one 200 % keeps if it was shown, else one decoded for this and
      // let go (a scale in between keeps only its own pixels).
      const TArtworkInfo& Info = ArtworkInfo(Picture);
      TEntry& Two = Entries()[static_cast<size_t>(Slot2x())][Picture];
      TGuiPixelMapMemory Decoded;
      const bool Kept = Two.Decoded && Two.Map.Width() > 0;
      if (!Kept) DecodeArtwork(ArtworkData2x(Picture), Decoded, true);
      AreaAverageFrames(Kept ? Two.Map : Decoded, Info.GlyphCount, ScaleLength(Info.Width, Percent),
                        ScaleLength(Info.Height / Info.GlyphCount, Percent), E.Map);
    }
    E.Decoded = true;
    return E;
  }
  static int32_t Slot2x() { return CScaleCount - 1; }
  static int32_t ScaleSlot(TArtworkPicture Picture, int32_t Percent) {
    ArtworkInfo(Picture);  // an index outside the artwork fails its assertion
    int32_t Slot = 0;
    while (Slot < CScaleCount && CUiScales[Slot] != Percent) ++Slot;
    KVX_ASSERT(Slot < CScaleCount, "GUI");
    // The LEDs take their one render at every scale.
    if (!HasArtwork2x(Picture)) Slot = 0;
    return Slot;
  }
  static TEntry& Entry(TArtworkPicture Picture, int32_t Percent) {
    const int32_t Slot = ScaleSlot(Picture, Percent);
    std::lock_guard<std::mutex> Lock(Mutex());
    return Locked(Picture, Slot);
  }
};

void LoadPicture(TImage& Image, TArtworkPicture Picture, int32_t Percent) {
  Image.Picture().SetBitmap(TArtworkCache::Bitmap(Picture, Percent));
}

// A handler of the form bound to an event. The controls report changes from their own
// after-load steps (a stitched control moves to glyph 0 when it links its item, once its own
// loading state has ended), while the window's layout is still incomplete: a handler acting then
// would write the layout's values (Drive 100, ...) over the module's at every open and tell the
// host. Until the window has finished loading, and once it is being destroyed, events are
// ignored; FormShow brings the controls to the module afterwards.
template <void (TWndGUI::*Handler)(TObject*)>
TNotifyEvent Bind(TWndGUI* Form) {
  return [Form](TObject* Sender) {
    const TComponentState State = Form->ComponentState();
    if (State.Contains(csLoading) || State.Contains(csDestroying)) return;
    (Form->*Handler)(Sender);
  };
}

void SetLayoutFont(TFont& Font, int32_t Height, bool Bold, TColor Color) {
  Font.SetName("Lucida Console");
  Font.SetHeight(Height);
  Font.SetStyle(Bold ? TFontStyles{fsBold} : TFontStyles{});
  Font.SetColor(Color);
}

}  // namespace

// ---- construction and destruction -----------------------------------------------------------

TPoint TWndGUI::ClientSizeAt(int32_t Percent) {
  return TPoint{ScaleLength(CFaceWidth, Percent), ScaleLength(CFaceHeight, Percent)};
}

TWndGUI::TWndGUI(TCustomVSTModule* Owner, std::unique_ptr<TWindowBackend> Backend, int32_t Percent)
    : TForm(nullptr, std::move(Backend)),
      FModule(Owner),
      FParameters(dynamic_cast<TVSTModuleWithPrograms*>(Owner)) {
  // The tool tips and the slider's menu speak in the platform's text.
  UseFontOverlayText(*this);
  // Built at its scale from the start (no layout at 100 % first); ScaleChanged is not called
  // before the layout exists.
  if (Percent == 0) Percent = Owner != nullptr ? Owner->EditorScale() : CUiScaleDefault;
  SetScalePercent(Percent);
  BeginLoading();
  ApplyLayout();
  EndLoading();
  // From now on the module pushes its changes here.
  if (auto* Module = dynamic_cast<TProcessModule*>(FModule)) Module->EditorLink().Attach(this);
}

TWndGUI::~TWndGUI() {
  // The module stops pushing changes (and drops its marks) before anything goes; a gesture
  // still open ends first, while the module is there to tell the host.
  if (TProcessEditorLink* Link = EditorLink()) {
    Guarded([this] { EndGestures(); });
    Link->Detach(this);
  }
  BeginDestruction();
  FreeComponents();
}

void TWndGUI::FreeComponents() {
  // The faces with all their controls first, so that no control is linked to the image list
  // or names the popup menu when those go.
  TPanel* Front = PanelFront;
  TPanel* Back = PanelBack;
  PanelFront = PanelBack = nullptr;
  LEDOff = LEDOn = ImgFront = ImgBack = ImgRotateFront = ImgRotateBack = nullptr;
  DialLevel = DialOutput = DialTone = DialDrive = nullptr;
  SwitchStereoMono = SwitchSymmetric = SwitchOversampling = SwitchMode = nullptr;
  LblByKVX = LblInputLevelCaption = LblWebSite = nullptr;
  SliderInput = nullptr;
  ButtonBypass = nullptr;
  delete Front;
  delete Back;
  TGuiStitchedPNGList* List = GSPL;
  GSPL = nullptr;
  delete List;
  TPopupMenu* Menu = SliderPopupMenu;
  SliderPopupMenu = nullptr;
  Setto01 = nullptr;  // the menu frees its item
  delete Menu;
  Menu = SizePopupMenu;
  SizePopupMenu = nullptr;
  delete Menu;
}

void TWndGUI::ScaleChanged() {
  if (PanelFront == nullptr) return;
  EndGestures();
  const bool BackShown = PanelBack->Visible();
  FDragControl = FWheelControl = nullptr;
  FDragIndex = FWheelIndex = -1;
  FreeComponents();
  BeginLoading();
  ApplyLayout();
  EndLoading();
  if (BackShown) UpdateVisibility();
  FormShow(this);
  Invalidate();
}

int64_t TWndGUI::ArtworkMemoryBytes() { return TArtworkCache::MemoryBytes(); }

std::unique_ptr<TTopLevelWindow> TWndGUI::Create(TCustomVSTModule* Owner) {
  try {
    return std::make_unique<TWndGUI>(Owner);
  } catch (...) {
    // A window that cannot be built is no window: effEditOpen answers 0.
    return nullptr;
  }
}

void TWndGUI::ApplyLayout() {
  // Creates a component owned by the window, named, on its face, at its place.
  // Every length below is in layout pixels; S gives it at the window's scale.
  auto S = [this](int32_t Length) { return Scaled(Length); };
  auto Place = [this, &S](auto*& Field, const char* Name, TWinControl* Parent, int32_t Left, int32_t Top,
                          int32_t Width, int32_t Height) {
    Field = new std::remove_reference_t<decltype(*Field)>(this);
    Field->SetName(Name);
    Field->SetParent(Parent);
    Field->SetBounds(S(Left), S(Top), S(Width), S(Height));
  };

  // The window.
  SetCaption("KVX ub37t v0.7");
  SetBorderStyle(bsNone);
  SetClientSize(S(554), S(353));
  SetColor(clWhite);
  SetLayoutFont(Font(), -11, false, clBlack);
  SetPosition(poDesktopCenter);
  SetAutoSize(true);
  OnShow = Bind<&TWndGUI::FormShow>(this);

  // The front face, in paint order.
  Place(PanelFront, "PanelFront", this, 0, 0, 254, 353);
  PanelFront->SetBevelOuter(bvNone);
  PanelFront->SetAutoSize(true);

  Place(ImgFront, "ImgFront", PanelFront, 0, 0, 254, 353);
  LoadPicture(*ImgFront, apFront, ScalePercent());
  ImgFront->SetAutoSize(true);
  ImgFront->OnClick = Bind<&TWndGUI::ImgFrontClick>(this);

  Place(LblByKVX, "LblByKVX", PanelFront, 158, 172, 62, 23);
  LblByKVX->SetCaption("by KVX");
  SetLayoutFont(LblByKVX->Font(), 14, true, clWhite);
  LblByKVX->SetFontOversampling(fo16x);
  LblByKVX->GuiFont().SetScalePercent(ScalePercent());
  LblByKVX->SetTransparent(true);
  LblByKVX->SetHint("Visit website");
  LblByKVX->SetShowHint(true);
  LblByKVX->OnClick = Bind<&TWndGUI::LblByKVXClick>(this);

  Place(LblInputLevelCaption, "LblInputLevelCaption", PanelFront, 8, 327, 200, 10);
  LblInputLevelCaption->SetCaption("INPUT LEVEL");
  SetLayoutFont(LblInputLevelCaption->Font(), -9, false, clWhite);
  LblInputLevelCaption->SetFontOversampling(fo16x);
  LblInputLevelCaption->GuiFont().SetScalePercent(ScalePercent());
  // Text keeps its size in points, so its height does not follow ScaleLength exactly: the box
  // grows to the text's height where the rounded box would clip it (125 to 200 %).
  LblInputLevelCaption->SetHeight(
      std::max(S(10), LblInputLevelCaption->GuiFont().TextExtent("INPUT LEVEL -20dB").cy));
  LblInputLevelCaption->SetTransparent(true);

  Place(LEDOff, "LEDOff", PanelFront, 207, 103, 9, 9);
  LoadPicture(*LEDOff, apLEDOff, ScalePercent());
  LEDOff->SetProportional(true);
  LEDOff->SetTransparent(true);
  LEDOff->SetVisible(false);

  Place(LEDOn, "LEDOn", PanelFront, 194, 89, 35, 35);
  LoadPicture(*LEDOn, apLEDOn, ScalePercent());
  LEDOn->SetProportional(true);
  LEDOn->SetTransparent(true);

  Place(ImgRotateFront, "ImgRotateFront", PanelFront, 118, 296, 18, 14);
  LoadPicture(*ImgRotateFront, apArrowFront, ScalePercent());
  ImgRotateFront->SetTransparent(true);
  ImgRotateFront->SetHint("To options window");
  ImgRotateFront->SetShowHint(true);
  ImgRotateFront->OnClick = Bind<&TWndGUI::ImgRotateFrontClick>(this);

  // A press of the left button on a knob or the slider begins its drag gesture, the release
  // ends it.
  auto BindPress = [this](TControl* Control, TOverdriveParameter Index) {
    Control->OnMouseDown = [this, Index](TObject* Sender, TMouseButton Button, TShiftState, int32_t, int32_t) {
      if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
      ControlMouseDown(static_cast<const TControl*>(Sender), Index, Button);
    };
    Control->OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState, int32_t, int32_t) {
      if (ComponentState().Contains(csDestroying)) return;
      ControlMouseUp(static_cast<const TControl*>(Sender), Button);
    };
  };
  // Drags and wheel steps stay in layout units: the drag range grows with the scale (a drag of
  // 80 device pixels at 200 % moves a knob as 40 do at 100 %), and the wheel step with it, so a
  // notch moves a knob as far at every scale.
  const float Factor = static_cast<float>(UiScaleFactor(ScalePercent()));
  auto MakeDial = [&Place, Factor](const char* Name, TWinControl* Face, int32_t Left, int32_t Top, int32_t Size,
                                   float Min, float Max, float Value, TNotifyEvent OnChange) {
    TGuiStitchedDial* Dial = nullptr;
    Place(Dial, Name, Face, Left, Top, Size, Size);
    Dial->SetMin(Min);
    Dial->SetMax(Max);
    Dial->SetValue(Value);
    Dial->SetDefaultValue(0);
    Dial->SetScrollRange(400 * Factor);
    Dial->SetWheelStep(1 * Factor);
    Dial->SetTransparent(true);
    Dial->OnChange = std::move(OnChange);
    return Dial;
  };
  DialLevel = MakeDial("DialLevel", PanelFront, 31, 37, 59, 0, 100, 0, Bind<&TWndGUI::DialLevelChange>(this));
  DialOutput = MakeDial("DialOutput", PanelFront, 163, 37, 59, -100, 100, 0, Bind<&TWndGUI::DialOutputChange>(this));
  DialTone = MakeDial("DialTone", PanelFront, 97, 37, 59, -15, 15, 0, Bind<&TWndGUI::DialToneChange>(this));
  BindPress(DialLevel, opLevel);
  BindPress(DialOutput, opOutput);
  BindPress(DialTone, opTone);

  Place(ButtonBypass, "ButtonBypass", PanelFront, 80, 201, 94, 94);
  ButtonBypass->SetTransparent(true);
  ButtonBypass->OnClick = Bind<&TWndGUI::ButtonBypassClick>(this);

  Place(SliderInput, "SliderInput", PanelFront, 9, 338, 235, 7);
  SliderInput->SetMin(-200);
  SliderInput->SetMax(200);
  SliderInput->SetValue(0);
  SliderInput->SetDefaultValue(0);
  SliderInput->SetColor(clWhite);
  SliderInput->SetParentColor(false);
  SliderInput->SetSlideColor(CSlideColor);
  SliderInput->SetBorderColor(clBlack);
  SliderInput->SetBorderRadius(10 * Factor);
  SliderInput->SetBorderWidth(0);
  SliderInput->SetCaption("");
  SliderInput->SetReadOnly(false);
  SliderInput->SetTransparent(true);
  SliderInput->OnChange = Bind<&TWndGUI::SliderInputChange>(this);
  BindPress(SliderInput, opInput);

  // The back face.
  Place(PanelBack, "PanelBack", this, 300, 0, 254, 353);
  PanelBack->SetBevelOuter(bvNone);
  PanelBack->SetAutoSize(true);
  PanelBack->SetVisible(false);

  Place(ImgBack, "ImgBack", PanelBack, 0, 0, 254, 353);
  LoadPicture(*ImgBack, apBack, ScalePercent());
  ImgBack->SetAutoSize(true);
  ImgBack->OnClick = Bind<&TWndGUI::ImgBackClick>(this);

  Place(ImgRotateBack, "ImgRotateBack", PanelBack, 118, 296, 18, 14);
  LoadPicture(*ImgRotateBack, apArrowBack, ScalePercent());
  ImgRotateBack->SetTransparent(true);
  ImgRotateBack->SetHint("To main window");
  ImgRotateBack->SetShowHint(true);
  ImgRotateBack->OnClick = Bind<&TWndGUI::ImgRotateBackClick>(this);

  Place(LblWebSite, "LblWebSite", PanelBack, 48, 267, 157, 23);
  LblWebSite->SetCaption(std::string(CMakerHostName));
  LblWebSite->SetAlignment(taCenter);
  SetLayoutFont(LblWebSite->Font(), 14, true, clWhite);
  LblWebSite->SetFontOversampling(fo16x);
  LblWebSite->GuiFont().SetScalePercent(ScalePercent());
  LblWebSite->SetTransparent(true);
  LblWebSite->SetHint("Visit website");
  LblWebSite->SetShowHint(true);
  LblWebSite->OnClick = Bind<&TWndGUI::LblWebSiteClick>(this);

  auto MakeSwitch = [this, &Place](const char* Name, int32_t Left, int32_t Top, bool Colored, const char* Hint,
                           TNotifyEvent OnChange) {
    TGuiStitchedSwitch* Switch = nullptr;
    Place(Switch, Name, PanelBack, Left, Top, 38, 38);
    Switch->SetGlyphIndex(0);
    Switch->SetDefaultGlyphIndex(0);
    if (Colored) Switch->SetColor(CSwitchColor);
    Switch->SetTransparent(true);
    Switch->SetHint(Hint);
    Switch->OnChange = std::move(OnChange);
    return Switch;
  };
  SwitchStereoMono = MakeSwitch("SwitchStereoMono", 19, 197, true, "Stereo",
                                Bind<&TWndGUI::SwitchStereoMonoChange>(this));
  DialDrive = MakeDial("DialDrive", PanelBack, 43, 62, 50, 0, 100, 100, Bind<&TWndGUI::DialDriveChange>(this));
  BindPress(DialDrive, opDrive);
  SwitchSymmetric = MakeSwitch("SwitchSymmetric", 128, 134, true, "Asymmetrical",
                               Bind<&TWndGUI::SwitchSymmetricChange>(this));
  SwitchOversampling = MakeSwitch("SwitchOversampling", 128, 64, true, "Oversampling",
                                  Bind<&TWndGUI::SwitchOversamplingChange>(this));
  SwitchMode = MakeSwitch("SwitchMode", 19, 134, false, "Mode", Bind<&TWndGUI::SwitchModeChange>(this));

  // The stitched artwork, already decoded (an item without a PNG of its own keeps these pixels
  // when the list renders its PNGs after loading).
  GSPL = new TGuiStitchedPNGList(this);
  GSPL->SetName("GSPL");
  for (TArtworkPicture Picture : {apButton, apKnob, apKnob2, apSwitch2, apSwitch3}) {
    const TArtworkInfo& Info = ArtworkInfo(Picture);
    TGuiStitchedPNGCollectionItem* Item = GSPL->Add();
    // Each frame at the size its control takes: ScaleLength of the frame, never of the strip.
    // The item shows the process's pixels, made when a control first draws them.
    Item->SharePicture(TArtworkCache::Strip(Picture, ScalePercent()));
    Item->SetDisplayName(Info.DisplayName);
    Item->SetGlyphCount(Info.GlyphCount);
    Item->SetStitchKind(skVertical);
  }

  SliderPopupMenu = new TPopupMenu(this);
  SliderPopupMenu->SetName("SliderPopupMenu");
  Setto01 = new TMenuItem(this);
  Setto01->SetName("Setto01");
  Setto01->SetCaption("Set to default (0)");
  Setto01->OnClick = Bind<&TWndGUI::Setto01Click>(this);
  SliderPopupMenu->Add(Setto01);

  // The Size menu of the faces' background pictures (a right click where no control is): its
  // title, then the scales with the one in force checked.
  SizePopupMenu = new TPopupMenu(this);
  SizePopupMenu->SetName("SizePopupMenu");
  auto* Title = new TMenuItem(this);
  Title->SetCaption("Size");
  Title->SetEnabled(false);
  SizePopupMenu->Add(Title);
  for (int32_t Percent : CUiScales) {
    auto* Item = new TMenuItem(this);
    Item->SetCaption(std::to_string(Percent) + " %");
    Item->SetTag(Percent);
    Item->SetChecked(Percent == ScalePercent());
    Item->OnClick = Bind<&TWndGUI::SizeItemClick>(this);
    SizePopupMenu->Add(Item);
  }

  // References between components, resolved once every component exists.
  struct TImageLink {
    TGuiCustomImageControl* Control;
    int32_t Index;
  };
  for (const TImageLink& L : {TImageLink{DialLevel, 1}, TImageLink{DialOutput, 1}, TImageLink{DialTone, 1},
                              TImageLink{ButtonBypass, 0}, TImageLink{SwitchStereoMono, 3},
                              TImageLink{DialDrive, 2}, TImageLink{SwitchSymmetric, 3},
                              TImageLink{SwitchOversampling, 4}, TImageLink{SwitchMode, 3}}) {
    L.Control->SetImageList(GSPL);
    L.Control->SetImageIndex(L.Index);
  }
  SliderInput->SetPopupMenu(SliderPopupMenu);
  ImgFront->SetPopupMenu(SizePopupMenu);
  ImgBack->SetPopupMenu(SizePopupMenu);
}

// ---- the owner ------------------------------------------------------------------------------

TProcessModule& TWndGUI::ProcessModule() const {
  auto* Module = dynamic_cast<TProcessModule*>(FModule);
  KVX_ASSERT(Module != nullptr, "GUI");
  return *Module;
}

float TWndGUI::Parameter(TOverdriveParameter Index) const {
  return FParameters != nullptr ? FParameters->GetParameter(Index) : 0.0f;
}

template <class F>
void TWndGUI::Report(F&& Action) noexcept {
  // The module calls the updates from its parameter handling: an error stops here and goes to
  // the window's message handling, never back into the module or the host.
  Guarded(std::forward<F>(Action));
}

// ---- update operations ----------------------------------------------------------------------

void TWndGUI::UpdateDialFrom(TGuiStitchedDial* Dial, TOverdriveParameter Index) {
  Report([&] {
    const float v = Parameter(Index);
    if (Dial->Value() != v) Dial->SetValue(v);
  });
}

void TWndGUI::UpdateDrive() { UpdateDialFrom(DialDrive, opDrive); }
void TWndGUI::UpdateTone() { UpdateDialFrom(DialTone, opTone); }
void TWndGUI::UpdateLevel() { UpdateDialFrom(DialLevel, opLevel); }
void TWndGUI::UpdateOutput() { UpdateDialFrom(DialOutput, opOutput); }

void TWndGUI::UpdateLED() {
  Report([&] {
    const bool Bypassed = ProcessModule().Bypass();
    // Hide first, then show: exactly one LED is visible at any paint.
    if (Bypassed) {
      LEDOn->SetVisible(false);
      LEDOff->SetVisible(true);
    } else {
      LEDOff->SetVisible(false);
      LEDOn->SetVisible(true);
    }
  });
}

int32_t TWndGUI::StereoMonoGlyph() const { return static_cast<int32_t>(std::nearbyint(Parameter(opStereo))); }
int32_t TWndGUI::ModeGlyph() const { return static_cast<int32_t>(std::nearbyint(Parameter(opMode))); }

int32_t TWndGUI::SymmetricGlyph() const {
  // Inverted: glyph 0 shows symmetric operation, glyph 1 asymmetric.
  return std::abs(static_cast<int32_t>(std::nearbyint(Parameter(opSymmetric))) - 1);
}

int32_t TWndGUI::OversamplingGlyph() const {
  const auto* Module = dynamic_cast<const TProcessModule*>(FModule);
  const int32_t Factor = Module != nullptr ? Module->OSFactor() : 1;
  return Factor == 8 ? 1 : Factor == 16 ? 2 : 0;
}

void TWndGUI::UpdateStereoMono() {
  Report([&] {
    const int32_t r = StereoMonoGlyph();
    if (r != SwitchStereoMono->GlyphIndex()) SwitchStereoMono->SetGlyphIndex(r);
  });
}

void TWndGUI::UpdateMode() {
  Report([&] {
    const int32_t r = ModeGlyph();
    if (r != SwitchMode->GlyphIndex()) SwitchMode->SetGlyphIndex(r);
  });
}

void TWndGUI::UpdateSymmetric() {
  Report([&] {
    const int32_t r = static_cast<int32_t>(std::nearbyint(Parameter(opSymmetric)));
    if (r == SwitchSymmetric->GlyphIndex()) SwitchSymmetric->SetGlyphIndex(std::abs(r - 1));
  });
}

void TWndGUI::UpdateOversampling() {
  Report([&] {
    const int32_t g = OversamplingGlyph();
    if (g != SwitchOversampling->GlyphIndex()) SwitchOversampling->SetGlyphIndex(g);
  });
}

void TWndGUI::UpdateInput() {
  Report([&] {
    const float v = Parameter(opInput);
    if (SliderInput->Value() != v) SliderInput->SetValue(v);
    const std::string Separator = FModule != nullptr ? FModule->DecimalSeparator() : ".";
    const double dB = RoundToDecimals(static_cast<double>(SliderInput->Value()) / 10, 4);
    LblInputLevelCaption->SetCaption("INPUT LEVEL " + FloatToStrGeneral(dB, 15, Separator) + "dB");
  });
}

void TWndGUI::FormShow(TObject*) {
  UpdateDrive();
  UpdateTone();
  UpdateLevel();
  UpdateLED();
  UpdateStereoMono();
  UpdateSymmetric();
  UpdateOversampling();
  UpdateMode();
  UpdateInput();
  UpdateOutput();
}

void TWndGUI::Update() {
  if (FChosenScale != 0) Guarded([this] { ApplyChosenScale(); });
  if (TProcessEditorLink* Link = EditorLink()) Guarded([Link] { Link->ApplyMarked(); });
  Guarded([this] {
    // A capture lost without a release (the window lost the focus, the control went away)
    // leaves no touch held in the host.
    if (FDragControl != nullptr && !(FDragControl->MouseCapture() && FDragControl->IsShowing())) EndDrag();
    if (FWheelControl != nullptr &&
        (ClockMilliseconds() - FWheelLastNotch >= CWheelGestureEnd || !FWheelControl->IsShowing()))
      EndWheelGesture();
  });
  TForm::Update();
}

void TWndGUI::UpdateVisibility() {
  // The hidden face's controls end their gestures.
  EndGestures();
  // The visible face hides first, so the window never sizes itself to both faces at once.
  TPanel* Shown = PanelFront->Visible() ? PanelFront : PanelBack;
  TPanel* Hidden = Shown == PanelFront ? PanelBack : PanelFront;
  Shown->SetVisible(false);
  Hidden->SetVisible(true);
}

// ---- gestures --------------------------------------------------------------------------------

void TWndGUI::BeginGesture(int32_t Index) {
  const uint32_t Bit = 1u << Index;
  if ((FOpenGestures & Bit) != 0 || FParameters == nullptr) return;
  FOpenGestures |= Bit;
  FParameters->BeginEdit(Index);
}

void TWndGUI::EndGesture(int32_t Index) {
  const uint32_t Bit = 1u << Index;
  if ((FOpenGestures & Bit) == 0) return;
  // Closed before the host hears it: a host that calls back in the middle finds it closed.
  FOpenGestures &= ~Bit;
  if (FParameters != nullptr) FParameters->EndEdit(Index);
}

void TWndGUI::StartDrag(const TControl* Source, TOverdriveParameter Index) {
  if (FDragControl == Source && FDragIndex == Index) return;
  EndDrag();
  // Another gesture starts: a wheel gesture in progress ends first.
  EndWheelGesture();
  FDragControl = Source;
  FDragIndex = Index;
  BeginGesture(Index);
}

void TWndGUI::EndDrag() {
  const int32_t Index = FDragIndex;
  FDragControl = nullptr;
  FDragIndex = -1;
  if (Index >= 0) EndGesture(Index);
}

void TWndGUI::EndWheelGesture() {
  const int32_t Index = FWheelIndex;
  FWheelControl = nullptr;
  FWheelIndex = -1;
  if (Index >= 0) EndGesture(Index);
}

void TWndGUI::EndGestures() {
  EndDrag();
  EndWheelGesture();
  for (int32_t i = 0; i < opCount; ++i) EndGesture(i);
}

void TWndGUI::ControlMouseDown(const TControl* Source, TOverdriveParameter Index, TMouseButton Button) {
  if (Button == mbLeft) StartDrag(Source, Index);
}

void TWndGUI::ControlMouseUp(const TControl* Source, TMouseButton Button) {
  if (Button == mbLeft && Source == FDragControl) EndDrag();
}

TWndGUI::TGestureKind TWndGUI::InputKind(const TControl* Source, bool Knob) const {
  const TShiftState Shift = CurrentShiftState();
  // Only the left button moves the slider; a knob's other press that changes it is the Ctrl +
  // right click. (Whether a press event carries its own button differs between window systems;
  // moves always carry the buttons held.)
  if (Source->MouseCapture()) return !Knob || Shift.Contains(ssLeft) ? gkDrag : gkClick;
  if (Knob && (Shift & CButtonsHeld).Empty()) return gkWheel;
  return gkClick;
}

void TWndGUI::WriteParameter(const TControl* Source, TOverdriveParameter Index, float Value, TGestureKind Kind) {
  TProcessModule& Module = ProcessModule();
  // A change on the control being dragged belongs to its drag, whatever moved it.
  if (Kind == gkDrag || (Source != nullptr && Source == FDragControl && Index == FDragIndex)) {
    StartDrag(Source, Index);
    Module.SetParameter(Index, Value);
    return;
  }
  if (Kind == gkWheel) {
    if (FWheelControl != Source || FWheelIndex != Index) {
      EndWheelGesture();
      FWheelControl = Source;
      FWheelIndex = Index;
      BeginGesture(Index);
    }
    FWheelLastNotch = ClockMilliseconds();
    Module.SetParameter(Index, Value);
    return;
  }
  EndWheelGesture();
  // A parameter's gesture is never nested: one already open (a drag on another control bound to
  // it) keeps the change.
  if ((FOpenGestures & (1u << Index)) != 0) {
    Module.SetParameter(Index, Value);
    return;
  }
  BeginGesture(Index);
  Module.SetParameter(Index, Value);
  EndGesture(Index);
}

// ---- handlers -------------------------------------------------------------------------------

void TWndGUI::DialChange(const TGuiStitchedDial* Dial, TOverdriveParameter Index) {
  TProcessModule& Module = ProcessModule();
  const float v = Dial->Value();
  if (Module.GetParameter(Index) != v) WriteParameter(Dial, Index, v, InputKind(Dial, true));
}

void TWndGUI::DialDriveChange(TObject*) { DialChange(DialDrive, opDrive); }
void TWndGUI::DialToneChange(TObject*) { DialChange(DialTone, opTone); }
void TWndGUI::DialLevelChange(TObject*) { DialChange(DialLevel, opLevel); }
void TWndGUI::DialOutputChange(TObject*) { DialChange(DialOutput, opOutput); }

void TWndGUI::SliderInputChange(TObject*) {
  TProcessModule& Module = ProcessModule();
  const float v = SliderInput->Value();
  if (Module.GetParameter(opInput) != v) WriteParameter(SliderInput, opInput, v, InputKind(SliderInput, false));
}

void TWndGUI::ButtonBypassClick(TObject*) {
  TProcessModule& Module = ProcessModule();
  WriteParameter(ButtonBypass, opBypass, Module.Bypass() ? 0.0f : 1.0f, gkClick);
}

void TWndGUI::WriteSwitch(const TGuiStitchedSwitch* Switch, int32_t Glyph, TOverdriveParameter Index,
                          float Value) {
  // A switch moved by an update already shows the module's state: writing it again would tell
  // the host a change it made itself (and turn an Oversampling of 4 into an 8 sent back).
  if (Switch->GlyphIndex() == Glyph) return;
  WriteParameter(Switch, Index, Value, gkClick);
}

void TWndGUI::SwitchStereoMonoChange(TObject*) {
  ProcessModule();
  WriteSwitch(SwitchStereoMono, StereoMonoGlyph(), opStereo, SwitchStereoMono->GlyphIndex() == 1 ? 1.0f : 0.0f);
}

void TWndGUI::SwitchSymmetricChange(TObject*) {
  ProcessModule();
  WriteSwitch(SwitchSymmetric, SymmetricGlyph(), opSymmetric, SwitchSymmetric->GlyphIndex() == 1 ? 0.0f : 1.0f);
}

void TWndGUI::SwitchOversamplingChange(TObject*) {
  ProcessModule();
  const int32_t Glyph = SwitchOversampling->GlyphIndex();
  if (Glyph < 0 || Glyph > 2) return;
  constexpr float CFactors[3] = {1, 8, 16};
  WriteSwitch(SwitchOversampling, OversamplingGlyph(), opOversampling, CFactors[Glyph]);
}

void TWndGUI::SwitchModeChange(TObject*) {
  ProcessModule();
  WriteSwitch(SwitchMode, ModeGlyph(), opMode, SwitchMode->GlyphIndex() == 1 ? 1.0f : 0.0f);
}

void TWndGUI::Setto01Click(TObject*) { SliderInput->SetValue(0); }

void TWndGUI::SizeItemClick(TObject* Sender) {
  // The window is laid out anew at the new size, which frees this menu and its items: that
  // happens at the end of the pump, once the click has unwound.
  if (const auto* Item = dynamic_cast<const TMenuItem*>(Sender)) FChosenScale = static_cast<int32_t>(Item->Tag());
}

void TWndGUI::ApplyChosenScale() {
  const int32_t Percent = FChosenScale;
  FChosenScale = 0;
  if (!IsUiScale(Percent)) return;
  // The user's choice holds for every editor the process opens from now on; this one takes it
  // now, and the host is asked to resize its window.
  SetUserScaleChoice(Percent);
  if (FModule != nullptr) FModule->UpdateEditorScale();
  // A window its module does not host (or none) takes the scale itself.
  if (ScalePercent() != Percent) SetScalePercent(Percent);
}

void TWndGUI::OpenURL() { ShellOpen(std::string(CMakerWebAddress)); }
void TWndGUI::LblByKVXClick(TObject*) { OpenURL(); }
void TWndGUI::LblWebSiteClick(TObject*) { OpenURL(); }

void TWndGUI::ImgRotateFrontClick(TObject*) { UpdateVisibility(); }
void TWndGUI::ImgRotateBackClick(TObject*) { UpdateVisibility(); }

void TWndGUI::ResetOnCtrl() {
  TProcessModule& Module = ProcessModule();
  // The state of the event being dispatched: the high bit is set while Ctrl is down.
  // Each of the ten is a gesture of its own, in index order.
  if ((GetKeyState(VK_CONTROL) & 0x8000) != 0)
    Module.SetParamsToDefault([this](int32_t Index, float Value) {
      WriteParameter(nullptr, static_cast<TOverdriveParameter>(Index), Value, gkClick);
    });
}

void TWndGUI::ImgFrontClick(TObject*) { ResetOnCtrl(); }
void TWndGUI::ImgBackClick(TObject*) { ResetOnCtrl(); }

}  // namespace kvx
