// Size checks and row allocation shared by the picture decoders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gif/picture/picture.h"
#include "gif/format/bmp_header.h"

namespace moyuan::picture::detail {

// Bytes in one 24-bit row padded to a multiple of 4.
inline std::size_t StrideOf(std::uint32_t width) { return moyuan::detail::RowStride(width, 24); }

// Ok when a width x height picture may be decoded; otherwise NotAPicture
// (a side of 0), TooWide (a side above kMaxSide) or TooLarge (more than
// kMaxPixels pixels). Meant to run before anything of that size is allocated.
DecodeStatus CheckSize(std::uint64_t width, std::uint64_t height);

// Gives `out` zero-filled rows of its own for a picture that passed
// CheckSize. Throws std::bad_alloc when the memory cannot be had.
void AllocateRows(TrueColorImage& out, std::uint32_t width, std::uint32_t height);

}  // namespace moyuan::picture::detail
