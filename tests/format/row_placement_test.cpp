// Decoded pixels into BMP rows: packing at 1 and 4 bits per pixel.
#include "gif/format/row_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using moyuan::detail::BmpRows;
using moyuan::detail::PlaceRows;

// Values too large for the row's bits keep only their low bits, so that no
// value can spill into its neighbours' bits (frame extraction widens such
// frames to 8 bits; the rows stay safe whoever packs them).
TEST(RowPlacement, ValuesTooLargeForTheBitsDoNotSpillIntoNeighbors) {
  struct Case {
    unsigned bpp;
    std::vector<std::uint8_t> decoded;
    std::vector<std::uint8_t> row;  // one stored row of 4 bytes
  };
  const Case cases[] = {
      {1, {0xFF, 0x00, 0xFE, 0x03, 0x00, 0xFF, 0x10, 0x01, 0x00}, {0x95, 0x00, 0x00, 0x00}},
      {4, {0x1F, 0x20, 0xF3}, {0xF0, 0x30, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    BmpRows rows;
    rows.width = static_cast<std::uint32_t>(c.decoded.size());
    rows.height = 1;
    rows.bpp = c.bpp;
    rows.stride = 4;
    std::vector<std::uint8_t> pixels(4, 0);
    PlaceRows(c.decoded.data(), c.decoded.size(), rows, pixels.data());
    EXPECT_EQ(pixels, c.row) << c.bpp << " bits";
  }
}

}  // namespace
