// PNG files written through libpng into memory. libpng's errors come back by
// longjmp: everything with a destructor is made before the jump point, and
// what runs after it holds nothing that would need one.
#include "gif/picture/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <new>

#include "gif/format/bmp_header.h"
#include "gif/format/le_bytes.h"
#include "gif/picture/libpng_state.h"

namespace moyuan::picture {
namespace {

using moyuan::detail::ReadLe16;
using moyuan::detail::ReadLe32;

using detail::LibpngState;

// Passed to libpng as its io pointer, so that Append can reach both the output and the
// out_of_memory flag.
struct Context : LibpngState {
  Bytes* out = nullptr;
};

// Appends libpng's output to `*out`. If the vector cannot grow, the flag is set and png_error
// jumps back to EncodeBmpAsPng, which then reports kNoMemory.
void Append(png_structp png, png_bytep data, std::size_t length) {
  Context& context = *static_cast<Context*>(png_get_io_ptr(png));
  try {
    context.out->insert(context.out->end(), data, data + length);
    return;
  } catch (const std::bad_alloc&) {
    context.out_of_memory = true;
  }
  png_error(png, "out of memory");  // outside the handler: the jump skips no exception
}

// The output lives in memory, so there is nothing to flush.
void Flush(png_structp) {}

// Frees libpng's structures on every way out.
struct Writer {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Writer() { png_destroy_write_struct(&png, &info); }
};

// What EncodeBmpAsPng takes from the BMP's headers.
struct BmpLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bits = 0;
  int color_type = 0;  // of the PNG
  unsigned entries = 0;  // of the colour table
  const std::uint8_t* table = nullptr;  // blue, green, red, 0 per entry
  const std::uint8_t* rows = nullptr;   // bottom row first
  std::size_t stride = 0;
};

// Reads the BMP headers at fixed offsets: pixel-data offset at 10, then width, height, planes, bit
// count, compression and colours used in the info header. Negative sides (top-down rows) are
// refused, and the info header must end before the rows begin.
EncodeStatus LayOut(ByteView bmp, BmpLayout& layout) {
  constexpr std::size_t kFileHeader = moyuan::detail::kBmpFileHeaderSize;
  if (bmp.size() < moyuan::detail::kBmpHeadersSize || bmp[0] != 'B' || bmp[1] != 'M') return EncodeStatus::kUnsupported;
  const std::uint8_t* info = bmp.data() + kFileHeader;
  const std::uint32_t rows_at = ReadLe32(bmp.data() + 10);
  const std::uint32_t header_size = ReadLe32(info);
  const auto width = static_cast<std::int32_t>(ReadLe32(info + 4));
  const auto height = static_cast<std::int32_t>(ReadLe32(info + 8));
  const unsigned bits = ReadLe16(info + 14);
  const std::uint32_t compression = ReadLe32(info + 16);
  const std::uint32_t colors_used = ReadLe32(info + 32);
  if (header_size < moyuan::detail::kBmpInfoHeaderSize || ReadLe16(info + 12) != 1 || width < 0 || height < 0 ||
      kFileHeader + std::uint64_t{header_size} > rows_at) {
    return EncodeStatus::kUnsupported;
  }
  layout.width = static_cast<std::uint32_t>(width);
  layout.height = static_cast<std::uint32_t>(height);
  layout.bits = bits;
  if ((bits == 1 || bits == 4 || bits == 8) && compression == 0) {
    layout.color_type = PNG_COLOR_TYPE_PALETTE;
    // A count of 0 means a full table; for 4 bits that is 1 << 4 = 16 entries. A larger count is
    // refused, which keeps the 256-entry palette array in range.
    layout.entries = colors_used == 0 ? 1u << bits : colors_used;
    if (layout.entries > (1u << bits)) return EncodeStatus::kUnsupported;
    layout.table = info + header_size;
    // The table must fit between the header and the rows. For example, with 8 bits, 256 entries
    // and a 40-byte header, 14 + 40 + 1024 = 1078 must not exceed `rows_at`.
    if (kFileHeader + std::uint64_t{header_size} + 4 * layout.entries > rows_at) return EncodeStatus::kUnsupported;
  } else if (bits == 24 && compression == 0) {
    layout.color_type = PNG_COLOR_TYPE_RGB;
  } else if (bits == 32 && compression == 3 && header_size >= 56 && ReadLe32(info + 40) == 0x00FF0000u &&
             ReadLe32(info + 44) == 0x0000FF00u && ReadLe32(info + 48) == 0x000000FFu &&
             ReadLe32(info + 52) == 0xFF000000u) {
    // The header must reach 56 bytes, so that the four masks read at info + 40 to info + 52 lie
    // inside it.
    layout.color_type = PNG_COLOR_TYPE_RGBA;  // blue, green, red, alpha in each pixel's bytes
  } else {
    return EncodeStatus::kUnsupported;
  }
  layout.stride = moyuan::detail::RowStride(layout.width, bits);
  // Checked in 64 bits: every padded row must lie within the file.
  if (rows_at + std::uint64_t{layout.stride} * layout.height > bmp.size()) return EncodeStatus::kUnsupported;
  layout.rows = bmp.data() + rows_at;
  // Zero sides pass every check above but give kNoPixels, since a PNG cannot hold them.
  return layout.width == 0 || layout.height == 0 ? EncodeStatus::kNoPixels : EncodeStatus::kOk;
}

}  // namespace

EncodeStatus EncodeBmpAsPng(ByteView bmp, Bytes& out) {
  // Emptied first, so a return before the jump point also leaves `out` empty.
  out.clear();
  BmpLayout layout;
  const EncodeStatus status = LayOut(bmp, layout);
  if (status != EncodeStatus::kOk) return status;
  // The table's blue, green, red, 0 entries become RGB palette entries; entries past `entries`
  // stay zero and are never handed to libpng.
  png_color palette[256] = {};
  for (unsigned i = 0; i < layout.entries; ++i) {
    palette[i].blue = layout.table[4 * i];
    palette[i].green = layout.table[4 * i + 1];
    palette[i].red = layout.table[4 * i + 2];
  }

  Context context;
  context.out = &out;
  Writer writer;
  LibpngState* const state = &context;
  writer.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, state, detail::LibpngError, detail::LibpngWarning,
                                         state, detail::LibpngAllocate, detail::LibpngRelease);
  if (writer.png == nullptr) return EncodeStatus::kNoMemory;
  writer.info = png_create_info_struct(writer.png);
  if (writer.info == nullptr) return EncodeStatus::kNoMemory;
  png_structp const png = writer.png;
  png_infop const info = writer.info;
  // On a libpng error or a failed append, any partial PNG written so far is discarded.
  if (setjmp(context.jump) != 0) {
    out.clear();
    return context.out_of_memory ? EncodeStatus::kNoMemory : EncodeStatus::kFailed;
  }
  png_set_write_fn(png, &context, Append, Flush);
  // Palette PNGs keep the BMP's 1, 4 or 8 bits, since the row packing matches; RGB and RGBA use 8
  // bits a sample.
  const int depth = layout.color_type == PNG_COLOR_TYPE_PALETTE ? static_cast<int>(layout.bits) : 8;
  png_set_IHDR(png, info, layout.width, layout.height, depth, layout.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (layout.color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, static_cast<int>(layout.entries));
  png_write_info(png, info);
  // The BMP's true-colour bytes are blue first, and png_set_bgr makes libpng read them that way;
  // palette rows hold indices and are left alone.
  if (layout.color_type != PNG_COLOR_TYPE_PALETTE) png_set_bgr(png);
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    // BMP rows are stored bottom-up and PNG rows go top-down: with a height of 3, y = 0 writes
    // stored row 2.
    png_write_row(png, layout.rows + layout.stride * (layout.height - 1 - y));
  }
  // Finishes the stream with IEND; only then is `out` a complete PNG file.
  png_write_end(png, nullptr);
  return EncodeStatus::kOk;
}

}  // namespace moyuan::picture
