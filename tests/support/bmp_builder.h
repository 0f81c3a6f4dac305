// Builds BMP files byte by byte: every header size, bit depth, palette and
// row order the decoder meets, and the plain 24-bit pictures the composer and
// recorder tests feed in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "moyuan/gif_maker.h"

namespace moyuan::testing {

using Bgr = std::array<std::uint8_t, 3>;

struct BmpSpec {
  std::uint32_t header_size = 40;  // 12, 40, 52, 56, 64, 108 or 124
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows stored top-down
  std::uint16_t bpp = 24;
  std::uint32_t compression = 0;
  // Written inside headers of 52 bytes and more, after a 40-byte one.
  std::vector<std::uint32_t> masks{};
  std::vector<Bgr> palette{};
  std::uint32_t colors_used = 0;
  bool pixel_offset_zero = false;  // leave the pixel offset field 0
  // Both resolution fields of headers of 40 bytes and more.
  std::uint32_t pixels_per_metre = 0;
  // Value stored for image pixel (x, y), y counted from the top: a palette
  // index, or the packed 16/24/32-bit pixel.
  std::function<std::uint32_t(int x, int y)> pixel{};
};

inline void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes MakeBmp(const BmpSpec& s);

// One colour of a 24-bit picture.
struct BmpColor {
  std::uint8_t red = 0, green = 0, blue = 0;
};
// A 24-bit BMP with a 40-byte header; `pixel` gives image pixel (x, y), y
// counted from the top. Rows are stored bottom-up unless `topDown` (a
// negative height).
Bytes MakeBmp24(std::int32_t width, std::int32_t height,
                const std::function<BmpColor(std::int32_t x, std::int32_t y)>& pixel,
                bool top_down = false, std::uint32_t pixels_per_metre = 0);

}  // namespace moyuan::testing
