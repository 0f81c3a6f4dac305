// CRC-32 as PNG chunks carry it (ISO 3309 / ITU-T V.42, reflected,
// polynomial 0xEDB88320), computed eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace moyuan::picture::detail {

// CRC of `size` bytes, continuing from `crc` (0 for none so far).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace moyuan::picture::detail
