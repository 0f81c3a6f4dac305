// Readers of the picture files the canvas draws: 24-bit BMP files and
// Windows cursor and icon files. Internal to the canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/canvas.h"
#include "gif/picture/picture.h"
#include "gif/format/bmp_header.h"
#include "gif/format/le_bytes.h"

namespace moyuan::app::detail {

// A picture of more pixels than a frame may hold is refused before anything
// is allocated for it.
inline constexpr std::uint64_t kMaxPicturePixels = picture::kMaxPixels;

// Little-endian fields at `at` (gif/format/le_bytes.h); the caller has checked the length.
inline std::uint16_t ReadU16(ByteView b, std::size_t at) { return moyuan::detail::ReadLe16(b.data() + at); }
inline std::uint32_t ReadU32(ByteView b, std::size_t at) { return moyuan::detail::ReadLe32(b.data() + at); }
inline std::int32_t ReadI32(ByteView b, std::size_t at) { return static_cast<std::int32_t>(ReadU32(b, at)); }

// A file starting with "BM": 24 bits a pixel, uncompressed, rows bottom-up
// (positive height) or top-down (negative height).
std::optional<CanvasPicture> LoadBmpPicture(ByteView bytes);

// A cursor or icon file: its first image, 1, 4, 8, 24 or 32 bits a pixel,
// with its 1-bit mask (set bits are transparent). A 32-bit image whose alpha
// channel is used is transparent where alpha is 0.
std::optional<CanvasPicture> LoadCursorPicture(ByteView bytes);

}  // namespace moyuan::app::detail
