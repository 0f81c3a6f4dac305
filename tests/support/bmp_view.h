// Reads back the BMP files that GetGifData makes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "moyuan/gif_maker.h"

namespace readertest {

struct BmpView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bpp = 0;
  std::uint32_t stride = 0;
  std::uint32_t rows_at = 0;
  // Colour table entries as red, green, blue (the reserved byte must be 0).
  std::vector<std::array<std::uint8_t, 3>> colors;
  // Palette indices, top picture row first, width * height of them.
  std::vector<std::uint8_t> indices;
};

// Checks every header field that the reader fixes and unpacks the rows;
// nothing when the header is inconsistent.
std::optional<BmpView> ReadBmp(const moyuan::Bytes& bmp);

std::uint32_t Le32(const moyuan::Bytes& bytes, std::size_t at);

}  // namespace readertest
