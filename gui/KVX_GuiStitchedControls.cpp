/*
 * Draws one frame of a picture that holds several equal frames side by side or stacked, and keeps
 * the image controls that show such a frame in step with the collection item that owns the
 * picture. An item's glyph count and stitch kind setters notify each linked stitched control,
 * which clamps its glyph indexes and, when auto-sizing, resizes to one glyph. A control's
 * RebuildBuffer lets the base draw first, prepares the picture rows the glyph needs, then copies
 * the glyph into its buffer with DrawStitchedGlyph. Glyph indexes set while loading are stored raw
 * and checked in Loaded once the item is known.
 */
#include "gui/KVX_GuiStitchedControls.h"

#include <algorithm>

namespace kvx {

// The glyph has the Target's size, and glyph N starts N target widths (horizontal) or heights
// (vertical) into the picture; a glyph cut off by the picture's edge is copied only as far as the
// picture reaches.
void DrawStitchedGlyph(const TGuiCustomPixelMap& Picture, TGuiStitchKind Kind, int32_t GlyphIndex,
                       TGuiCustomPixelMap& Target) {
  if (GlyphIndex < 0 || Picture.IsEmpty() || Target.IsEmpty()) return;
  const int64_t Width = Target.Width();
  const int64_t Height = Target.Height();
  // The glyph's origin in the picture; 64-bit so that a large index cannot wrap around.
  int64_t SourceX = 0, SourceY = 0;
  if (Kind == skHorizontal) {
    SourceX = GlyphIndex * Width;
  } else if (Kind == skVertical) {
    SourceY = GlyphIndex * Height;
  } else {
    return;
  }
  // An index past the last glyph draws nothing.
  if (SourceX >= Picture.Width() || SourceY >= Picture.Height()) return;
  const int32_t Columns = static_cast<int32_t>(std::min<int64_t>(Width, Picture.Width() - SourceX));
  const int32_t Rows = static_cast<int32_t>(std::min<int64_t>(Height, Picture.Height() - SourceY));
  const TPixel32* Source = Picture.GetScanLine(static_cast<int32_t>(SourceY)) + SourceX;
  // Example: a 32 x 32 target over a 32 x 320 vertical strip, index 3, gives SourceY 96 and one
  // call for 1024 pixels; a 320 x 32 horizontal strip needs 32 calls, one per row.
  if (Columns == Width && Columns == Picture.Width()) {
    // Rows of glyph and target are one contiguous run each.
    OpaqueBlendRow(Source, Target.DataPointer(), Columns * Rows);
    return;
  }
  for (int32_t y = 0; y < Rows; ++y)
    OpaqueBlendRow(Source + int64_t{y} * Picture.Width(), Target.GetScanLine(y), Columns);
}

namespace {
const char* const CUnit = "KVX_GuiStitchedControls";
}

// ---- item --------------------------------------------------------------------------------------

template <class F>
void TGuiCustomStitchedCollectionItem::ForEachStitchedControl(F&& Action) {
  // Over a copy: an action runs the controls' change handlers, which may link or unlink.
  const std::vector<TGuiCustomImageControl*> Controls = FLinkedControls;
  for (TGuiCustomImageControl* Control : Controls)
    if (auto* Stitched = dynamic_cast<TGuiCustomStitchedControl*>(Control)) Action(*Stitched);
}

// Zero or a negative count throws; an unchanged count notifies no control.
void TGuiCustomStitchedCollectionItem::SetGlyphCount(int32_t Value) {
  if (Value <= 0) throw EArgumentError("Glyph count must be positive (" + std::to_string(Value) + ")");
  if (Value == FGlyphCount) return;
  FGlyphCount = Value;
  GlyphCountChanged();
}

void TGuiCustomStitchedCollectionItem::SetStitchKind(TGuiStitchKind Value) {
  if (Value == FStitchKind) return;
  FStitchKind = Value;
  StitchKindChanged();
}

void TGuiCustomStitchedCollectionItem::GlyphCountChanged() {
  ForEachStitchedControl([this](TGuiCustomStitchedControl& Control) {
    // Both indexes are pulled back to the last glyph, so a count lowered from 10 to 4 turns index
    // 7 into 3.
    if (Control.DefaultGlyphIndex() >= FGlyphCount) Control.SetDefaultGlyphIndex(FGlyphCount - 1);
    if (Control.GlyphIndex() >= FGlyphCount) Control.SetGlyphIndex(FGlyphCount - 1);
    if (Control.AutoSize()) Control.UpdateSizeToGlyph();
  });
}

void TGuiCustomStitchedCollectionItem::StitchKindChanged() {
  ForEachStitchedControl([](TGuiCustomStitchedControl& Control) {
    if (Control.AutoSize()) Control.UpdateSizeToGlyph();
  });
}

// ---- collection and list -----------------------------------------------------------------------

TGuiCustomStitchedCollectionItem* TGuiStitchedImageCollection::Typed(TGuiCustomImageCollectionItem* Item) {
  auto* Stitched = dynamic_cast<TGuiCustomStitchedCollectionItem*>(Item);
  // A non-null item of any other type breaks the rule that this collection holds only stitched
  // items.
  KVX_ASSERT(Stitched != nullptr || Item == nullptr, CUnit);
  return Stitched;
}

void TGuiStitchedImageCollection::SetItem(int32_t Index, const TGuiCustomStitchedCollectionItem& Value) {
  TGuiCustomStitchedCollectionItem* Target = GetItem(Index);
  // Assigning an item to itself would otherwise re-run every setter on its own values.
  if (Target == &Value) return;
  Target->SetDisplayName(Value.DisplayName());
  // All rows are made first, so the pixel map taken next is complete even if it was only partly
  // drawn.
  Value.PrepareRows(0, Value.Height());
  Target->SetPixelMap(Value.PixelMap());
  Target->SetStitchKind(Value.StitchKind());
  Target->SetGlyphCount(Value.GlyphCount());
}

void TGuiStitchedImageCollection::ItemRemoving(TGuiCustomImageCollectionItem* Item) {
  TGuiImageCollection::ItemRemoving(Item);
  // After this no linked control keeps pointing at the removed item.
  if (auto* Stitched = dynamic_cast<TGuiCustomStitchedCollectionItem*>(Item)) Stitched->UnlinkAllControls();
}

TGuiCustomStitchedCollectionItem* TGuiCustomStitchedList::GetStitchedItems(int32_t Index) const {
  KVX_ASSERT(FStitchedCollection != nullptr, CUnit);
  return FStitchedCollection->GetItem(Index);
}

// ---- control -----------------------------------------------------------------------------------

TGuiCustomStitchedControl::TGuiCustomStitchedControl(TComponent* AOwner) : TGuiCustomImageControl(AOwner) {
  FDefaultGlyphIndex = 0;
}

TGuiCustomStitchedCollectionItem* TGuiCustomStitchedControl::StitchedItem() const {
  if (!FImageItem) return nullptr;
  auto* Item = dynamic_cast<TGuiCustomStitchedCollectionItem*>(FImageItem);
  KVX_ASSERT(Item != nullptr, CUnit);
  return Item;
}

int32_t TGuiCustomStitchedControl::GlyphCount() const {
  const TGuiCustomStitchedCollectionItem* Item = StitchedItem();
  return Item ? Item->GlyphCount() : 0;
}

int32_t TGuiCustomStitchedControl::ClampGlyph(int32_t Value) const {
  // Without an item the result is -1; with one, values are held in 0 to count - 1, so for 5 glyphs
  // 9 gives 4 and -1 gives 0.
  if (!FImageItem) return -1;
  return std::clamp(Value, 0, std::max(GlyphCount() - 1, 0));
}

void TGuiCustomStitchedControl::SetGlyphIndex(int32_t Value) {
  // During loading the item may not be known yet, so the raw value is kept and Loaded checks it.
  if (IsLoading()) {
    FGlyphIndex = Value;
    return;
  }
  Value = ClampGlyph(Value);
  if (Value == FGlyphIndex) return;
  FGlyphIndex = Value;
  GlyphIndexChanged();
}

void TGuiCustomStitchedControl::SetDefaultGlyphIndex(int32_t Value) {
  if (IsLoading()) {
    FDefaultGlyphIndex = Value;
    return;
  }
  Value = ClampGlyph(Value);
  if (Value == FDefaultGlyphIndex) return;
  FDefaultGlyphIndex = Value;
  DefaultGlyphIndexChanged();
}

void TGuiCustomStitchedControl::GlyphIndexChanged() {
  DoGlyphChange();
  RequestBufferUpdateUnlessLocked();
}

void TGuiCustomStitchedControl::SetAutoSize(bool Value) {
  if (Value == AutoSize()) return;
  // Only switching auto-size on resizes the control; switching it off leaves the current size.
  TGuiCustomImageControl::SetAutoSize(Value);
  if (Value) UpdateSizeToGlyph();
}

bool TGuiCustomStitchedControl::GlyphSize(int32_t& Width, int32_t& Height) const {
  const TGuiCustomStitchedCollectionItem* Item = StitchedItem();
  if (!Item || Item->GlyphCount() == 0) return false;
  Width = Item->Width();
  Height = Item->Height();
  // Example: a 320 x 32 horizontal picture with 10 glyphs gives 32 x 32; a remainder of the
  // division is dropped.
  if (Item->StitchKind() == skVertical)
    Height /= Item->GlyphCount();
  else
    Width /= Item->GlyphCount();
  return true;
}

bool TGuiCustomStitchedControl::CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) {
  // Answers with the size of one glyph rather than the whole picture.
  return GlyphSize(NewWidth, NewHeight);
}

void TGuiCustomStitchedControl::UpdateSizeToGlyph() {
  int32_t W, H;
  if (GlyphSize(W, H)) SetBounds(Left(), Top(), W, H);
}

void TGuiCustomStitchedControl::ImageItemChanged() {
  TGuiCustomImageControl::ImageItemChanged();
  if (FImageItem && AutoSize()) UpdateSizeToGlyph();
  // With an item this clamps to glyph 0; without one it becomes -1, which RebuildBuffer draws as
  // nothing.
  SetGlyphIndex(-1);
}

void TGuiCustomStitchedControl::RebuildBuffer() {
  TGuiCustomImageControl::RebuildBuffer();
  const TGuiCustomStitchedCollectionItem* Item = StitchedItem();
  if (!Item || FGlyphIndex < 0 || Item->GlyphCount() == 0) return;
  // The rows DrawStitchedGlyph reads: a shared picture may make them only when first drawn.
  if (Item->StitchKind() == skVertical) {
    // Example: a buffer 32 high and index 3 prepare rows 96 to 128, cut at the picture's height; a
    // horizontal strip's glyphs all share rows 0 to the buffer's height.
    const int64_t Top = int64_t{FGlyphIndex} * FBuffer->Height();
    if (Top < Item->Height())
      Item->PrepareRows(static_cast<int32_t>(Top),
                        static_cast<int32_t>(std::min<int64_t>(Top + FBuffer->Height(), Item->Height())));
  } else {
    Item->PrepareRows(0, FBuffer->Height());
  }
  DrawStitchedGlyph(Item->PixelMap(), Item->StitchKind(), FGlyphIndex, *FBuffer);
}

void TGuiCustomStitchedControl::Loaded() {
  TGuiCustomImageControl::Loaded();
  if (!FImageItem) return;
  // Indexes read before the item's glyph count was known are dropped to -1 when they point past
  // the last glyph.
  if (FGlyphIndex >= GlyphCount()) FGlyphIndex = -1;
  if (FDefaultGlyphIndex >= GlyphCount()) FDefaultGlyphIndex = -1;
}

}  // namespace kvx
