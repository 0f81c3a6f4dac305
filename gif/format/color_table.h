// The sizes of colour tables, from the packed fields of GIF blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gif/format/le_bytes.h"

namespace moyuan::detail {

// Bytes of a colour table whose packed size field is `packed & 7`.
inline std::size_t ColorTableBytes(std::uint8_t packed) {
  return std::size_t{3} << ((packed & 7) + 1);
}

// Entries of that table.
inline std::uint32_t ColorTableEntries(std::uint8_t packed) { return 1u << ((packed & 7) + 1); }

}  // namespace moyuan::detail
