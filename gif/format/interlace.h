// The order of the rows in GIF image data: top to bottom, or, for an
// interlaced image, the four passes of the GIF89a specification (every
// eighth row from row 0, every eighth from row 4, every fourth from row 2,
// every second from row 1).
#pragma once

#include <cstdint>
#include <span>

namespace moyuan::detail {

// One pass: its first picture row and the step to the next.
struct InterlacePass {
  std::uint32_t first;
  std::uint32_t step;
};
inline constexpr InterlacePass kInterlacePasses[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
inline constexpr InterlacePass kSequentialPass[1] = {{0, 1}};

// The passes the rows of an image go in.
inline std::span<const InterlacePass> RowPasses(bool interlaced) {
  return interlaced ? std::span<const InterlacePass>(kInterlacePasses) : std::span<const InterlacePass>(kSequentialPass);
}

// The picture row whose data comes after that of row `y` (in pass `pass`,
// which moves on with it) of an image `height` rows high; `height` or more
// after the last.
inline std::uint32_t NextDataRow(std::uint32_t y, std::uint32_t& pass, std::uint32_t height, bool interlaced) {
  if (!interlaced) return y + 1;
  y += kInterlacePasses[pass].step;
  while (y >= height && pass < 3) {
    ++pass;
    y = kInterlacePasses[pass].first;
  }
  return y;
}

}  // namespace moyuan::detail
