// The colour table of an extracted frame's BMP.
#pragma once

#include <array>
#include <cstdint>

namespace moyuan::detail {

// Default16Palette: the 16 colours of a frame without any colour table whose
// size field asks for 4 bits per pixel; red, green, blue per entry.
extern const std::array<std::array<std::uint8_t, 3>, 16> kDefault16Palette;

// Writes `entries` BMP table entries (blue, green, red, 0) to `out`.
// `rgb` is a 256-entry red, green, blue working table, or null when the frame
// has neither a local nor a global table: then 2 entries are black and white,
// 16 are Default16Palette and 256 a grey ramp.
void WriteBmpColorTable(const std::uint8_t* rgb, unsigned entries, std::uint8_t* out);

}  // namespace moyuan::detail
