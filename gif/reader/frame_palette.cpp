/*
 * Locates the colour table a frame's pixels index and puts it in BMP form. FindFrameTable zeroes a
 * 256-entry working table, copies in the local table (else the global one at offset 13), records
 * where image data starts and picks 1, 4 or 8 bits per pixel; WriteBmpColorTable writes that
 * table, or built-in colours when there is none.
 */
#include "gif/reader/frame_palette.h"

#include <algorithm>
#include <cstring>

#include "gif/format/color_table.h"

namespace moyuan::detail {

const std::array<std::array<std::uint8_t, 3>, 16> kDefault16Palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x80, 0x80},
    {0x80, 0x00, 0x00}, {0x80, 0x00, 0x80}, {0x80, 0x80, 0x00}, {0x80, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
    {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF},
}};

namespace {

// Entry i takes four bytes at 4 * i, in BMP order, with the reserved byte zero.
void PutEntry(std::uint8_t* out, unsigned i, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  out[4 * i + 0] = blue;
  out[4 * i + 1] = green;
  out[4 * i + 2] = red;
  out[4 * i + 3] = 0;
}

// Bits per pixel of a frame's BMP for a table size field of 1 to 8.
unsigned BitsPerPixel(unsigned size_field) {
  if (size_field == 1) return 1;
  if (size_field <= 4) return 4;
  return 8;
}

// Copies what the file holds of the table at `offset`.
void LoadTable(ByteView bytes, std::size_t offset, std::size_t table_bytes, std::uint8_t* rgb) {
  // A table cut off by the end of the file copies only the bytes present; the rest stays zero from
  // the memset in FindFrameTable.
  if (offset >= bytes.size()) return;
  std::memcpy(rgb, bytes.data() + offset, std::min(table_bytes, bytes.size() - offset));
}

}  // namespace

void FindFrameTable(ByteView bytes, std::size_t descriptor, FrameTable& table) {
  std::memset(table.rgb, 0, sizeof table.rgb);
  const std::uint8_t screen_packed = bytes[10];
  const std::uint8_t packed = bytes[descriptor + 9];
  // The screen's size field stands unless a local table replaces it, so a frame with no table at
  // all still gets a depth.
  unsigned size_field = (screen_packed & 7) + 1;
  table.data_at = descriptor + 10;
  table.present = true;
  if (packed & 0x80) {
    LoadTable(bytes, table.data_at, ColorTableBytes(packed), table.rgb);
    // The frame's image data follows its local table.
    table.data_at += ColorTableBytes(packed);
    size_field = (packed & 7) + 1;
  } else if (screen_packed & 0x80) {
    LoadTable(bytes, 13, ColorTableBytes(screen_packed), table.rgb);
  } else {
    table.present = false;
  }
  table.bpp = BitsPerPixel(size_field);
}

void WriteBmpColorTable(const std::uint8_t* rgb, unsigned entries, std::uint8_t* out) {
  for (unsigned i = 0; i < entries; ++i) {
    if (rgb != nullptr) {
      PutEntry(out, i, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    } else if (entries == 2) {
      const std::uint8_t v = i == 0 ? 0 : 255;
      PutEntry(out, i, v, v, v);
    } else if (entries == 16) {
      PutEntry(out, i, kDefault16Palette[i][0], kDefault16Palette[i][1], kDefault16Palette[i][2]);
    } else {
      const auto v = static_cast<std::uint8_t>(i);
      PutEntry(out, i, v, v, v);
    }
  }
}

}  // namespace moyuan::detail
