/*
 * Serializes the two BMP headers, little-endian, into buffers the caller supplies: the file header
 * fills kBmpFileHeaderSize bytes and the info header kBmpInfoHeaderSize.
 */
#include "gif/format/bmp_header.h"

#include <cstring>

#include "gif/format/le_bytes.h"

namespace moyuan::detail {

void WriteBmpFileHeader(std::uint8_t* out, std::uint32_t file_size, std::uint32_t rows_at) {
  out[0] = 'B';
  out[1] = 'M';
  WriteLe32(out + 2, file_size);
  WriteLe32(out + 6, 0);  // reserved
  WriteLe32(out + 10, rows_at);
}

void WriteBmpInfoHeader(std::uint8_t* out, const BmpInfo& info) {
  // Zeroing first leaves the bytes nothing below writes, offsets 24 to 31 and 36 to 39, at zero.
  std::memset(out, 0, kBmpInfoHeaderSize);
  WriteLe32(out + 0, info.header_size);
  WriteLe32(out + 4, info.width);
  WriteLe32(out + 8, info.height);
  WriteLe16(out + 12, 1);  // planes
  WriteLe16(out + 14, info.bits);
  WriteLe32(out + 16, info.compression);
  WriteLe32(out + 20, info.image_bytes);
  WriteLe32(out + 32, info.colors_used);
}

}  // namespace moyuan::detail
