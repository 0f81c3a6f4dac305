// The BMP headers every part of Moyuan writes: the 14-byte file header and
// the 40-byte BITMAPINFOHEADER, and the row rule (rows padded to 4 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace moyuan::detail {

inline constexpr std::size_t kBmpFileHeaderSize = 14;
inline constexpr std::size_t kBmpInfoHeaderSize = 40;
inline constexpr std::size_t kBmpHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;

// Bytes in one stored row of `width` pixels at `bits` per pixel (multiple of 4).
constexpr std::size_t RowStride(std::uint32_t width, std::uint32_t bits) {
  return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// The fields of a BITMAPINFOHEADER that vary; the rest are written as zero
// (one plane, no resolution, all colours important).
struct BmpInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // positive: rows stored bottom-up
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;  // 0 BI_RGB, 3 BI_BITFIELDS
  std::uint32_t image_bytes = 0;  // the rows' bytes
  std::uint32_t colors_used = 0;  // entries of the colour table that follows
  std::uint32_t header_size = kBmpInfoHeaderSize;  // larger for V4/V5 headers
};

// "BM", the file's size and where its rows start: kBmpFileHeaderSize bytes.
void WriteBmpFileHeader(std::uint8_t* out, std::uint32_t file_size, std::uint32_t rows_at);

// The first kBmpInfoHeaderSize bytes of the info header.
void WriteBmpInfoHeader(std::uint8_t* out, const BmpInfo& info);

}  // namespace moyuan::detail
