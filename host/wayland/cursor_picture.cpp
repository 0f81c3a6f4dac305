/*
 * Reads the pointer picture from cursor metadata and blends it into a bottom-up 24-bit BMP.
 * ReadCursorPicture checks every offset and length against the region before copying, then puts
 * each pixel's bytes into RGBA order. DrawCursorPicture blends those premultiplied pixels over the
 * BMP at the hotspot and clips them to the area.
 */
#include "host/wayland/cursor_picture.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

namespace moyuan::host {
namespace {

// Where red, green, blue and alpha are among a bitmap pixel's 4 bytes, for
// the formats with alpha a pointer picture comes in.
struct ByteOrder {
  // Each field is a byte index, 0 to 3, within one source pixel.
  int red, green, blue, alpha;
};
// Only the four formats with alpha map to an order. Any other format gives none, and the bitmap is
// refused.
std::optional<ByteOrder> CursorByteOrder(std::uint32_t format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_RGBA: return ByteOrder{0, 1, 2, 3};
    case SPA_VIDEO_FORMAT_BGRA: return ByteOrder{2, 1, 0, 3};
    case SPA_VIDEO_FORMAT_ARGB: return ByteOrder{1, 2, 3, 0};
    case SPA_VIDEO_FORMAT_ABGR: return ByteOrder{3, 2, 1, 0};
    default: return std::nullopt;
  }
}

}  // namespace

bool ReadCursorPicture(const std::uint8_t* region, std::size_t region_size, CursorPicture& out) {
  spa_meta_cursor cursor{};
  if (region_size < sizeof cursor) return false;
  // The struct is copied out with memcpy rather than read through a cast, so the region needs no
  // alignment.
  std::memcpy(&cursor, region, sizeof cursor);
  const std::size_t at = cursor.bitmap_offset;
  // bitmap_offset must lie past the cursor struct and leave room for a whole spa_meta_bitmap.
  // Comparing against region_size minus at cannot overflow.
  if (at < sizeof cursor || at > region_size || region_size - at < sizeof(spa_meta_bitmap)) return false;
  spa_meta_bitmap bitmap{};
  std::memcpy(&bitmap, region + at, sizeof bitmap);
  const std::optional<ByteOrder> order = CursorByteOrder(bitmap.format);
  if (bitmap.format == SPA_VIDEO_FORMAT_UNKNOWN || !order) return false;
  const std::uint32_t width = bitmap.size.width;
  const std::uint32_t height = bitmap.size.height;
  // From here on, `out`'s hotspot is updated even when a later check returns false.
  out.hotspot = app::Point{cursor.hotspot.x, cursor.hotspot.y};
  // A size of zero gives an empty picture and true: the pointer is drawn as nothing.
  if (width == 0 || height == 0) {
    out.width = out.height = 0;
    out.rgba.clear();
    return true;
  }
  // Checking the sides first keeps the row and span products small.
  if (width > kMaxCursorSide || height > kMaxCursorSide) return false;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // A stride of 0 means the rows are packed with no gaps.
  const std::size_t stride = bitmap.stride > 0 ? static_cast<std::size_t>(bitmap.stride) : row;
  if (stride < row || bitmap.offset < sizeof bitmap) return false;
  const std::size_t start = at + bitmap.offset;
  // The last row needs only its own bytes, not a full stride. For example, at 32 x 32 with stride
  // 128, span = 128 * 31 + 128 = 4096.
  const std::size_t span = stride * (height - 1) + row;
  if (start > region_size || region_size - start < span) return false;
  out.width = static_cast<std::int32_t>(width);
  out.height = static_cast<std::int32_t>(height);
  out.rgba.resize(row * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = region + start + y * stride;
    std::uint8_t* to = out.rgba.data() + y * row;
    for (std::uint32_t x = 0; x < width; ++x, in += 4, to += 4) {
      to[0] = in[order->red];
      to[1] = in[order->green];
      to[2] = in[order->blue];
      to[3] = in[order->alpha];
    }
  }
  return true;
}

void DrawCursorPicture(Bytes& bmp, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const CursorPicture& picture, app::Point at) {
  constexpr std::size_t kHeader = 54;
  // BMP rows are padded to 4 bytes. For example, width 5 needs 15 bytes and gets 16.
  const std::size_t bmp_stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  // A buffer too short for the header and pixel rows is left untouched.
  if (bmp.size() < kHeader + bmp_stride * static_cast<std::size_t>(height)) return;
  // The picture's corner in the area; wide sums, as the numbers come
  // from the producer.
  const std::int64_t left = std::int64_t{at.x} - picture.hotspot.x - x;
  const std::int64_t top = std::int64_t{at.y} - picture.hotspot.y - y;
  for (std::int32_t py = 0; py < picture.height; ++py) {
    const std::int64_t ay = top + py;
    if (ay < 0 || ay >= height) continue;
    // A BMP stores its bottom row first, so area row ay goes to stored row height - 1 - ay.
    std::uint8_t* out_row = bmp.data() + kHeader + static_cast<std::size_t>(height - 1 - ay) * bmp_stride;
    const std::uint8_t* in = picture.rgba.data() + static_cast<std::size_t>(py) * picture.width * 4;
    for (std::int32_t px = 0; px < picture.width; ++px, in += 4) {
      const std::int64_t ax = left + px;
      // Pixels that fall outside the area, and fully transparent ones, are skipped.
      if (ax < 0 || ax >= width || in[3] == 0) continue;
      std::uint8_t* out = out_row + static_cast<std::size_t>(ax) * 3;  // blue, green, red
      // The blend is premultiplied "over": source plus the destination scaled by (255 - alpha) /
      // 255, rounded. For example, red 128 with alpha 128 over 200: keep is 127, (200 * 127 + 127)
      // / 255 = 100, and the result is 228.
      const unsigned keep = 255U - in[3];
      // BMP pixels are blue, green, red, so source byte 2 goes to output byte 0.
      out[0] = static_cast<std::uint8_t>(std::min(255U, in[2] + (out[0] * keep + 127U) / 255U));
      out[1] = static_cast<std::uint8_t>(std::min(255U, in[1] + (out[1] * keep + 127U) / 255U));
      out[2] = static_cast<std::uint8_t>(std::min(255U, in[0] + (out[2] * keep + 127U) / 255U));
    }
  }
}

}  // namespace moyuan::host
