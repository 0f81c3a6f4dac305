// Picture files built in memory for the recorder's tests, and a reader of
// BMP files.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "moyuan/gif_maker.h"
#include "tests/app/fake_platform.h"

namespace moyuan::app::testing {

using PixelFn = std::function<Rgb(std::int32_t x, std::int32_t y)>;

// A 24-bit BMP file; rows bottom-up unless `topDown` (negative height).
Bytes MakeBmp24(std::int32_t width, std::int32_t height, const PixelFn& pixel, bool top_down = false);

// A Windows cursor file with one image. `value` gives the palette index
// (1, 4, 8 bits a pixel) or 0xAARRGGBB (24, 32 bits); `masked` gives the
// pixels whose mask bit is set. Without `withMask` the mask rows are left out.
Bytes MakeCursor(std::int32_t width, std::int32_t height, int bits_per_pixel, const std::vector<Rgb>& palette,
                 const std::function<std::uint32_t(std::int32_t, std::int32_t)>& value,
                 const std::function<bool(std::int32_t, std::int32_t)>& masked, bool with_mask = true);

struct BmpInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;  // as stored: negative for top-down rows
  int bits_per_pixel = 0;
};
BmpInfo ReadBmpInfo(const Bytes& bmp);
// Pixel (x, y) of a 1, 4, 8 or 24-bit BMP, counted from the top-left corner.
Rgb BmpPixel(const Bytes& bmp, std::int32_t x, std::int32_t y);

}  // namespace moyuan::app::testing
