#include <new>

#include "app/canvas_formats.h"

namespace moyuan::app::detail {
namespace {

// Palette entry `index` as blue, green, red; black when the index lies
// beyond the palette.
void PaletteColour(ByteView palette, std::uint32_t index, std::uint8_t* out) {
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
  const std::uint32_t imageOffset = ReadU32(bytes, 18);
  if (imageOffset >= bytes.size()) return std::nullopt;
  const ByteView image = bytes.subspan(imageOffset);

  // The image: an information header whose height counts the colour rows and
  // the mask rows, a palette, the colour rows and the mask rows, all bottom-up.
  if (image.size() < 40) return std::nullopt;
  const std::uint32_t headerSize = ReadU32(image, 0);
  const std::int32_t width = ReadI32(image, 4);
  const std::int32_t doubledHeight = ReadI32(image, 8);
  const std::uint16_t bitsPerPixel = ReadU16(image, 14);
  const std::uint32_t compression = ReadU32(image, 16);
  const std::uint32_t coloursUsed = ReadU32(image, 32);
  if (headerSize < 40 || headerSize > image.size() || width <= 0 || doubledHeight < 2 || compression != 0) {
    return std::nullopt;
  }
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    return std::nullopt;
  }
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(doubledHeight / 2);
  if (w * h > kMaxPicturePixels || coloursUsed > 256) return std::nullopt;

  const std::uint64_t paletteEntries = bitsPerPixel <= 8 && coloursUsed == 0 ? (1u << bitsPerPixel) : coloursUsed;
  const std::uint64_t colourStride = moyuan::detail::RowStride(static_cast<std::uint32_t>(width), bitsPerPixel);
  const std::uint64_t maskStride = moyuan::detail::RowStride(static_cast<std::uint32_t>(width), 1);
  const std::uint64_t paletteAt = headerSize;
  const std::uint64_t colourAt = paletteAt + paletteEntries * 4;
  const std::uint64_t maskAt = colourAt + colourStride * h;
  if (maskAt > image.size()) return std::nullopt;
  const bool hasMask = maskAt + maskStride * h <= image.size();
  const ByteView palette = image.subspan(paletteAt, paletteEntries * 4);

  // A 32-bit image uses its alpha channel when any pixel has non-zero alpha.
  bool usesAlpha = false;
  if (bitsPerPixel == 32) {
    for (std::uint64_t row = 0; row < h && !usesAlpha; ++row) {
      for (std::uint64_t x = 0; x < w; ++x) {
        if (image[colourAt + row * colourStride + x * 4 + 3] != 0) {
          usesAlpha = true;
          break;
        }
      }
    }
  }

  try {
    CanvasPicture picture;
    picture.width = width;
    picture.height = static_cast<std::int32_t>(h);
    picture.bgr.resize(w * h * 3);
    picture.transparent.resize(w * h);
    bool anyTransparent = false;
    for (std::uint64_t top = 0; top < h; ++top) {
      const std::uint64_t stored = h - 1 - top;
      const auto* colours = image.data() + colourAt + stored * colourStride;
      const auto* mask = image.data() + maskAt + stored * maskStride;
      for (std::uint64_t x = 0; x < w; ++x) {
        std::uint8_t* out = picture.bgr.data() + (top * w + x) * 3;
        bool transparent = false;
        switch (bitsPerPixel) {
          case 1:
            PaletteColour(palette, (colours[x / 8] >> (7 - x % 8)) & 1u, out);
            break;
          case 4:
            PaletteColour(palette, (colours[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0Fu, out);
            break;
          case 8:
            PaletteColour(palette, colours[x], out);
            break;
          case 24:
            out[0] = colours[x * 3];
            out[1] = colours[x * 3 + 1];
            out[2] = colours[x * 3 + 2];
            break;
          default:  // 32
            out[0] = colours[x * 4];
            out[1] = colours[x * 4 + 1];
            out[2] = colours[x * 4 + 2];
            if (usesAlpha) transparent = colours[x * 4 + 3] == 0;
            break;
        }
        if (!usesAlpha && hasMask) transparent = ((mask[x / 8] >> (7 - x % 8)) & 1u) != 0;
        picture.transparent[top * w + x] = transparent ? 1 : 0;
        anyTransparent = anyTransparent || transparent;
      }
    }
    if (!anyTransparent) picture.transparent.clear();
    return picture;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace moyuan::app::detail
