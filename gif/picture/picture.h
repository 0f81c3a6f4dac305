// Picture decoding for AddFrame: BMP, JPEG, PNG (and GIF through the reader)
// into one true-colour image of the picture's natural size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "moyuan/gif_maker.h"

namespace moyuan::picture {

// Largest side a GIF image descriptor can hold.
inline constexpr std::uint32_t kMaxSide = 65535;
// Pictures with more pixels than this are refused before any allocation.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 27;

// W x H pixels as 24-bit rows of blue, green, red, each row padded to a
// multiple of 4 bytes, bottom row first (the DIB layout).
struct TrueColorImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;                // (24 * width + 31) / 32 * 4
  const std::uint8_t* pixels = nullptr;  // bottom row first
  Bytes storage;  // owns the rows, unless `pixels` points into the input

  const std::uint8_t* Row(std::uint32_t bottom_up_row) const {
    return pixels + stride * bottom_up_row;
  }
};

enum class DecodeStatus {
  kOk,
  kNotAPicture,  // unknown format, corrupt or truncated data, zero width or height
  kTooWide,      // a side above kMaxSide: no GIF image descriptor can hold it
  kTooLarge,     // more than kMaxPixels pixels
  kNoMemory,
};

// Decodes `bytes`. On success `out` holds the picture; its `pixels` may point
// into `bytes` (zero-copy for 24-bit bottom-up BMP), so `bytes` must outlive
// `out`. Never throws, never aborts, whatever the bytes are.
DecodeStatus DecodePicture(ByteView bytes, TrueColorImage& out);

}  // namespace moyuan::picture
