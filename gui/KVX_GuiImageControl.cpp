/*
 * Links images to the controls that show them. A collection owns its items, each made by a
 * factory. Each item owns a pixel map, which may point into a shared picture's pixels, and keeps a
 * list of linked controls. An image list keeps its own list of linked controls, and a control
 * points at one list and one item. The links go both ways and are kept that way: whichever side is
 * destroyed first unlinks the other. Any change to an item's map size asks each linked control for
 * a buffer update. While loading, a control only stores its index, and Loaded resolves it.
 */
#include "gui/KVX_GuiImageControl.h"

#include <algorithm>

namespace kvx {

namespace {

const char* const CUnit = "KVX_GuiImageControl";

// Compares by pointer only; used so that each link list holds a control at most once.
template <class T>
bool Contains(const std::vector<T*>& List, const T* Item) {
  return std::find(List.begin(), List.end(), Item) != List.end();
}

// Erases only the first match and reports whether there was one, so a second unlink of the same
// control does nothing.
template <class T>
bool Remove(std::vector<T*>& List, const T* Item) {
  auto It = std::find(List.begin(), List.end(), Item);
  if (It == List.end()) return false;
  List.erase(It);
  return true;
}

}  // namespace

// ---- item --------------------------------------------------------------------------------------

TGuiCustomImageCollectionItem::TGuiCustomImageCollectionItem(TGuiImageCollection* Collection)
    : FPixelMap(std::make_unique<TGuiPixelMapMemory>()), FCollection(Collection) {
  // Every resize of the map, from any caller, reaches the linked controls through PixelMapResized.
  FPixelMap->SetOnResize([this](TGuiCustomMap*) { PixelMapResized(); });
}

// Controls are unlinked first, so none keeps a pointer to this item after it is gone.
TGuiCustomImageCollectionItem::~TGuiCustomImageCollectionItem() {
  UnlinkAllControls();
  FPixelMap->SetOnResize(nullptr);
}

// -1 also for an item taken out by Extract, which clears its collection.
int32_t TGuiCustomImageCollectionItem::Index() const {
  return FCollection ? FCollection->IndexOf(this) : -1;
}

void TGuiCustomImageCollectionItem::SetDisplayName(const std::string& Value) {
  if (Value == FDisplayName) return;
  FDisplayName = Value;
  if (OnChange) OnChange(this);
}

void TGuiCustomImageCollectionItem::SetPixelMap(const TGuiCustomPixelMap& Value) {
  // A map's assignment takes over the source's handlers; this item keeps its own.
  TGuiMapEvent OwnChange = FPixelMap->OnChange();
  TGuiMapEvent OwnResize = FPixelMap->OnResize();
  FPixelMap->Assign(Value);
  // The map now holds its own pixels, so the shared picture is released and PrepareRows does
  // nothing for this item.
  FSharedPicture.reset();
  FPixelMap->SetOnChange(std::move(OwnChange));
  FPixelMap->SetOnResize(std::move(OwnResize));
  // New pixels of an unchanged size reach the controls too.
  PixelMapResized();
}

void TGuiCustomImageCollectionItem::SharePicture(std::shared_ptr<const TGuiSharedPicture> Picture) {
  KVX_ASSERT(Picture != nullptr, CUnit);
  // Throws std::bad_cast if the item's map is not a TGuiPixelMapMemory.
  auto& Map = dynamic_cast<TGuiPixelMapMemory&>(*FPixelMap);
  const TPixel32* Pixels = Picture->Pixels();
  const int32_t Width = Picture->Width(), Height = Picture->Height();
  Map.ShareBuffer(Picture, Pixels, Width, Height);
  // Picture is moved only after its pixels and size have been read, since it is empty after the
  // move.
  FSharedPicture = std::move(Picture);
  PixelMapResized();
}

void TGuiCustomImageCollectionItem::PrepareRows(int32_t Top, int32_t Bottom) const {
  // A map that took a size of its own since holds its own pixels.
  if (!FSharedPicture || !static_cast<const TGuiPixelMapMemory&>(*FPixelMap).IsSharing()) return;
  // Clamped to the picture's rows: Top -5 and Bottom 300 on a 200-row picture prepare rows 0 to
  // 200, and an empty range prepares nothing.
  Top = std::max(Top, 0);
  Bottom = std::min(Bottom, FSharedPicture->Height());
  if (Top < Bottom) FSharedPicture->PrepareRows(Top, Bottom);
}

void TGuiCustomImageCollectionItem::SetWidth(int32_t Value) {
  // Negative sizes are ignored, here and in SetHeight.
  if (Value >= 0) FPixelMap->SetWidth(Value);
}

void TGuiCustomImageCollectionItem::SetHeight(int32_t Value) {
  if (Value >= 0) FPixelMap->SetHeight(Value);
}

void TGuiCustomImageCollectionItem::PixelMapResized() {
  for (TGuiCustomImageControl* Control : FLinkedControls) Control->RequestBufferUpdateUnlessLocked();
}

void TGuiCustomImageCollectionItem::LinkControl(TGuiCustomImageControl* Control) {
  KVX_ASSERT(Control != nullptr, CUnit);
  // The item does not own the controls it links.
  if (!Contains(FLinkedControls, Control)) FLinkedControls.push_back(Control);
}

void TGuiCustomImageCollectionItem::UnlinkControl(TGuiCustomImageControl* Control) {
  // Only a linked control goes on, which ends the recursion: the control's SetImageItem(nullptr)
  // calls back here, and Remove then fails.
  if (!Remove(FLinkedControls, Control)) return;
  Control->SetImageIndex(-1);
  // A control without a list ignores the index; it must let go of the item all the same.
  if (Control->FImageItem == this) Control->SetImageItem(nullptr);
}

void TGuiCustomImageCollectionItem::UnlinkAllControls() {
  while (!FLinkedControls.empty()) UnlinkControl(FLinkedControls.front());
}

// ---- collection --------------------------------------------------------------------------------

TGuiImageCollection::TGuiImageCollection(TPersistent* Owner, TItemFactory ItemClass)
    : FOwner(Owner), FItemClass(std::move(ItemClass)) {
  KVX_ASSERT(FItemClass != nullptr, CUnit);
}

TGuiImageCollection::~TGuiImageCollection() {
  // ItemRemoving is not called here: a derived collection is already gone. Each item lets go
  // of its controls in its own destructor.
  while (!FItems.empty()) FItems.pop_back();
}

// Throws EArgumentError for an index outside 0 to Count() - 1.
TGuiCustomImageCollectionItem* TGuiImageCollection::Item(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw EArgumentError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<size_t>(Index)].get();
}

int32_t TGuiImageCollection::IndexOf(const TGuiCustomImageCollectionItem* Item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<int32_t>(i);
  return -1;
}

TGuiCustomImageCollectionItem* TGuiImageCollection::Add() { return Insert(Count()); }

TGuiCustomImageCollectionItem* TGuiImageCollection::Insert(int32_t Index) {
  std::unique_ptr<TGuiCustomImageCollectionItem> Item = FItemClass(this);
  KVX_ASSERT(Item != nullptr, CUnit);
  Item->FCollection = this;
  // Out-of-range positions are clamped: Insert(-3) puts the item first, and Insert(99) on 4 items
  // puts it at index 4.
  Index = std::clamp(Index, 0, Count());
  return FItems.insert(FItems.begin() + Index, std::move(Item))->get();
}

void TGuiImageCollection::Delete(int32_t Index) {
  // Item() throws on a bad index before ItemRemoving runs; the erase destroys the item, whose
  // destructor unlinks its controls.
  TGuiCustomImageCollectionItem* Doomed = Item(Index);
  ItemRemoving(Doomed);
  FItems.erase(FItems.begin() + IndexOf(Doomed));
}

// Null for an item not in this collection. Otherwise the caller owns the item, and its controls
// stay linked to it.
std::unique_ptr<TGuiCustomImageCollectionItem> TGuiImageCollection::Extract(
    TGuiCustomImageCollectionItem* Item) {
  const int32_t Index = IndexOf(Item);
  if (Index < 0) return nullptr;
  ItemRemoving(Item);
  std::unique_ptr<TGuiCustomImageCollectionItem> Owned = std::move(FItems[static_cast<size_t>(Index)]);
  FItems.erase(FItems.begin() + Index);
  Owned->FCollection = nullptr;
  return Owned;
}

void TGuiImageCollection::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

// Called before an item leaves through Delete or Extract; derived collections override it.
void TGuiImageCollection::ItemRemoving(TGuiCustomImageCollectionItem*) {}

// ---- list --------------------------------------------------------------------------------------

TGuiCustomImageList::TGuiCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TGuiCustomImageList::~TGuiCustomImageList() { UnlinkAllControls(); }

void TGuiCustomImageList::LinkControl(TGuiCustomImageControl* Control) {
  KVX_ASSERT(Control != nullptr, CUnit);
  if (!Contains(FLinkedControls, Control)) FLinkedControls.push_back(Control);
}

void TGuiCustomImageList::UnlinkControl(TGuiCustomImageControl* Control) {
  // Leaves the control's own list pointer alone; the control calls this itself when it changes
  // lists.
  Remove(FLinkedControls, Control);
}

void TGuiCustomImageList::UnlinkAllControls() {
  while (!FLinkedControls.empty()) {
    TGuiCustomImageControl* Control = FLinkedControls.front();
    Control->SetImageList(nullptr);
    // A control that did not name this list as its own must not keep the loop going.
    Remove(FLinkedControls, Control);
  }
}

// ---- control -----------------------------------------------------------------------------------

TGuiCustomImageControl::TGuiCustomImageControl(TComponent* AOwner) : TGuiCustomControl(AOwner) {}

TGuiCustomImageControl::~TGuiCustomImageControl() {
  BeginDestruction();
  // Leaving the item removes this control from the item's list.
  SetImageItem(nullptr);
  // Leaving the list too means a list freed later touches no freed control.
  if (FImageList) FImageList->UnlinkControl(this);
  FImageList = nullptr;
}

void TGuiCustomImageControl::SetImageList(TGuiCustomImageList* Value) {
  if (Value == FImageList) return;
  // Here FImageList cannot be null, since Value differs from it. In both branches ImageListChanged
  // then drops the item.
  if (Value == nullptr) {
    SetImageItem(nullptr);
    FImageList->UnlinkControl(this);
    FImageList = nullptr;
  } else {
    if (FImageList) FImageList->UnlinkControl(this);
    FImageList = Value;
    FImageList->LinkControl(this);
  }
  ImageListChanged();
}

int32_t TGuiCustomImageControl::ImageIndex() const { return FImageItem ? FImageItem->Index() : -1; }

void TGuiCustomImageControl::SetImageIndex(int32_t Value) {
  // Only stored while loading; Loaded picks the item.
  if (IsLoading()) {
    FImageIndex = Value;
    return;
  }
  if (!FImageList) return;
  // Clamped to -1 to Count() - 1: 7 with 5 items selects item 4, any negative value selects none,
  // and an empty list always gives -1.
  Value = Value < 0 ? -1 : std::min(Value, FImageList->Count() - 1);
  if (Value == ImageIndex()) return;
  FImageIndex = Value;
  SetImageItem(Value < 0 ? nullptr : FImageList->GetItems(Value));
  ImageIndexChanged();
}

void TGuiCustomImageControl::SetImageItem(TGuiCustomImageCollectionItem* Item) {
  if (Item == FImageItem) return;
  // Cleared before unlinking: the item's unlinking comes back here with none.
  TGuiCustomImageCollectionItem* Old = FImageItem;
  FImageItem = nullptr;
  if (Old) Old->UnlinkControl(this);
  FImageItem = Item;
  if (Item) Item->LinkControl(this);
  ImageItemChanged();
}

void TGuiCustomImageControl::EndUpdate() {
  // An unbalanced call resets the count to 0 and throws; the call that brings it to 0 requests the
  // update.
  if (FLockCount <= 0) {
    FLockCount = 0;
    throw EInvalidOperation("Control is not locked");
  }
  if (--FLockCount == 0) RequestBufferUpdate();
}

void TGuiCustomImageControl::DoChange() {
  const TComponentState State = ComponentState();
  // Not raised while loading or being destroyed.
  if (OnChange && !State.Contains(csLoading) && !State.Contains(csDestroying)) OnChange(this);
}

void TGuiCustomImageControl::ImageIndexChanged() { RequestBufferUpdateUnlessLocked(); }

void TGuiCustomImageControl::ImageListChanged() {
  // A new list means the old item no longer applies; the index has to be set again.
  SetImageItem(nullptr);
  RequestBufferUpdateUnlessLocked();
}

void TGuiCustomImageControl::Loaded() {
  TGuiCustomControl::Loaded();
  if (!FImageList) return;
  // A stored index past the list's end selects nothing; a negative one leaves the item cleared and
  // only updates.
  if (FImageIndex >= FImageList->Count()) {
    FImageIndex = -1;
    SetImageItem(nullptr);
    return;
  }
  if (FImageIndex >= 0) SetImageItem(FImageList->GetItems(FImageIndex));
  ImageIndexChanged();
}

}  // namespace kvx
