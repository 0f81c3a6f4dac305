// Little-endian fields of GIF blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace moyuan::detail {

inline std::uint16_t ReadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline void WriteLe16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value & 0xFF);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void WriteLe32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Bytes of a colour table whose packed size field is `packed & 7`.
inline std::size_t ColorTableBytes(std::uint8_t packed) {
  return std::size_t{3} << ((packed & 7) + 1);
}

// Entries of that table.
inline std::uint32_t ColorTableEntries(std::uint8_t packed) { return 1u << ((packed & 7) + 1); }

}  // namespace moyuan::detail
