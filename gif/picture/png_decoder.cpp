// PNG files through libpng: every bit depth, colour type and interlacing,
// palettes and tRNS transparency. 16-bit samples keep their high byte; no
// gamma correction is applied. libpng's errors come back by longjmp and its
// warnings are dropped. A file cut anywhere before IEND is refused.
//
// Transparent and translucent pixels are composited over black: that is what
// drawing the picture onto a fresh, zero-filled canvas gives.
//
// Most screen pictures go through a faster path first (png_fast_path.cpp);
// libpng gets every file that path does not take, and gives the same pixels.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "gif/picture/decoders.h"
#include "gif/picture/image_buffer.h"
#include "gif/picture/libpng_state.h"
#include "gif/picture/png_format.h"

namespace moyuan::picture::detail {
namespace {

// Largest ancillary chunk libpng will hold in memory (text, ICC profiles).
constexpr png_alloc_size_t kMaxChunkBytes = kMaxPngChunkBytes;
// Most unknown or text chunks libpng keeps.
constexpr png_uint_32 kMaxCachedChunks = 1000;

struct Context : LibpngState {
  ByteView bytes;
  std::size_t position = 8;  // after the signature, which the dispatcher checked
};

void Read(png_structp png, png_bytep data, std::size_t length) {
  Context& context = *static_cast<Context*>(png_get_io_ptr(png));
  if (length > context.bytes.size() - context.position) png_error(png, "unexpected end of file");
  std::memcpy(data, context.bytes.data() + context.position, length);
  context.position += length;
}

// Frees libpng's structures on every way out, including an exception.
struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// BGRA samples over black into BGR.
void CompositeRow(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
    const unsigned alpha = in[3];
    for (int c = 0; c < 3; ++c) out[c] = OverBlack(in[c], alpha);
  }
}

}  // namespace

DecodeStatus DecodePng(ByteView bytes, TrueColorImage& out) {
  if (DecodePngFastPath(bytes, out)) return DecodeStatus::kOk;
  return DecodePngWithLibpng(bytes, out);
}

DecodeStatus DecodePngWithLibpng(ByteView bytes, TrueColorImage& out) {
  const DecodeStatus header_status = CheckPngHeader(bytes);
  if (header_status != DecodeStatus::kOk) return header_status;

  Context context;
  context.bytes = bytes;
  Reader reader;
  std::vector<png_bytep> rows;
  Bytes bgra;  // rows with alpha, before compositing
  LibpngState* const state = &context;
  reader.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, state, LibpngError, LibpngWarning, state,
                                        LibpngAllocate, LibpngRelease);
  if (reader.png == nullptr) return DecodeStatus::kNoMemory;
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) return DecodeStatus::kNoMemory;
  png_structp const png = reader.png;
  png_infop const info = reader.info;

  if (setjmp(context.jump) != 0) {
    return context.out_of_memory ? DecodeStatus::kNoMemory : DecodeStatus::kNotAPicture;
  }
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxCachedChunks);
  png_set_read_fn(png, &context, Read);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  const std::uint32_t width = png_get_image_width(png, info);
  const std::uint32_t height = png_get_image_height(png, info);
  const DecodeStatus size_status = CheckSize(width, height);
  if (size_status != DecodeStatus::kOk) return size_status;

  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  if ((channels != 3 && channels != 4) || png_get_rowbytes(png, info) != static_cast<std::size_t>(channels) * width) {
    return DecodeStatus::kNotAPicture;
  }

  AllocateRows(out, width, height);
  std::uint8_t* const bottom = out.storage.data();
  auto out_row = [&](std::uint32_t y) { return bottom + out.stride * (height - 1 - y); };  // y from the top
  if (channels == 3) {
    rows.resize(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = out_row(y);
    png_read_image(png, rows.data());
  } else if (passes == 1) {
    bgra.resize(std::size_t{4} * width);
    for (std::uint32_t y = 0; y < height; ++y) {
      png_read_row(png, bgra.data(), nullptr);
      CompositeRow(bgra.data(), out_row(y), width);
    }
  } else {  // the passes fill every row in turn, so all of them are kept
    const std::size_t row_bytes = std::size_t{4} * width;
    bgra.resize(row_bytes * height);
    rows.resize(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = bgra.data() + row_bytes * y;
    png_read_image(png, rows.data());
    for (std::uint32_t y = 0; y < height; ++y) CompositeRow(rows[y], out_row(y), width);
  }
  png_read_end(png, nullptr);
  return DecodeStatus::kOk;
}

}  // namespace moyuan::picture::detail
