/*
 * Turns a frame's decoded color indices into bottom-up bitmap rows. PlaceRows takes each complete
 * row of indices in decoding order, picks its image row (straight down, or by the four interlace
 * passes), and PackRow stores it at rows.bpp bits per pixel.
 */
#include "gif/reader/row_placement.h"

#include <cstring>

namespace moyuan::detail {
namespace {

// Whole bytes are packed first, high bits first; for bpp 4 and width 3 the first byte is in[0] <<
// 4 | in[1], and the leftover pixel becomes in[2] << 4 with the low bits zero.
void PackRow(const std::uint8_t* in, std::uint32_t width, unsigned bpp, std::uint8_t* out) {
  if (bpp == 8) {
    std::memcpy(out, in, width);
    return;
  }
  const unsigned perByte = 8 / bpp;
  const unsigned mask = (1u << bpp) - 1;
  std::uint32_t x = 0;
  for (; x + perByte <= width; x += perByte) {
    unsigned byte = 0;
    for (unsigned i = 0; i < perByte; ++i) byte = (byte << bpp) | (in[x + i] & mask);
    *out++ = static_cast<std::uint8_t>(byte);
  }
  if (x < width) {  // a partial last byte, high bits first
    unsigned byte = 0;
    unsigned shift = 8;
    for (; x < width; ++x) {
      shift -= bpp;
      byte |= (in[x] & mask) << shift;
    }
    *out = static_cast<std::uint8_t>(byte);
  }
}

struct Pass {
  std::uint32_t first;
  std::uint32_t step;
};
// Interlaced rows arrive as every 8th row from 0, every 8th from 4, every 4th from 2, then every
// 2nd from 1.
constexpr Pass kPasses[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

}  // namespace

void PlaceRows(const std::uint8_t* decoded, std::size_t count, const BmpRows& rows, std::uint8_t* pixels) {
  if (rows.width == 0 || rows.height == 0) return;
  // A trailing partial row of indices is not placed, and rows beyond the height are dropped.
  std::size_t complete = count / rows.width;
  if (complete > rows.height) complete = rows.height;
  std::uint32_t y = 0;
  std::uint32_t pass = 0;
  for (std::size_t i = 0; i < complete; ++i) {
    // Image row y goes height - 1 - y rows down the buffer, so the top image row is stored last.
    std::uint8_t* target = pixels + static_cast<std::size_t>(rows.height - 1 - y) * rows.stride;
    PackRow(decoded + i * rows.width, rows.width, rows.bpp, target);
    if (!rows.interlaced) {
      ++y;
      continue;
    }
    y += kPasses[pass].step;
    // Moves on to the next pass whose first row fits; for height 5 the rows go 0, 4, 2, 1, 3 and
    // then the loop stops.
    while (y >= rows.height && pass < 3) {
      ++pass;
      y = kPasses[pass].first;
    }
    if (y >= rows.height) break;
  }
}

}  // namespace moyuan::detail
