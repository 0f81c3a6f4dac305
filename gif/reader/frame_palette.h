// The colour table of a frame: where it is found, and as a BMP holds it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "moyuan/gif_maker.h"

namespace moyuan::detail {

// Default16Palette: the 16 colours of a frame without any colour table whose
// size field asks for 4 bits per pixel; red, green, blue per entry.
extern const std::array<std::array<std::uint8_t, 3>, 16> kDefault16Palette;

// Writes `entries` BMP table entries (blue, green, red, 0) to `out`.
// `rgb` is a 256-entry red, green, blue working table, or null when the frame
// has neither a local nor a global table: then 2 entries are black and white,
// 16 are Default16Palette and 256 a grey ramp.
void WriteBmpColorTable(const std::uint8_t* rgb, unsigned entries, std::uint8_t* out);

// The colour table a frame's pixels index: its local table, else the
// global one. A table cut off by the end of the file keeps zeros where it is
// missing; the size field of the table used (the logical screen's when
// there is neither) gives the bits per pixel.
struct FrameTable {
  std::uint8_t rgb[256 * 3];  // red, green, blue per entry, zero beyond the table
  bool present = false;       // false: neither a local nor a global table
  unsigned bpp = 8;           // 1, 4 or 8, as the frame's BMP has it
  std::size_t data_at = 0;    // the frame's image data, past any local table
  // The table for WriteBmpColorTable.
  const std::uint8_t* Rgb() const { return present ? rgb : nullptr; }
};

// The table of the frame whose image descriptor starts at `descriptor`
// (its 10 bytes inside `bytes`).
void FindFrameTable(ByteView bytes, std::size_t descriptor, FrameTable& table);

}  // namespace moyuan::detail
