#include <new>

#include "app/canvas_formats.h"

namespace moyuan::app::detail {
namespace {

// Palette entry `index` as blue, green, red; black when the index lies
// beyond the palette.
void PaletteColor(ByteView palette, std::uint32_t index, std::uint8_t* out) {
  if (std::size_t{index} * 4 + 3 > palette.size()) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  out[0] = palette[index * 4];
  out[1] = palette[index * 4 + 1];
  out[2] = palette[index * 4 + 2];
}

}  // namespace

std::optional<CanvasPicture> LoadCursorPicture(ByteView bytes) {
  // Directory: reserved 0, type 1 (icon) or 2 (cursor), count, then entries
  // of 16 bytes; the image's offset is the last field of an entry.
  constexpr std::size_t kDirectoryAndEntry = 6 + 16;
  if (bytes.size() < kDirectoryAndEntry || ReadU16(bytes, 0) != 0) return std::nullopt;
  const std::uint16_t type = ReadU16(bytes, 2);
  if ((type != 1 && type != 2) || ReadU16(bytes, 4) == 0) return std::nullopt;
  const std::uint32_t image_offset = ReadU32(bytes, 18);
  if (image_offset >= bytes.size()) return std::nullopt;
  const ByteView image = bytes.subspan(image_offset);

  // The image: an information header whose height counts the colour rows and
  // the mask rows, a palette, the colour rows and the mask rows, all bottom-up.
  if (image.size() < 40) return std::nullopt;
  const std::uint32_t header_size = ReadU32(image, 0);
  const std::int32_t width = ReadI32(image, 4);
  const std::int32_t doubled_height = ReadI32(image, 8);
  const std::uint16_t bits_per_pixel = ReadU16(image, 14);
  const std::uint32_t compression = ReadU32(image, 16);
  const std::uint32_t colors_used = ReadU32(image, 32);
  if (header_size < 40 || header_size > image.size() || width <= 0 || doubled_height < 2 || compression != 0) {
    return std::nullopt;
  }
  if (bits_per_pixel != 1 && bits_per_pixel != 4 && bits_per_pixel != 8 && bits_per_pixel != 24 && bits_per_pixel != 32) {
    return std::nullopt;
  }
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(doubled_height / 2);
  if (w * h > kMaxPicturePixels || colors_used > 256) return std::nullopt;

  const std::uint64_t palette_entries = bits_per_pixel <= 8 && colors_used == 0 ? (1u << bits_per_pixel) : colors_used;
  const std::uint64_t color_stride = moyuan::detail::RowStride(static_cast<std::uint32_t>(width), bits_per_pixel);
  const std::uint64_t mask_stride = moyuan::detail::RowStride(static_cast<std::uint32_t>(width), 1);
  const std::uint64_t palette_at = header_size;
  const std::uint64_t color_at = palette_at + palette_entries * 4;
  const std::uint64_t mask_at = color_at + color_stride * h;
  if (mask_at > image.size()) return std::nullopt;
  const bool has_mask = mask_at + mask_stride * h <= image.size();
  const ByteView palette = image.subspan(palette_at, palette_entries * 4);

  // A 32-bit image uses its alpha channel when any pixel has non-zero alpha.
  bool uses_alpha = false;
  if (bits_per_pixel == 32) {
    for (std::uint64_t row = 0; row < h && !uses_alpha; ++row) {
      for (std::uint64_t x = 0; x < w; ++x) {
        if (image[color_at + row * color_stride + x * 4 + 3] != 0) {
          uses_alpha = true;
          break;
        }
      }
    }
  }

  try {
    CanvasPicture picture;
    picture.width = width;
    picture.height = static_cast<std::int32_t>(h);
    // A cursor's first entry holds its hotspot where an icon's holds its
    // planes and depth.
    if (type == 2) {
      picture.hotspot_x = ReadU16(bytes, 6 + 4);
      picture.hotspot_y = ReadU16(bytes, 6 + 6);
    }
    picture.bgr.resize(w * h * 3);
    picture.transparent.resize(w * h);
    bool any_transparent = false;
    for (std::uint64_t top = 0; top < h; ++top) {
      const std::uint64_t stored = h - 1 - top;
      const auto* colors = image.data() + color_at + stored * color_stride;
      const auto* mask = image.data() + mask_at + stored * mask_stride;
      for (std::uint64_t x = 0; x < w; ++x) {
        std::uint8_t* out = picture.bgr.data() + (top * w + x) * 3;
        bool transparent = false;
        switch (bits_per_pixel) {
          case 1:
            PaletteColor(palette, (colors[x / 8] >> (7 - x % 8)) & 1u, out);
            break;
          case 4:
            PaletteColor(palette, (colors[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0Fu, out);
            break;
          case 8:
            PaletteColor(palette, colors[x], out);
            break;
          case 24:
            out[0] = colors[x * 3];
            out[1] = colors[x * 3 + 1];
            out[2] = colors[x * 3 + 2];
            break;
          default:  // 32
            out[0] = colors[x * 4];
            out[1] = colors[x * 4 + 1];
            out[2] = colors[x * 4 + 2];
            if (uses_alpha) transparent = colors[x * 4 + 3] == 0;
            break;
        }
        if (!uses_alpha && has_mask) transparent = ((mask[x / 8] >> (7 - x % 8)) & 1u) != 0;
        picture.transparent[top * w + x] = transparent ? 1 : 0;
        any_transparent = any_transparent || transparent;
      }
    }
    if (!any_transparent) picture.transparent.clear();
    return picture;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace moyuan::app::detail
