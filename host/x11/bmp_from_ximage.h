// Turns the pixels of an X image (Z pixmap, top row first) into the recorder's
// picture bytes: a complete 24-bit BMP file, bottom row first, rows padded to
// 4 bytes, no colour table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "moyuan/gif_maker.h"

namespace moyuan::host {

// How the server lays out the pixels of a Z-pixmap image.
struct XImageLayout {
  int bits_per_pixel = 32;  // 16, 24 or 32 are read
  bool msb_first = false;  // the server's image byte order
  std::uint32_t red_mask = 0xff0000;
  std::uint32_t green_mask = 0x00ff00;
  std::uint32_t blue_mask = 0x0000ff;
};

// Size of a 24-bit BMP file of width x height; 0 when either is not positive
// or the file would not fit in 32 bits.
std::size_t BmpFileSize(std::int32_t width, std::int32_t height);

// Writes the 54-byte file and information header for width x height.
void WriteBmpHeader(std::uint8_t* out, std::int32_t width, std::int32_t height);

// The BMP file of the image `data` (`size` bytes, `stride` bytes a row).
// Empty when the sizes are not positive, the data is too short or the
// layout is not one it reads.
Bytes BmpFromXImage(const std::uint8_t* data, std::size_t size, std::size_t stride,
                    std::int32_t width, std::int32_t height, const XImageLayout& layout);

}  // namespace moyuan::host
