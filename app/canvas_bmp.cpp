/*
 * Reads an uncompressed 24-bit BMP file into a CanvasPicture, top row first and with row padding
 * dropped. It uses the standard file and information header fields at their fixed offsets.
 */
#include <new>

#include "app/canvas_formats.h"

namespace moyuan::app::detail {

std::optional<CanvasPicture> LoadBmpPicture(ByteView bytes) {
  if (bytes.size() < moyuan::detail::kBmpHeadersSize || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const std::uint32_t pixel_offset = ReadU32(bytes, 10);
  const std::uint32_t header_size = ReadU32(bytes, 14);
  const std::int32_t width = ReadI32(bytes, 18);
  const std::int32_t height = ReadI32(bytes, 22);
  const std::uint16_t bits_per_pixel = ReadU16(bytes, 28);
  const std::uint32_t compression = ReadU32(bytes, 30);
  if (header_size < 40 || bits_per_pixel != 24 || compression != 0 || width <= 0 || height == 0) {
    return std::nullopt;
  }
  const bool top_down = height < 0;
  // The negation is done in 64 bits, so the most negative 32-bit height still gives a positive row
  // count.
  const std::uint64_t rows = top_down ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(height))
                                     : static_cast<std::uint64_t>(height);
  if (static_cast<std::uint64_t>(width) * rows > kMaxPicturePixels) return std::nullopt;
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(width) * 3;
  const std::uint64_t stride = moyuan::detail::RowStride(static_cast<std::uint32_t>(width), 24);
  // The last row's padding may be missing; its pixels may not.
  if (pixel_offset > bytes.size() || bytes.size() - pixel_offset < stride * (rows - 1) + row_bytes) {
    return std::nullopt;
  }
  try {
    CanvasPicture picture;
    picture.width = width;
    picture.height = static_cast<std::int32_t>(rows);
    picture.bgr.reserve(row_bytes * rows);
    for (std::uint64_t r = 0; r < rows; ++r) {
      // A bottom-up file holds the top row last, so reading starts from its end.
      const std::uint64_t stored = top_down ? r : rows - 1 - r;
      const auto* src = bytes.data() + pixel_offset + stored * stride;
      picture.bgr.insert(picture.bgr.end(), src, src + row_bytes);
    }
    return picture;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace moyuan::app::detail
