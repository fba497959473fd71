/*
 * Converts between flat 0xAARRGGBB pixel vectors and PNG files through an in-memory pixel map,
 * which the PNG codec object assigns from and to.
 */
#include "host/lib/KVX_HostPng.h"

#include "gui/KVX_GuiPixelMap.h"
#include "platform/KVX_Streams.h"
#include "png/KVX_GuiPng.h"

namespace kvx {

// Pixels must hold at least Width * Height values, stored row after row. Each index is y * Width +
// x, computed in size_t.
void SaveArgbPng(const std::string& FileName, const std::vector<uint32_t>& Pixels, int32_t Width, int32_t Height) {
  TGuiPixelMapMemory map;
  map.Resize(Width, Height);
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x)
      map.ScanLine(y)[x] = TPixel32::FromARGB(Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + x]);
  TPortableNetworkGraphicPixel32 png;
  png.Assign(map);
  TFileStream file(FileName, fmCreate);
  png.SaveToStream(file);
}

std::vector<uint32_t> LoadArgbPng(const std::string& FileName, int32_t& Width, int32_t& Height) {
  TFileStream file(FileName, fmOpenRead);
  TPortableNetworkGraphicPixel32 png;
  png.LoadFromStream(file);
  TGuiPixelMapMemory map;
  png.AssignTo(map);
  Width = map.Width();
  Height = map.Height();
  // Sized from the decoded map, so the reported Width and Height match the vector's length.
  std::vector<uint32_t> out(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x)
      out[static_cast<size_t>(y) * static_cast<size_t>(Width) + x] = map.ScanLine(y)[x].ARGB();
  return out;
}

}  // namespace kvx
