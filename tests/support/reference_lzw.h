// Test reference: the GIF LZW encoding procedure followed step by step,
// slowly and literally (5051-slot hash table, byte-wise sub-blocks, a 32 KB
// buffer written out when a sub-block closes with 32512 bytes waiting), to
// compare the library's fast encoder with, byte for byte and write by write.
#pragma once

#include <cstdint>
#include <vector>

#include "gif/format/lzw_encoder.h"

namespace gif_test {

struct ReferenceOutput {
  std::vector<std::vector<std::uint8_t>> writes;  // each write to the file
  std::vector<std::uint8_t> left_in_buffer;       // for the caller to write
  std::vector<std::uint32_t> clear_positions;     // code index of every clear code
};

ReferenceOutput ReferenceEncode(const moyuan::detail::PixelRows& pixels, bool interlace);

}  // namespace gif_test
