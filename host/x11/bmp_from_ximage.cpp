/*
 * Builds complete 24-bit BMP files from X image pixels. BmpFromXImage checks sizes, writes the
 * header, then converts rows bottom to top into one padded row buffer that is appended to the
 * output. The exact little-endian 32-bit 0xff0000/0x00ff00/0x0000ff layout takes a packing fast
 * path. Other 16, 24 or 32-bit layouts are read per channel through their masks.
 */
#include "host/x11/bmp_from_ximage.h"

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "gif/format/bmp_header.h"

namespace moyuan::host {
namespace {

constexpr std::size_t kHeaderSize = moyuan::detail::kBmpHeadersSize;

// A 24-bit row padded to 4 bytes, e.g. width 5: 15 bytes become 16.
std::size_t BmpStride(std::int32_t width) { return moyuan::detail::RowStride(static_cast<std::uint32_t>(width), 24); }

// memcpy reads a word at any alignment, in native byte order.
std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// The common case: 32 bits a pixel, bytes blue, green, red, unused.
// Four pixels (16 bytes) become 12 bytes at a time.
void ConvertBgrxRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
  std::int32_t x = 0;
  // The packing assumes a pixel's first byte is the word's low byte; other hosts use only the byte
  // loop.
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 4 <= width; x += 4, src += 16, dst += 12) {
      const std::uint32_t p0 = Load32(src);
      const std::uint32_t p1 = Load32(src + 4);
      const std::uint32_t p2 = Load32(src + 8);
      const std::uint32_t p3 = Load32(src + 12);
      // Output words hold B0 G0 R0 B1, G1 R1 B2 G2 and R2 B3 G3 R3; each pixel's unused byte is
      // dropped.
      Store32(dst, (p0 & 0xffffffu) | (p1 << 24));
      Store32(dst + 4, ((p1 >> 8) & 0xffffu) | (p2 << 16));
      Store32(dst + 8, ((p2 >> 16) & 0xffu) | (p3 << 8));
    }
  }
  // Remaining pixels (width not a multiple of 4, or every pixel on a big-endian host).
  for (; x < width; ++x, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

// One colour channel of a pixel value, scaled to 8 bits.
struct Channel {
  int shift = 0;
  std::uint32_t max = 0;  // the mask shifted down

  explicit Channel(std::uint32_t mask) {
    // A zero mask keeps max 0, so Read gives 0 for that channel.
    if (mask == 0) return;
    // E.g. a 16-bit red mask 0xf800 gives shift 11 and max 31.
    shift = std::countr_zero(mask);
    max = mask >> shift;
  }
  std::uint8_t Read(std::uint32_t pixel) const {
    if (max == 0) return 0;
    const std::uint32_t v = (pixel >> shift) & max;
    // Rounded scaling: a 5-bit value of 16 gives (4080 + 15) / 31 = 132; an 8-bit channel passes
    // through unchanged.
    return static_cast<std::uint8_t>(max == 255 ? v : (v * 255 + max / 2) / max);
  }
};

std::uint32_t ReadPixel(const std::uint8_t* p, int bytes, bool msb_first) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    // With msb_first the first byte is the most significant, e.g. for 3 bytes it goes to bits
    // 16–23.
    const int shift = msb_first ? 8 * (bytes - 1 - i) : 8 * i;
    v |= static_cast<std::uint32_t>(p[i]) << shift;
  }
  return v;
}

void ConvertAnyRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width,
                   const XImageLayout& layout, const Channel& r, const Channel& g,
                   const Channel& b) {
  const int bytes = layout.bits_per_pixel / 8;
  for (std::int32_t x = 0; x < width; ++x, src += bytes, dst += 3) {
    const std::uint32_t pixel = ReadPixel(src, bytes, layout.msb_first);
    // BMP pixels are stored blue, green, red.
    dst[0] = b.Read(pixel);
    dst[1] = g.Read(pixel);
    dst[2] = r.Read(pixel);
  }
}

}  // namespace

std::size_t BmpFileSize(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const std::uint64_t total =
      kHeaderSize + static_cast<std::uint64_t>(BmpStride(width)) * static_cast<std::uint64_t>(height);
  // The BMP file-size field is 32 bits wide.
  if (total > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::size_t>(total);
}

void WriteBmpHeader(std::uint8_t* out, std::int32_t width, std::int32_t height) {
  // Expects sizes BmpFileSize accepts; BmpFromXImage checks that before calling.
  const std::size_t total = BmpFileSize(width, height);
  moyuan::detail::WriteBmpFileHeader(out, static_cast<std::uint32_t>(total), kHeaderSize);
  moyuan::detail::BmpInfo info;
  info.width = static_cast<std::uint32_t>(width);
  info.height = static_cast<std::uint32_t>(height);
  info.image_bytes = static_cast<std::uint32_t>(total - kHeaderSize);
  moyuan::detail::WriteBmpInfoHeader(out + moyuan::detail::kBmpFileHeaderSize, info);
}

Bytes BmpFromXImage(const std::uint8_t* data, std::size_t size, std::size_t stride,
                    std::int32_t width, std::int32_t height, const XImageLayout& layout) {
  const std::size_t total = BmpFileSize(width, height);
  if (total == 0 || data == nullptr) return {};
  const int bpp = layout.bits_per_pixel;
  // Other depths, such as 8 bits, give an empty result.
  if (bpp != 16 && bpp != 24 && bpp != 32) return {};
  const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp / 8);
  if (stride < row_bytes) return {};
  // The last row needs only its pixels, not its padding.
  if (size < stride * static_cast<std::size_t>(height - 1) + row_bytes) return {};

  // Rows are converted into one reused row buffer and appended bottom row
  // first: the file is written once, with no zero-filling pass before it.
  const std::size_t out_stride = BmpStride(width);
  Bytes out;
  out.reserve(total);
  out.resize(kHeaderSize);
  WriteBmpHeader(out.data(), width, height);
  std::vector<std::uint8_t> row(out_stride, 0);  // its padding bytes stay zero
  // Any other mask, depth or byte order takes the per-channel path.
  const bool bgrx = bpp == 32 && !layout.msb_first && layout.red_mask == 0xff0000 &&
                    layout.green_mask == 0x00ff00 && layout.blue_mask == 0x0000ff;
  const Channel r(layout.red_mask), g(layout.green_mask), b(layout.blue_mask);
  // A positive BMP height means rows are stored bottom first.
  for (std::int32_t y = height - 1; y >= 0; --y) {
    const std::uint8_t* src = data + static_cast<std::size_t>(y) * stride;
    if (bgrx) {
      ConvertBgrxRow(src, row.data(), width);
    } else {
      ConvertAnyRow(src, row.data(), width, layout, r, g, b);
    }
    // Each append includes the zero padding; the earlier reserve avoids reallocating.
    out.insert(out.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(out_stride));
  }
  return out;
}

}  // namespace moyuan::host
