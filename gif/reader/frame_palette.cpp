#include "gif/reader/frame_palette.h"

namespace moyuan::detail {

const std::array<std::array<std::uint8_t, 3>, 16> kDefault16Palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x80, 0x80},
    {0x80, 0x00, 0x00}, {0x80, 0x00, 0x80}, {0x80, 0x80, 0x00}, {0x80, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
    {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF},
}};

namespace {

void PutEntry(std::uint8_t* out, unsigned i, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  out[4 * i + 0] = blue;
  out[4 * i + 1] = green;
  out[4 * i + 2] = red;
  out[4 * i + 3] = 0;
}

}  // namespace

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
