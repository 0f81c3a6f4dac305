// Decoded pixels into the rows of a bottom-up BMP.
#pragma once

#include <cstddef>
#include <cstdint>

namespace moyuan::detail {

struct BmpRows {
  std::uint32_t width = 0;   // pixels per row
  std::uint32_t height = 0;  // rows
  unsigned bpp = 8;          // 1, 4 or 8
  std::uint32_t stride = 0;  // bytes per stored row, a multiple of 4
  bool interlaced = false;   // rows arrive in the four GIF interlace passes
};

// Stores the complete rows among `count` decoded pixels (stream order, one
// index per pixel) into `pixels` (height rows of `stride` bytes, zero at
// first, bottom picture row first). A row the data does not finish stays 0.
// Values are cut to their low `bpp` bits so that a value too large for the
// table cannot spill into its neighbours' bits.
void PlaceRows(const std::uint8_t* decoded, std::size_t count, const BmpRows& rows, std::uint8_t* pixels);

// The same for 8 bits per pixel without a second buffer: `pixels` holds the
// `count` decoded pixels in stream order (rows of `width` bytes) and has room
// for height rows of `stride` bytes; the rows are moved into place where they
// are, padding bytes and rows the data does not finish become 0. Needs a
// little working memory for interlaced frames (false when it cannot get it).
bool ArrangeRowsInPlace(std::uint8_t* pixels, std::size_t count, const BmpRows& rows);

}  // namespace moyuan::detail
