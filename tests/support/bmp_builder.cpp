/*
 * MakeBmp lays out a 14-byte file header, an info header of header_size bytes, any masks after a
 * 40-byte header, the palette and the pixel rows, each row padded to a multiple of 4 bytes. The
 * buffer starts zero-filled, and the pixel callback fills it row by row in the chosen order.
 * MakeBmp24 turns colours into packed 24-bit values and passes them through MakeBmp.
 */
#include "tests/support/bmp_builder.h"

namespace moyuan::testing {

Bytes MakeBmp(const BmpSpec& s) {
  const bool core = s.header_size == 12;
  const std::size_t entry = core ? 3 : 4;
  // Only after a 40-byte header do the masks add to the layout; larger headers already hold them
  // inside.
  const std::size_t masks_after = s.header_size == 40 ? s.masks.size() * 4 : 0;
  const std::size_t palette_start = 14 + s.header_size + masks_after;
  const std::size_t offset = palette_start + s.palette.size() * entry;
  const int w = s.width;
  const int h = s.height < 0 ? -s.height : s.height;
  // Example: width 5 at 24 bits per pixel needs (120 + 31) / 32 * 4 = 16 bytes per row.
  const std::size_t row = (static_cast<std::size_t>(w) * s.bpp + 31) / 32 * 4;
  // Padding, the palette's fourth bytes and the low-depth pixel bytes rely on this zero fill,
  // because pixels below 8 bits are ORed in.
  Bytes b(offset + row * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, s.pixel_offset_zero ? 0 : static_cast<std::uint32_t>(offset));
  Put32(b, 14, s.header_size);
  if (core) {
    Put16(b, 18, static_cast<std::uint32_t>(w));
    Put16(b, 20, static_cast<std::uint32_t>(h));
    Put16(b, 22, 1);
    Put16(b, 24, s.bpp);
  } else {
    Put32(b, 18, static_cast<std::uint32_t>(w));
    // Unlike the 12-byte header, this one keeps the signed height, so a negative value marks
    // top-down rows.
    Put32(b, 22, static_cast<std::uint32_t>(s.height));
    Put16(b, 26, 1);
    Put16(b, 28, s.bpp);
    Put32(b, 30, s.compression);
    Put32(b, 34, static_cast<std::uint32_t>(row * h));
    Put32(b, 38, s.pixels_per_metre);
    Put32(b, 42, s.pixels_per_metre);
    Put32(b, 46, s.colors_used);
    for (std::size_t i = 0; i < s.masks.size(); ++i) Put32(b, 54 + 4 * i, s.masks[i]);
  }
  for (std::size_t i = 0; i < s.palette.size(); ++i) {
    for (int c = 0; c < 3; ++c) b[palette_start + entry * i + c] = s.palette[i][c];
  }
  for (int y = 0; y < h; ++y) {
    // Bottom-up files store image row y at h-1-y; for example, with h = 4, row 0 goes last.
    const int stored = s.height < 0 ? y : h - 1 - y;
    std::uint8_t* r = b.data() + offset + row * stored;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = s.pixel(x, y);
      if (s.bpp < 8) {
        const int per_byte = 8 / s.bpp;
        // Pixels are packed from the high bits. At 4 bits per pixel, x = 0 shifts by 4 and x = 1
        // by 0.
        r[x / per_byte] |= static_cast<std::uint8_t>(v << (8 - s.bpp * (x % per_byte + 1)));
      } else {
        for (int i = 0; i < s.bpp / 8; ++i) r[x * (s.bpp / 8) + i] = static_cast<std::uint8_t>(v >> (8 * i));
      }
    }
  }
  return b;
}

Bytes MakeBmp24(std::int32_t width, std::int32_t height,
                const std::function<BmpColor(std::int32_t x, std::int32_t y)>& pixel,
                bool top_down, std::uint32_t pixels_per_metre) {
  BmpSpec spec;
  spec.width = width;
  spec.height = top_down ? -height : height;
  spec.pixels_per_metre = pixels_per_metre;
  spec.pixel = [&pixel](int x, int y) {
    const BmpColor c = pixel(x, y);
    // Blue goes into the low byte, so the little-endian writer stores blue, green, red.
    return std::uint32_t{c.blue} | std::uint32_t{c.green} << 8 | std::uint32_t{c.red} << 16;
  };
  return MakeBmp(spec);
}

}  // namespace moyuan::testing
