// The pointer's picture a screen-cast producer sends in the cursor
// metadata beside its frames (struct spa_meta_cursor, then a
// spa_meta_bitmap and its pixels), and drawing it into a captured area.
// The metadata comes from another process: every offset and size in it is
// checked against the region it arrived in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/geometry.h"
#include "moyuan/gif_maker.h"

namespace moyuan::host {

// The largest pointer picture taken, a side. Compositors offer the room
// for one size of their own (a 384 x 384 bitmap is seen).
inline constexpr std::uint32_t kMaxCursorSide = 512;

struct CursorPicture {
  std::int32_t width = 0;  // 0 x 0: a pointer drawn as nothing
  std::int32_t height = 0;
  app::Point hotspot;  // where on the picture the position points
  std::vector<std::uint8_t> rgba;  // premultiplied red, green, blue, alpha; rows top first
};

// The picture the cursor metadata `region` (`region_size` bytes) brings.
// False when it brings none new: no bitmap, format 0 (no new picture), a
// format without alpha or a size over kMaxCursorSide, or offsets and rows
// reaching outside the region. Bitmaps in RGBA, BGRA, ARGB and ABGR are
// read, their alpha premultiplied as the compositors send it.
bool ReadCursorPicture(const std::uint8_t* region, std::size_t region_size, CursorPicture& out);

// Draws `picture` with its hotspot at `at` (frame coordinates) over `bmp`,
// a 24-bit BMP of the frame's area from (`x`, `y`), `width` x `height`;
// what falls outside the area is left out.
void DrawCursorPicture(Bytes& bmp, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const CursorPicture& picture, app::Point at);

}  // namespace moyuan::host
