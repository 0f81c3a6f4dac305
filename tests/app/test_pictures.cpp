/*
 * Builds BMP and Windows cursor files byte by byte for the recorder's tests, and reads single
 * pixels back from BMP files. MakeBmp24 adapts a colour function to the shared BMP builder, while
 * MakeCursor lays out the icon directory, a 40-byte image header, a palette, the colour rows and
 * an optional mask itself. BmpPixel decodes one pixel from the header fields that ReadBmpInfo
 * extracts. Every multi-byte value is little-endian, written by Put16 and Put32 and read by Get32.
 */
#include "tests/app/test_pictures.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/bmp_builder.h"

namespace moyuan::app::testing {
namespace {

// Writes the low 16 bits of v, low byte first; the casts drop anything higher.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  // The top byte is widened to unsigned before the shift by 24, so a set high bit does not
  // overflow a promoted int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

Bytes MakeBmp24(std::int32_t width, std::int32_t height, const PixelFn& pixel, bool top_down) {
  return moyuan::testing::MakeBmp24(
      width, height,
      [&pixel](std::int32_t x, std::int32_t y) {
        // The lambda holds pixel by reference, so it is used only during this call.
        const Rgb c = pixel(x, y);
        return moyuan::testing::BmpColor{c.r, c.g, c.b};
      },
      top_down);
}

Bytes MakeCursor(std::int32_t width, std::int32_t height, int bits_per_pixel, const std::vector<Rgb>& palette,
                 const std::function<std::uint32_t(std::int32_t, std::int32_t)>& value,
                 const std::function<bool(std::int32_t, std::int32_t)>& masked, bool with_mask) {
  // Rows are padded to whole 32-bit words: width 5 at 4 bits is 20 bits, which rounds up to 32
  // bits, giving 4 bytes; at 24 bits it is 120 bits, which rounds up to 128, giving 16 bytes.
  const std::size_t color_stride = (static_cast<std::size_t>(width) * bits_per_pixel + 31) / 32 * 4;
  const std::size_t mask_stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  // A 6-byte directory header and one 16-byte entry come before the image.
  const std::size_t image_at = 6 + 16;
  // The 40-byte info header and 4 bytes per palette entry precede the colour rows.
  const std::size_t color_at = image_at + 40 + palette.size() * 4;
  const std::size_t mask_at = color_at + color_stride * height;
  const std::size_t total = mask_at + (with_mask ? mask_stride * height : 0);
  Bytes b(total, 0);
  Put16(b, 2, 2);  // cursor
  Put16(b, 4, 1);
  // One byte each, so a size over 255 keeps only its low byte.
  b[6] = static_cast<std::uint8_t>(width);
  b[7] = static_cast<std::uint8_t>(height);
  Put16(b, 10, 2);  // hotspot (2, 4)
  Put16(b, 12, 4);
  Put32(b, 14, static_cast<std::uint32_t>(total - image_at));
  Put32(b, 18, static_cast<std::uint32_t>(image_at));
  Put32(b, image_at, 40);
  Put32(b, image_at + 4, static_cast<std::uint32_t>(width));
  // The image height counts colour rows and mask rows together, hence twice the height, even when
  // with_mask leaves the mask out.
  Put32(b, image_at + 8, static_cast<std::uint32_t>(height * 2));
  Put16(b, image_at + 12, 1);
  Put16(b, image_at + 14, static_cast<std::uint32_t>(bits_per_pixel));
  Put32(b, image_at + 32, static_cast<std::uint32_t>(palette.size()));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // Palette entries are stored blue, green, red, with the fourth byte left zero.
    b[image_at + 40 + i * 4] = palette[i].b;
    b[image_at + 40 + i * 4 + 1] = palette[i].g;
    b[image_at + 40 + i * 4 + 2] = palette[i].r;
  }
  for (std::int32_t y = 0; y < height; ++y) {
    // Rows are stored bottom-up: picture row y goes to stored row height - 1 - y.
    const std::size_t stored = height - 1 - y;
    std::uint8_t* row = b.data() + color_at + stored * color_stride;
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t v = value(x, y);
      switch (bits_per_pixel) {
        case 1:
          // The leftmost pixel takes the high bit, so x = 0 lands in bit 7.
          row[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8));
          break;
        case 4:
          // Even x fills the high nibble, odd x the low one.
          row[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 == 0 ? 4 : 0));
          break;
        case 8:
          row[x] = static_cast<std::uint8_t>(v);
          break;
        // At 24 and 32 bits the value goes low byte first (blue, green, red, then alpha at 32
        // bits).
        default: {
          const int n = bits_per_pixel / 8;
          row[x * n] = static_cast<std::uint8_t>(v);
          row[x * n + 1] = static_cast<std::uint8_t>(v >> 8);
          row[x * n + 2] = static_cast<std::uint8_t>(v >> 16);
          if (n == 4) row[x * n + 3] = static_cast<std::uint8_t>(v >> 24);
        }
      }
      // The mask is one bit a pixel, high bit first, in the same bottom-up row order.
      if (with_mask && masked(x, y)) {
        b[mask_at + stored * mask_stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return b;
}

BmpInfo ReadBmpInfo(const Bytes& bmp) {
  // Shorter than the 54 bytes of file and info headers, or without the BM signature, gives an
  // all-zero BmpInfo, which BmpPixel then rejects.
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return {};
  return {static_cast<std::int32_t>(Get32(bmp, 18)), static_cast<std::int32_t>(Get32(bmp, 22)),
          bmp[28] | bmp[29] << 8};
}

Rgb BmpPixel(const Bytes& bmp, std::int32_t x, std::int32_t y) {
  const BmpInfo info = ReadBmpInfo(bmp);
  const int bits = info.bits_per_pixel;
  const std::int32_t height = std::abs(info.height);
  // Only 1, 4, 8 and 24-bit layouts are read; any other depth, or a pixel outside the picture,
  // records a test failure and returns a default colour.
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || x < 0 || y < 0 || x >= info.width || y >= height) {
    ADD_FAILURE() << "no pixel (" << x << ", " << y << ") in a " << info.width << " x " << height << " BMP of "
                  << bits << " bits";
    return {};
  }
  const std::size_t stride = (static_cast<std::size_t>(info.width) * bits + 31) / 32 * 4;
  // A negative stored height means top-down rows, so y is the row itself; otherwise rows run
  // bottom-up.
  const std::size_t row = info.height < 0 ? y : height - 1 - y;
  // The pixel data starts at the offset stored at byte 10.
  const std::size_t row_at = Get32(bmp, 10) + row * stride;
  // The byte holding the pixel: at 4 bits, x = 3 gives 12 bits, which is byte 1.
  const std::size_t at = row_at + static_cast<std::size_t>(x) * bits / 8;
  if (at + (bits == 24 ? 3 : 1) > bmp.size()) {
    ADD_FAILURE() << "BMP too short for pixel (" << x << ", " << y << ")";
    return {};
  }
  if (bits == 24) return {bmp[at + 2], bmp[at + 1], bmp[at]};
  // A palette picture: look the index up in the colour table.
  const unsigned shift = bits == 8 ? 0 : 8 - bits - (static_cast<unsigned>(x) * bits) % 8;
  const std::size_t index = (bmp[at] >> shift) & ((1u << bits) - 1);
  // The colour table follows the info header: 14 bytes of file header plus the header size stored
  // at offset 14.
  const std::size_t entry = 14 + Get32(bmp, 14) + index * 4;
  if (entry + 3 > bmp.size()) {
    ADD_FAILURE() << "BMP colour table too short for index " << index;
    return {};
  }
  // Table entries are stored blue, green, red.
  return {bmp[entry + 2], bmp[entry + 1], bmp[entry]};
}

}  // namespace moyuan::app::testing
