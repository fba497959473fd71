// Editor pictures as PNG files, through our own codec: what vsthost screenshot writes and the
// tests read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

// Writes 0xAARRGGBB pixels, row by row, as a PNG file with our encoder. Raises EStreamError when
// the file cannot be written.
void SaveArgbPng(const std::string& FileName, const std::vector<uint32_t>& Pixels, int32_t Width, int32_t Height);
// Reads a PNG file into 0xAARRGGBB pixels with our decoder.
std::vector<uint32_t> LoadArgbPng(const std::string& FileName, int32_t& Width, int32_t& Height);

}  // namespace kvx
