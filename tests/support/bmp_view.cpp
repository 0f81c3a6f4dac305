/*
 * Parses an uncompressed palette BMP of 1, 4 or 8 bits per pixel into a BmpView, and rejects it
 * unless every header field matches one fixed layout: a 40-byte info header, a full colour table
 * of 2^bpp entries right after the 54 header bytes, and pixel rows with no gap. Le32 reads the
 * little-endian fields, and ReadBmp then unpacks the bottom-up rows into top-first indices,
 * requiring all row padding to be zero.
 */
#include "tests/support/bmp_view.h"

namespace readertest {

std::uint32_t Le32(const moyuan::Bytes& b, std::size_t at) {
  // The top byte is widened to 32 bits before the shift by 24, so a byte of 128 or more cannot
  // overflow int; every offset passed here is below 54, within the size already checked.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

std::optional<BmpView> ReadBmp(const moyuan::Bytes& b) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  BmpView view;
  view.width = Le32(b, 18);
  view.height = Le32(b, 22);
  view.bpp = b[28] | (b[29] << 8);
  if (view.bpp != 1 && view.bpp != 4 && view.bpp != 8) return std::nullopt;
  // The table must hold exactly this many entries: 2 for 1 bpp, 16 for 4 bpp, 256 for 8 bpp.
  const std::uint32_t entries = 1u << view.bpp;
  // Rows are padded to whole 4-byte words; width 5 at 4 bpp is 20 bits, (20 + 31) / 32 = 1 word,
  // giving 4 bytes.
  view.stride = ((view.width * view.bpp + 31) / 32) * 4;
  view.rows_at = 54 + 4 * entries;
  // Done in 64 bits so that stride times height cannot wrap before it is compared with the file
  // size.
  const std::uint64_t image_bytes = std::uint64_t{view.stride} * view.height;
  if (Le32(b, 2) != b.size() || Le32(b, 6) != 0 || Le32(b, 10) != view.rows_at || Le32(b, 14) != 40 ||
      (b[26] | (b[27] << 8)) != 1 || Le32(b, 30) != 0 || Le32(b, 34) != image_bytes || Le32(b, 38) != 0 ||
      Le32(b, 42) != 0 || Le32(b, 46) != entries || Le32(b, 50) != 0 || b.size() != view.rows_at + image_bytes)
    return std::nullopt;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t at = 54 + 4 * i;
    if (b[at + 3] != 0) return std::nullopt;
    view.colors.push_back({b[at + 2], b[at + 1], b[at]});
  }
  view.indices.reserve(std::size_t{view.width} * view.height);
  for (std::uint32_t y = 0; y < view.height; ++y) {
    // Rows are stored bottom row first, so picture row y sits at file row height - 1 - y.
    const std::size_t row = view.rows_at + std::size_t{view.height - 1 - y} * view.stride;
    for (std::uint32_t x = 0; x < view.width; ++x) {
      const std::size_t bit = std::size_t{x} * view.bpp;
      const std::uint8_t byte = b[row + bit / 8];
      // Pixels fill each byte from its high bits; at 4 bpp, x = 0 takes shift 4 (the high nibble)
      // and x = 1 takes shift 0.
      const unsigned shift = 8 - view.bpp - bit % 8;
      view.indices.push_back(static_cast<std::uint8_t>((byte >> shift) & ((1u << view.bpp) - 1)));
    }
    // Bytes after the last pixel of a row are 0.
    const std::size_t used = (std::size_t{view.width} * view.bpp + 7) / 8;
    for (std::size_t i = used; i < view.stride; ++i)
      if (b[row + i] != 0) return std::nullopt;
    // The unused low bits of the last pixel byte must be zero as well; width 3 at 1 bpp uses 3
    // bits, leaving spare 5 and mask 0x1F.
    if (view.width * view.bpp % 8 != 0 && used > 0) {
      const unsigned spare = 8 - view.width * view.bpp % 8;
      if ((b[row + used - 1] & ((1u << spare) - 1)) != 0) return std::nullopt;
    }
  }
  return view;
}

}  // namespace readertest
