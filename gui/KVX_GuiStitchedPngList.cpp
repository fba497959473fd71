/*
 * Keeps stitched pictures as PNG images: each item decodes its PNG into its own pixel map and
 * takes the PNG's size, and the list builds its collection from a factory that makes only these
 * items, which the downcasts in GetItems and Add rely on.
 */
#include "gui/KVX_GuiStitchedPngList.h"

namespace kvx {

TGuiStitchedPNGCollectionItem::TGuiStitchedPNGCollectionItem(TGuiImageCollection* Collection)
    : TGuiCustomStitchedCollectionItem(Collection), FPng(std::make_unique<TPortableNetworkGraphicPixel32>()) {}

TGuiStitchedPNGCollectionItem::~TGuiStitchedPNGCollectionItem() = default;

void TGuiStitchedPNGCollectionItem::RenderPng() {
  // An item without artwork keeps the size its layout gave it.
  if (!FPng || !FPixelMap || FPng->Width() == 0 || FPng->Height() == 0) return;
  // Decoding into pixels shared with other lists would change their picture too.
  if (auto* Memory = dynamic_cast<TGuiPixelMapMemory*>(FPixelMap.get())) Memory->StopSharing();
  FSharedPicture.reset();
  FPixelMap->SetSize(FPng->Width(), FPng->Height());
  FPng->DrawToPixelMap(*FPixelMap);
  // The size may not have changed, the pixels have.
  PixelMapResized();
}

void TGuiStitchedPNGCollectionItem::SetPortableNetworkGraphic(const TPortableNetworkGraphicPixel32& Value) {
  if (&Value != FPng.get()) FPng->Assign(Value);
  RenderPng();
  // Width and height follow the PNG after rendering, so one glyph's size is measured against the
  // new artwork.
  if (Width() != FPng->Width()) SetWidth(FPng->Width());
  if (Height() != FPng->Height()) SetHeight(FPng->Height());
}

TGuiStitchedPNGList::TGuiStitchedPNGList(TComponent* AOwner) : TGuiCustomStitchedList(AOwner) {
  FStitchedCollection = std::make_unique<TGuiStitchedImageCollection>(
      this, [](TGuiImageCollection* Collection) -> std::unique_ptr<TGuiCustomImageCollectionItem> {
        return std::make_unique<TGuiStitchedPNGCollectionItem>(Collection);
      });
}

TGuiStitchedPNGList::~TGuiStitchedPNGList() {
  // Controls are unlinked while the items they point to still exist, before the collection is
  // destroyed.
  UnlinkAllControls();
  FStitchedCollection.reset();
}

TGuiStitchedPNGCollectionItem* TGuiStitchedPNGList::GetItems(int32_t Index) const {
  return static_cast<TGuiStitchedPNGCollectionItem*>(GetStitchedItems(Index));
}

TGuiStitchedPNGCollectionItem* TGuiStitchedPNGList::Add() {
  return static_cast<TGuiStitchedPNGCollectionItem*>(FStitchedCollection->Add());
}

void TGuiStitchedPNGList::Loaded() {
  TGuiCustomStitchedList::Loaded();
  // PNGs read during loading are decoded only here, once every item has its data.
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->RenderPng();
}

}  // namespace kvx
