// The fast path for the PNG files most screen pictures are: 8- or 16-bit
// RGB or RGBA, not interlaced, with no palette and no tRNS chunk. The image
// data is decompressed by a zlib decompressor of our own, row by row, and
// only the bytes that reach the result are unfiltered (the high bytes of
// 16-bit samples; PNG filters work on each byte of a pixel apart). This path
// takes a file only when all of it checks out (every chunk's CRC, chunk names
// and sizes, the zlib stream with its Adler-32, exactly the image's amount of
// data) and hands everything else, every damaged file included, to libpng
// (png_decoder.cpp), which accepts or refuses it as it always did. Both give
// the same pixels.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "gif/picture/crc32.h"
#include "gif/picture/decoders.h"
#include "gif/picture/image_buffer.h"
#include "gif/picture/png_format.h"
#include "gif/picture/zlib_stream.h"

namespace moyuan::picture::detail {
namespace {

bool IsChunkName(const std::uint8_t* name) {
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

bool ChunkCrcMatches(const std::uint8_t* chunk, std::uint32_t length) {
  const std::uint32_t crc = Crc32(chunk + 4, std::size_t{length} + 4);  // name and data
  return crc == BigEndian32(chunk + 8 + length);
}

// Undoes the filter of one row from `in` into `row`: `Bpp` bytes a pixel;
// only every `Step`-th byte (those the result keeps) is reconstructed.
// `prior` is the reconstructed row above (zeros above the first row). False
// for an unknown filter type.
template <std::size_t Bpp, std::size_t Step>
bool Unfilter(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* row, const std::uint8_t* prior,
              std::size_t row_bytes) {
  const std::size_t first = std::min(Bpp, row_bytes);  // bytes of the first pixel
  switch (filter) {
    case 0:
      for (std::size_t i = 0; i < row_bytes; i += Step) row[i] = in[i];
      return true;
    case 1:
      for (std::size_t i = 0; i < first; i += Step) row[i] = in[i];
      for (std::size_t i = Bpp; i < row_bytes; i += Step) row[i] = static_cast<std::uint8_t>(in[i] + row[i - Bpp]);
      return true;
    case 2:
      for (std::size_t i = 0; i < row_bytes; i += Step) row[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < first; i += Step) row[i] = static_cast<std::uint8_t>(in[i] + (prior[i] >> 1));
      for (std::size_t i = Bpp; i < row_bytes; i += Step) {
        row[i] = static_cast<std::uint8_t>(in[i] + ((row[i - Bpp] + prior[i]) >> 1));
      }
      return true;
    case 4:
      for (std::size_t i = 0; i < first; i += Step) row[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
      for (std::size_t i = Bpp; i < row_bytes; i += Step) {
        const int a = row[i - Bpp];
        const int b = prior[i];
        const int c = prior[i - Bpp];
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        row[i] = static_cast<std::uint8_t>(in[i] + predictor);
      }
      return true;
    default:
      return false;
  }
}

#if defined(__SSE2__) && defined(__x86_64__)
// The same with SSE2, a pixel (up to 8 bytes, as 16-bit lanes) at a time:
// every byte is reconstructed, as the filters' dependence on the pixel to
// the left leaves nothing to gain from skipping some.
constexpr bool kPixelFilters = true;

// Pixels of 3 and 6 bytes go in and out in pieces of 4 and 2 bytes,
// through general registers (not through memory, which would stall).
template <std::size_t Bpp>
inline __m128i LoadPixel(const std::uint8_t* p) {
  static_assert(Bpp == 3 || Bpp == 4 || Bpp == 6 || Bpp == 8);
  __m128i bytes;
  if constexpr (Bpp == 3 || Bpp == 4) {
    std::uint32_t v;
    if constexpr (Bpp == 4) {
      std::memcpy(&v, p, 4);
    } else {
      std::uint16_t low;
      std::memcpy(&low, p, 2);
      v = low | (std::uint32_t{p[2]} << 16);
    }
    bytes = _mm_cvtsi32_si128(static_cast<int>(v));
  } else {
    std::uint64_t v;
    if constexpr (Bpp == 8) {
      std::memcpy(&v, p, 8);
    } else {
      std::uint32_t low;
      std::uint16_t high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + 4, 2);
      v = low | (std::uint64_t{high} << 32);
    }
    bytes = _mm_cvtsi64_si128(static_cast<long long>(v));
  }
  return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

template <std::size_t Bpp>
inline void StorePixel(std::uint8_t* p, __m128i lanes) {
  const __m128i packed = _mm_packus_epi16(lanes, lanes);
  if constexpr (Bpp == 3 || Bpp == 4) {
    const auto v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
    if constexpr (Bpp == 4) {
      std::memcpy(p, &v, 4);
    } else {
      const auto low = static_cast<std::uint16_t>(v);
      std::memcpy(p, &low, 2);
      p[2] = static_cast<std::uint8_t>(v >> 16);
    }
  } else {
    const auto v = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
    if constexpr (Bpp == 8) {
      std::memcpy(p, &v, 8);
    } else {
      const auto low = static_cast<std::uint32_t>(v);
      const auto high = static_cast<std::uint16_t>(v >> 32);
      std::memcpy(p, &low, 4);
      std::memcpy(p + 4, &high, 2);
    }
  }
}

template <std::size_t Bpp>
bool UnfilterPixels(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* row, const std::uint8_t* prior,
                    std::size_t row_bytes) {
  const __m128i low_byte = _mm_set1_epi16(0x00FF);
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;  // the reconstructed pixel to the left
  __m128i c = zero;  // the pixel above that one
  switch (filter) {
    case 0:
      std::memcpy(row, in, row_bytes);
      return true;
    case 1:
      for (std::size_t i = 0; i < row_bytes; i += Bpp) {
        a = _mm_and_si128(_mm_add_epi16(LoadPixel<Bpp>(in + i), a), low_byte);
        StorePixel<Bpp>(row + i, a);
      }
      return true;
    case 2: {
      std::size_t i = 0;
      for (; i + 16 <= row_bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
      }
      for (; i < row_bytes; ++i) row[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
      return true;
    }
    case 3:
      for (std::size_t i = 0; i < row_bytes; i += Bpp) {
        const __m128i b = LoadPixel<Bpp>(prior + i);
        const __m128i average = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
        a = _mm_and_si128(_mm_add_epi16(LoadPixel<Bpp>(in + i), average), low_byte);
        StorePixel<Bpp>(row + i, a);
      }
      return true;
    case 4:
      for (std::size_t i = 0; i < row_bytes; i += Bpp) {
        const __m128i b = LoadPixel<Bpp>(prior + i);
        const __m128i to_b = _mm_sub_epi16(b, c);  // p - a
        const __m128i to_a = _mm_sub_epi16(a, c);  // p - b
        const __m128i both = _mm_add_epi16(to_b, to_a);
        const __m128i pa = _mm_max_epi16(to_b, _mm_sub_epi16(zero, to_b));
        const __m128i pb = _mm_max_epi16(to_a, _mm_sub_epi16(zero, to_a));
        const __m128i pc = _mm_max_epi16(both, _mm_sub_epi16(zero, both));
        const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i c_not_b = _mm_cmpgt_epi16(pb, pc);
        const __m128i b_or_c = _mm_or_si128(_mm_and_si128(c_not_b, c), _mm_andnot_si128(c_not_b, b));
        const __m128i predictor = _mm_or_si128(_mm_and_si128(not_a, b_or_c), _mm_andnot_si128(not_a, a));
        a = _mm_and_si128(_mm_add_epi16(LoadPixel<Bpp>(in + i), predictor), low_byte);
        StorePixel<Bpp>(row + i, a);
        c = b;
      }
      return true;
    default:
      return false;
  }
}
#else
constexpr bool kPixelFilters = false;
#endif

// Takes the decompressed image data as it comes, unfilters each row once it
// is complete and writes its pixels into `out` (already sized): samples of
// `Channels` channels of `Step` bytes (high byte first), stored as BGR,
// composited over black when there is alpha.
template <std::size_t Channels, std::size_t Step>
class RowSink final : public InflateSink {
 public:
  RowSink(std::uint32_t width, std::uint32_t height, TrueColorImage& out)
      : width_(width), height_(height), row_bytes_(kBpp * width), out_(out),
        buffers_(3 * (row_bytes_ + 1), 0),  // row above, this row, a row being gathered
        prior_(buffers_.data()), row_(prior_ + row_bytes_), gather_(row_ + row_bytes_) {}

  bool Take(const std::uint8_t* data, std::size_t size) override {
    const std::size_t line = row_bytes_ + 1;  // filter byte and samples
    while (size > 0) {
      if (gathered_ == 0 && size >= line) {
        if (!Row(data)) return false;
        data += line;
        size -= line;
        continue;
      }
      const std::size_t n = std::min(size, line - gathered_);
      std::memcpy(gather_ + gathered_, data, n);
      gathered_ += n;
      data += n;
      size -= n;
      if (gathered_ == line) {
        gathered_ = 0;
        if (!Row(gather_)) return false;
      }
    }
    return true;
  }

 private:
  static constexpr std::size_t kBpp = Channels * Step;

  bool Row(const std::uint8_t* line) {
    if (y_ == height_) return false;
    bool known_filter;
    if constexpr (kPixelFilters) {
      known_filter = UnfilterPixels<kBpp>(line[0], line + 1, row_, prior_, row_bytes_);
    } else {
      known_filter = Unfilter<kBpp, Step>(line[0], line + 1, row_, prior_, row_bytes_);
    }
    if (!known_filter) return false;
    std::uint8_t* o = out_.storage.data() + out_.stride * (height_ - 1 - y_);  // rows bottom-up
    const std::uint8_t* in = row_;
    for (std::uint32_t x = 0; x < width_; ++x, in += kBpp, o += 3) {
      if constexpr (Channels == 3) {
        o[0] = in[2 * Step];
        o[1] = in[Step];
        o[2] = in[0];
      } else {
        const unsigned alpha = in[3 * Step];
        if (alpha == 255) {  // OverBlack gives the colour itself
          o[0] = in[2 * Step];
          o[1] = in[Step];
          o[2] = in[0];
        } else {
          o[0] = OverBlack(in[2 * Step], alpha);
          o[1] = OverBlack(in[Step], alpha);
          o[2] = OverBlack(in[0], alpha);
        }
      }
    }
    std::swap(prior_, row_);
    ++y_;
    return true;
  }

  const std::uint32_t width_;
  const std::uint32_t height_;
  const std::size_t row_bytes_;
  TrueColorImage& out_;
  std::vector<std::uint8_t> buffers_;
  std::uint8_t* prior_;
  std::uint8_t* row_;
  std::uint8_t* gather_;
  std::size_t gathered_ = 0;
  std::uint32_t y_ = 0;
};

template <std::size_t Channels, std::size_t Step>
bool InflateRows(ByteView stream, std::uint32_t width, std::uint32_t height, TrueColorImage& out) {
  RowSink<Channels, Step> sink(width, height, out);
  return InflateExactly(stream, (Channels * Step * std::size_t{width} + 1) * height, sink);
}

// Decodes `bytes` (signature and IHDR name already checked, size accepted)
// when it is a picture the fast path takes; false leaves the file to libpng.
bool DecodePlainPng(ByteView bytes, TrueColorImage& out) {
  if (bytes.size() < 33 || BigEndian32(bytes.data() + 8) != 13 || !ChunkCrcMatches(bytes.data() + 8, 13)) {
    return false;
  }
  const std::uint8_t* const ihdr = bytes.data() + 16;
  const std::uint32_t width = BigEndian32(ihdr);
  const std::uint32_t height = BigEndian32(ihdr + 4);
  const unsigned depth = ihdr[8];
  const unsigned color_type = ihdr[9];
  if ((depth != 8 && depth != 16) || (color_type != 2 && color_type != 6) || ihdr[10] != 0 || ihdr[11] != 0 ||
      ihdr[12] != 0) {
    return false;  // compression, filter method, interlacing
  }
  const std::size_t channels = color_type == 6 ? 4 : 3;
  const std::size_t step = depth / 8;
  const std::size_t data_size = (channels * step * width + 1) * height;

  // The chunks up to IEND: all sound, the IDATs in one run.
  const std::size_t idat_limit = std::max<std::size_t>(kMaxPngChunkBytes, data_size);
  std::vector<ByteView> idats;
  bool idats_over = false;
  for (std::size_t at = 33;;) {
    if (bytes.size() - at < 12) return false;
    const std::uint8_t* const chunk = bytes.data() + at;
    const std::uint32_t length = BigEndian32(chunk);
    const std::uint8_t* const name = chunk + 4;
    if (length > 0x7FFFFFFFu || !IsChunkName(name) || bytes.size() - at - 12 < length) return false;
    if (!ChunkCrcMatches(chunk, length)) return false;
    if (std::memcmp(name, "IDAT", 4) == 0) {
      if (idats_over || length > idat_limit) return false;
      idats.emplace_back(chunk + 8, length);
    } else {
      if (!idats.empty()) idats_over = true;
      if (std::memcmp(name, "IEND", 4) == 0) {
        if (idats.empty() || length != 0) return false;
        break;
      }
      // Critical chunks other than these (PLTE among them) and tRNS change
      // the picture; over-long chunks libpng refuses.
      if ((name[0] & 0x20) == 0 || std::memcmp(name, "tRNS", 4) == 0 || length > kMaxPngChunkBytes) return false;
    }
    at += 12 + std::size_t{length};
  }

  Bytes joined;
  ByteView stream = idats.front();
  if (idats.size() > 1) {
    std::size_t total = 0;
    for (ByteView idat : idats) total += idat.size();
    joined.reserve(total);
    for (ByteView idat : idats) joined.insert(joined.end(), idat.begin(), idat.end());
    stream = joined;
  }
  AllocateRows(out, width, height);
  if (channels == 3) {
    return step == 1 ? InflateRows<3, 1>(stream, width, height, out) : InflateRows<3, 2>(stream, width, height, out);
  }
  return step == 1 ? InflateRows<4, 1>(stream, width, height, out) : InflateRows<4, 2>(stream, width, height, out);
}

}  // namespace

bool DecodePngFastPath(ByteView bytes, TrueColorImage& out) {
  out = TrueColorImage{};
  try {
    if (CheckPngHeader(bytes) == DecodeStatus::kOk && DecodePlainPng(bytes, out)) return true;
  } catch (const std::bad_alloc&) {
    // libpng needs less memory at once; let it try.
  }
  out = TrueColorImage{};
  return false;
}

}  // namespace moyuan::picture::detail
