// BMP files: the 12-byte core header and the 40-byte information header with
// its longer forms (52, 56, 108 and 124 bytes; 64-byte headers only without
// compression); 1, 4 and 8 bits per pixel through a colour table, 16, 24 and
// 32 bits per pixel uncompressed or with bit-field masks; rows bottom-up
// (positive height) or top-down (negative height). Compressed forms (RLE,
// embedded JPEG or PNG) are refused.
//
// Everything the header claims is checked against the length of the bytes
// before it is used. A pixel index beyond the colour table the file carries
// is drawn black. Alpha (a 32-bit pixel's fourth byte, an alpha mask) is
// ignored: the picture is taken as opaque.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "gif/picture/decoders.h"
#include "gif/picture/image_buffer.h"
#include "gif/format/le_bytes.h"

namespace moyuan::picture::detail {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kOs2HeaderSize = 64;

constexpr std::uint32_t kRgb = 0;             // BI_RGB
constexpr std::uint32_t kBitFields = 3;       // BI_BITFIELDS
constexpr std::uint32_t kAlphaBitFields = 6;  // BI_ALPHABITFIELDS

using moyuan::detail::ReadLe16;
using moyuan::detail::ReadLe32;

// One colour channel of a bit-field pixel: a contiguous mask, its value
// brought to 8 bits (wider fields keep their top 8 bits, narrower ones are
// scaled so that their largest value becomes 255).
struct Channel {
  std::uint32_t mask = 0;
  std::uint32_t shift = 0;
  std::uint32_t bits = 0;
  std::array<std::uint8_t, 128> widen{};  // for fields of fewer than 8 bits

  bool Set(std::uint32_t channel_mask) {
    mask = channel_mask;
    if (mask == 0) return true;  // an absent channel reads as 0
    while ((mask >> shift & 1) == 0) ++shift;
    const std::uint32_t field = mask >> shift;
    if ((field & (field + 1)) != 0) return false;  // not contiguous
    while (bits < 32 && (field >> bits & 1) != 0) ++bits;
    if (bits < 8) {
      const std::uint32_t max = (std::uint32_t{1} << bits) - 1;
      for (std::uint32_t v = 0; v <= max; ++v) widen[v] = static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
    return true;
  }

  std::uint8_t Of(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    return bits >= 8 ? static_cast<std::uint8_t>(v >> (bits - 8)) : widen[v];
  }
};

struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
  std::uint32_t bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue
  std::size_t palette_start = 0;
  std::size_t palette_entry = 4;  // 3 for the core header
  std::uint64_t palette_count = 0;
  std::uint64_t pixel_offset = 0;
  std::uint64_t row_bytes = 0;
};

bool IsIndexed(std::uint32_t bpp) { return bpp == 1 || bpp == 4 || bpp == 8; }

// Reads the headers into `layout`; NotAPicture for anything unsupported or
// inconsistent with the length, or the size check's answer.
DecodeStatus ReadLayout(ByteView bytes, Layout& layout) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  if (size < kFileHeaderSize + 4) return DecodeStatus::kNotAPicture;
  const std::uint32_t header_size = ReadLe32(data + kFileHeaderSize);
  const std::uint8_t* h = data + kFileHeaderSize;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint32_t colors_used = 0;
  std::size_t mask_bytes = 0;

  if (header_size == kCoreHeaderSize) {
    if (size < kFileHeaderSize + kCoreHeaderSize) return DecodeStatus::kNotAPicture;
    width = ReadLe16(h + 4);
    height = ReadLe16(h + 6);
    layout.bpp = ReadLe16(h + 10);
    layout.palette_entry = 3;
  } else if (header_size == 40 || header_size == 52 || header_size == 56 || header_size == 64 ||
             header_size == 108 || header_size == 124) {
    if (size < kFileHeaderSize + header_size) return DecodeStatus::kNotAPicture;
    const auto w = static_cast<std::int32_t>(ReadLe32(h + 4));
    const auto ht = static_cast<std::int32_t>(ReadLe32(h + 8));
    if (w <= 0 || ht == 0) return DecodeStatus::kNotAPicture;
    width = static_cast<std::uint64_t>(w);
    layout.top_down = ht < 0;
    height = layout.top_down ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(ht))
                             : static_cast<std::uint64_t>(ht);
    layout.bpp = ReadLe16(h + 14);
    layout.compression = ReadLe32(h + 16);
    colors_used = ReadLe32(h + 32);
    // The OS/2 header numbers its compressions differently; take it uncompressed only.
    if (header_size == kOs2HeaderSize && layout.compression != kRgb) return DecodeStatus::kNotAPicture;
    if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
      const std::uint8_t* masks = h + kInfoHeaderSize;  // inside longer headers
      if (header_size == kInfoHeaderSize) {              // after the plain one
        mask_bytes = layout.compression == kAlphaBitFields ? 16 : 12;
        if (size < kFileHeaderSize + kInfoHeaderSize + mask_bytes) return DecodeStatus::kNotAPicture;
      }
      for (int i = 0; i < 3; ++i) layout.masks[i] = ReadLe32(masks + 4 * i);
    }
  } else {
    return DecodeStatus::kNotAPicture;
  }

  const std::uint32_t bpp = layout.bpp;
  if (layout.compression == kRgb) {
    if (!IsIndexed(bpp) && bpp != 16 && bpp != 24 && bpp != 32) return DecodeStatus::kNotAPicture;
    if (bpp == 16) {
      layout.masks[0] = 0x7C00, layout.masks[1] = 0x03E0, layout.masks[2] = 0x001F;
    } else if (bpp == 32) {
      layout.masks[0] = 0xFF0000, layout.masks[1] = 0x00FF00, layout.masks[2] = 0x0000FF;
    }
  } else if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
    if (bpp != 16 && bpp != 24 && bpp != 32) return DecodeStatus::kNotAPicture;
  } else {
    return DecodeStatus::kNotAPicture;  // RLE, JPEG, PNG and unknown compressions
  }

  const DecodeStatus size_status = CheckSize(width, height);
  if (size_status != DecodeStatus::kOk) return size_status;
  layout.width = static_cast<std::uint32_t>(width);
  layout.height = static_cast<std::uint32_t>(height);

  layout.palette_start = kFileHeaderSize + header_size + mask_bytes;
  if (IsIndexed(bpp)) {
    const std::uint64_t full = std::uint64_t{1} << bpp;
    layout.palette_count = (colors_used == 0 || colors_used > full) ? full : colors_used;
  }
  layout.pixel_offset = ReadLe32(data + 10);
  if (layout.pixel_offset == 0) {  // some writers leave it out: rows follow the table
    layout.pixel_offset = layout.palette_start + layout.palette_count * layout.palette_entry;
  } else if (layout.pixel_offset < layout.palette_start) {
    return DecodeStatus::kNotAPicture;
  } else {  // a table that runs into the rows is cut where they begin
    layout.palette_count =
        std::min(layout.palette_count, (layout.pixel_offset - layout.palette_start) / layout.palette_entry);
  }
  if (layout.palette_start + layout.palette_count * layout.palette_entry > size) return DecodeStatus::kNotAPicture;

  layout.row_bytes = (width * bpp + 31) / 32 * 4;
  if (layout.pixel_offset > size || (size - layout.pixel_offset) / layout.row_bytes < height) {
    return DecodeStatus::kNotAPicture;
  }
  return DecodeStatus::kOk;
}

using Palette = std::array<std::uint8_t, 256 * 3>;  // blue, green, red

Palette ReadPalette(ByteView bytes, const Layout& layout) {
  Palette palette{};  // entries the file does not carry stay black
  const std::uint8_t* entry = bytes.data() + layout.palette_start;
  for (std::uint64_t i = 0; i < layout.palette_count; ++i, entry += layout.palette_entry) {
    std::memcpy(&palette[3 * i], entry, 3);
  }
  return palette;
}

template <std::uint32_t KBpp>
void ConvertIndexedRow(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, const Palette& palette) {
  constexpr std::uint32_t kPerByte = 8 / KBpp;
  constexpr std::uint32_t kIndexMask = (1u << KBpp) - 1;
  for (std::uint32_t x = 0; x < width; ++x, out += 3) {
    const std::uint32_t shift = 8 - KBpp * (x % kPerByte + 1);
    const std::uint8_t* color = &palette[3 * ((in[x / kPerByte] >> shift) & kIndexMask)];
    out[0] = color[0];
    out[1] = color[1];
    out[2] = color[2];
  }
}

void ConvertStandard32Row(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

void ConvertMaskedRow(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, std::uint32_t bpp,
                      const Channel (&channels)[3]) {
  const std::uint32_t step = bpp / 8;
  for (std::uint32_t x = 0; x < width; ++x, in += step, out += 3) {
    std::uint32_t pixel = in[0] | (in[1] << 8);
    if (step >= 3) pixel |= static_cast<std::uint32_t>(in[2]) << 16;
    if (step == 4) pixel |= static_cast<std::uint32_t>(in[3]) << 24;
    out[0] = channels[2].Of(pixel);
    out[1] = channels[1].Of(pixel);
    out[2] = channels[0].Of(pixel);
  }
}

}  // namespace

DecodeStatus DecodeBmp(ByteView bytes, TrueColorImage& out) {
  Layout layout;
  const DecodeStatus status = ReadLayout(bytes, layout);
  if (status != DecodeStatus::kOk) return status;
  const std::uint8_t* rows = bytes.data() + layout.pixel_offset;
  const std::uint32_t width = layout.width;
  const std::uint32_t height = layout.height;

  // A screen capture's form: the rows already are the result.
  if (layout.bpp == 24 && layout.compression == kRgb && !layout.top_down) {
    out.width = width;
    out.height = height;
    out.stride = StrideOf(width);
    out.pixels = rows;
    return DecodeStatus::kOk;
  }

  Channel channels[3];
  for (int i = 0; i < 3; ++i) {
    if (!channels[i].Set(layout.masks[i])) return DecodeStatus::kNotAPicture;
  }

  AllocateRows(out, width, height);
  std::uint8_t* const target = out.storage.data();
  auto out_row = [&](std::uint32_t stored_row) {
    return target + out.stride * (layout.top_down ? height - 1 - stored_row : stored_row);
  };
  auto in_row = [&](std::uint32_t stored_row) { return rows + layout.row_bytes * stored_row; };

  if (IsIndexed(layout.bpp)) {
    const Palette palette = ReadPalette(bytes, layout);
    auto convert = layout.bpp == 8 ? ConvertIndexedRow<8> : layout.bpp == 4 ? ConvertIndexedRow<4> : ConvertIndexedRow<1>;
    for (std::uint32_t r = 0; r < height; ++r) convert(in_row(r), out_row(r), width, palette);
  } else if (layout.bpp == 24 && layout.compression == kRgb) {
    for (std::uint32_t r = 0; r < height; ++r) std::memcpy(out_row(r), in_row(r), std::size_t{3} * width);
  } else if (layout.bpp == 32 && layout.masks[0] == 0xFF0000 && layout.masks[1] == 0x00FF00 &&
             layout.masks[2] == 0x0000FF) {
    for (std::uint32_t r = 0; r < height; ++r) ConvertStandard32Row(in_row(r), out_row(r), width);
  } else {
    for (std::uint32_t r = 0; r < height; ++r) ConvertMaskedRow(in_row(r), out_row(r), width, layout.bpp, channels);
  }
  return DecodeStatus::kOk;
}

}  // namespace moyuan::picture::detail
