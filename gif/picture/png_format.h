// What the two ways of decoding a PNG share: the IHDR size check, the chunk
// size limit and compositing over black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gif/picture/image_buffer.h"
#include "gif/picture/picture.h"

namespace moyuan::picture::detail {

// Largest ancillary chunk libpng will hold in memory (text, ICC profiles);
// the fast path leaves longer ones to libpng, which refuses them.
inline constexpr std::size_t kMaxPngChunkBytes = std::size_t{8} << 20;

inline std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The picture's size as IHDR, which must come first, gives it; checked before
// libpng sees the file so that an oversized picture gets its own status.
inline DecodeStatus CheckPngHeader(ByteView bytes) {
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return DecodeStatus::kNotAPicture;
  return CheckSize(BigEndian32(bytes.data() + 16), BigEndian32(bytes.data() + 20));
}

// Colour over black: what drawing a translucent pixel onto a zero-filled
// canvas gives.
inline std::uint8_t OverBlack(unsigned value, unsigned alpha) {
  return static_cast<std::uint8_t>((value * alpha + 127) / 255);
}

}  // namespace moyuan::picture::detail
