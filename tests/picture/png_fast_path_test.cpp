// The PNG fast path against libpng: the same pixels for every file it takes,
// every other file left to libpng, and no file taken that libpng refuses,
// however its compressed data is damaged. Also its zlib decompressor
// against zlib on damaged streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gif/picture/decoders.h"
#include "gif/picture/picture.h"
#include "gif/picture/zlib_stream.h"

namespace moyuan::picture {
namespace {

using detail::DecodePngFastPath;
using detail::DecodePngWithLibpng;

void PutBE32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void AppendChunk(Bytes& png, const char* name, const Bytes& data) {
  PutBE32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), name, name + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBE32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// zlib compression with a chosen level, strategy and window.
Bytes Compress(const Bytes& raw, int level, int strategy, int window_bits = 15) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(raw.size())) + 16);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<std::uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

struct PngSpec {
  std::uint32_t width = 7, height = 5;
  int depth = 8;        // 8 or 16 (others only with `raw_override`)
  int color_type = 2;  // 2 RGB, 6 RGBA
  int filter = -1;      // 0..4 for every row, -1 = row y gets y % 5
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
  int window_bits = 15;
  std::size_t idat_piece = 0;  // 0 = one IDAT
  bool empty_idats = false;    // zero-length IDATs between the pieces
  std::vector<std::pair<std::string, Bytes>> before, after;  // chunks around the IDATs
  std::uint32_t seed = 1;
  int alpha_mode = 0;  // 0 random, 1 opaque, 2 only 0 and 255
  Bytes raw_override;  // filtered data as it is, instead of made from pixels
  int interlace = 0;
};

// A PNG with few-coloured random pixels (so that there are matches), its
// rows filtered as the PNG format defines.
Bytes MakePng(const PngSpec& spec) {
  const int channels = spec.color_type == 6 ? 4 : 3;
  const std::size_t bpp = static_cast<std::size_t>(channels * spec.depth / 8);
  const std::size_t row_bytes = bpp * spec.width;
  Bytes raw = spec.raw_override;
  if (raw.empty()) {
    std::mt19937 random(spec.seed);
    std::vector<Bytes> rows(spec.height, Bytes(row_bytes));
    const std::uint8_t levels[] = {0, 1, 17, 128, 200, 254, 255};
    for (Bytes& row : rows) {
      for (std::size_t i = 0; i < row_bytes; ++i) row[i] = levels[random() % 7];
      if (channels == 4) {
        const std::size_t step = static_cast<std::size_t>(spec.depth / 8);
        for (std::size_t x = 0; x < spec.width; ++x) {
          std::uint8_t& alpha = row[x * bpp + 3 * step];
          if (spec.alpha_mode == 1) alpha = 255;
          if (spec.alpha_mode == 2) alpha = alpha < 128 ? 0 : 255;
        }
      }
    }
    const Bytes zero(row_bytes, 0);
    for (std::uint32_t y = 0; y < spec.height; ++y) {
      const Bytes& cur = rows[y];
      const Bytes& up = y == 0 ? zero : rows[y - 1];
      const int filter = spec.filter >= 0 ? spec.filter : static_cast<int>(y % 5);
      raw.push_back(static_cast<std::uint8_t>(filter));
      for (std::size_t i = 0; i < row_bytes; ++i) {
        const int a = i >= bpp ? cur[i - bpp] : 0;
        const int b = up[i];
        const int c = i >= bpp ? up[i - bpp] : 0;
        int predictor = 0;
        if (filter == 1) predictor = a;
        if (filter == 2) predictor = b;
        if (filter == 3) predictor = (a + b) / 2;
        if (filter == 4) predictor = Paeth(a, b, c);
        raw.push_back(static_cast<std::uint8_t>(cur[i] - predictor));
      }
    }
  }
  const Bytes stream = Compress(raw, spec.level, spec.strategy, spec.window_bits);

  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBE32(ihdr, spec.width);
  PutBE32(ihdr, spec.height);
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(spec.depth), static_cast<std::uint8_t>(spec.color_type), 0, 0,
                           static_cast<std::uint8_t>(spec.interlace)});
  AppendChunk(png, "IHDR", ihdr);
  for (const auto& [name, data] : spec.before) AppendChunk(png, name.c_str(), data);
  const std::size_t piece = spec.idat_piece == 0 ? stream.size() : spec.idat_piece;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    if (spec.empty_idats) AppendChunk(png, "IDAT", {});
    AppendChunk(png, "IDAT", Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + piece)));
  }
  for (const auto& [name, data] : spec.after) AppendChunk(png, name.c_str(), data);
  AppendChunk(png, "IEND", {});
  return png;
}

bool SameImage(const TrueColorImage& a, const TrueColorImage& b) {
  if (a.width != b.width || a.height != b.height || a.stride != b.stride) return false;
  return std::memcmp(a.pixels, b.pixels, a.stride * a.height) == 0;
}

// The fast path either leaves the file to libpng, or libpng accepts it too
// and both give the same image. DecodePng always answers as libpng does.
// Returns whether the fast path took the file.
bool ExpectAsLibpng(const Bytes& png) {
  TrueColorImage by_libpng, fast, combined;
  const DecodeStatus libpng_status = DecodePngWithLibpng(png, by_libpng);
  const bool taken = DecodePngFastPath(png, fast);
  if (taken) {
    EXPECT_EQ(libpng_status, DecodeStatus::kOk) << "the fast path took a file libpng refuses";
    EXPECT_TRUE(SameImage(fast, by_libpng)) << "different pixels";
  } else {
    EXPECT_EQ(fast.pixels, nullptr);
  }
  EXPECT_EQ(DecodePicture(png, combined), libpng_status);
  if (libpng_status == DecodeStatus::kOk) {
    EXPECT_TRUE(SameImage(combined, by_libpng));
  }
  return taken;
}

TEST(PngFastPath, TakesPlainRgbAndRgbaWithLibpngsPixels) {
  std::vector<PngSpec> specs;
  for (int depth : {8, 16}) {
    for (int color_type : {2, 6}) {
      for (int filter = -1; filter <= 4; ++filter) {
        for (std::uint32_t width : {1u, 2u, 7u, 33u}) {
          PngSpec s;
          s.depth = depth;
          s.color_type = color_type;
          s.filter = filter;
          s.width = width;
          s.height = width == 33 ? 9 : 6;
          s.seed = static_cast<std::uint32_t>(depth * 100 + color_type * 10 + filter + 1 + width * 1000);
          specs.push_back(s);
        }
      }
      // Every way zlib writes blocks: stored, fixed, dynamic; long runs.
      for (auto [level, strategy] : {std::pair{0, Z_DEFAULT_STRATEGY}, std::pair{1, Z_DEFAULT_STRATEGY},
                                     std::pair{9, Z_FILTERED}, std::pair{6, Z_HUFFMAN_ONLY}, std::pair{6, Z_RLE},
                                     std::pair{6, Z_FIXED}, std::pair{9, Z_DEFAULT_STRATEGY}}) {
        PngSpec s;
        s.depth = depth;
        s.color_type = color_type;
        s.width = 300;
        s.height = 70;  // stored blocks of 64 KB and more than one block of each kind
        s.level = level;
        s.strategy = strategy;
        s.alpha_mode = 1;
        specs.push_back(s);
      }
    }
  }
  // The IDATs cut anywhere, with empty ones between; ancillary chunks
  // before and after them; alpha of only 0 and 255.
  PngSpec split;
  split.color_type = 6;
  split.width = 40;
  split.height = 20;
  split.idat_piece = 1;
  split.empty_idats = true;
  split.alpha_mode = 2;
  split.before = {{"gAMA", {0, 0, 0xB1, 0x8F}}, {"tEXt", {'a', 0, 'b'}}, {"pHYs", Bytes(9, 1)}};
  split.after = {{"tIME", Bytes(7, 1)}, {"zzZz", Bytes(300, 5)}};
  specs.push_back(split);
  split.idat_piece = 97;
  split.empty_idats = false;
  split.depth = 16;
  specs.push_back(split);
  // Image data of several pieces as the decompressor hands them over, rows
  // cut between pieces.
  for (int color_type : {2, 6}) {
    PngSpec large;
    large.color_type = color_type;
    large.depth = 16;
    large.width = 501;
    large.height = 150;
    large.idat_piece = 8192;
    specs.push_back(large);
  }

  for (const PngSpec& spec : specs) {
    SCOPED_TRACE(::testing::Message() << spec.width << "x" << spec.height << " depth " << spec.depth << " type "
                                      << spec.color_type << " filter " << spec.filter << " level " << spec.level
                                      << " strategy " << spec.strategy << " piece " << spec.idat_piece);
    EXPECT_TRUE(ExpectAsLibpng(MakePng(spec)));
  }
}

TEST(PngFastPath, LeavesEveryOtherFileToLibpng) {
  struct Case {
    std::string name;
    PngSpec spec;
  };
  std::vector<Case> cases;
  auto add = [&](std::string name, auto change) {
    PngSpec s;
    s.width = 9;
    s.height = 4;
    change(s);
    cases.push_back({std::move(name), s});
  };
  add("window of 16 KB", [](PngSpec& s) { s.window_bits = 14; });
  add("window of 512 bytes", [](PngSpec& s) { s.window_bits = 9; });
  add("tRNS", [](PngSpec& s) { s.before = {{"tRNS", {0, 1, 0, 17, 0, 255}}}; });
  add("a suggested palette", [](PngSpec& s) { s.before = {{"PLTE", {1, 2, 3}}}; });
  add("an unknown critical chunk", [](PngSpec& s) { s.before = {{"ABCD", {1}}}; });
  add("an IDAT after another chunk", [](PngSpec& s) {
    s.idat_piece = 5;
    s.after = {{"tIME", Bytes(7, 1)}, {"IDAT", {}}};
  });
  add("filter type 5", [](PngSpec& s) { s.raw_override = Bytes(4 * (1 + 27), 5); });
  add("too little image data", [](PngSpec& s) { s.raw_override = Bytes(3 * (1 + 27), 0); });
  add("too much image data", [](PngSpec& s) { s.raw_override = Bytes(5 * (1 + 27), 0); });
  add("interlaced", [](PngSpec& s) {
    s.interlace = 1;
    s.raw_override = Bytes(100, 0);
  });
  add("an ancillary chunk above libpng's limit", [](PngSpec& s) { s.after = {{"zzZz", Bytes((8 << 20) + 1, 0)}}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ExpectAsLibpng(MakePng(c.spec)));
  }

  // Files with a damaged chunk, data after the zlib stream, or no IEND.
  const Bytes good = MakePng({});
  ASSERT_TRUE(ExpectAsLibpng(good));
  const std::size_t idat = 33;  // right after IHDR
  Bytes bad_crc = good;
  bad_crc[idat + 8] ^= 1;
  EXPECT_FALSE(ExpectAsLibpng(bad_crc));
  PngSpec with_text;
  with_text.before = {{"tEXt", {'k', 0, 'v'}}};
  Bytes bad_ancillary_crc = MakePng(with_text);
  bad_ancillary_crc[33 + 8] ^= 1;  // libpng only warns
  EXPECT_FALSE(ExpectAsLibpng(bad_ancillary_crc));
  Bytes no_iend = good;
  no_iend.resize(no_iend.size() - 12);
  EXPECT_FALSE(ExpectAsLibpng(no_iend));
  Bytes bad_name = good;
  bad_name[idat + 4] = '1';
  EXPECT_FALSE(ExpectAsLibpng(bad_name));
  Bytes gray = MakePng({});
  gray[25] = 0;  // colour type 0, CRC fixed
  const uLong crc = crc32(0, gray.data() + 12, 17);
  for (int i = 0; i < 4; ++i) gray[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  EXPECT_FALSE(ExpectAsLibpng(gray));
}

// Recomputes the CRC of every chunk, so that damage reaches what is inside.
void FixCrcs(Bytes& png) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (length > png.size() - at - 12) return;
    const uLong crc = crc32(0, png.data() + at + 4, length + 4);
    for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

TEST(PngFastPath, TakesNoDamagedFileThatLibpngRefuses) {
  std::vector<Bytes> originals;
  for (int depth : {8, 16}) {
    for (int color_type : {2, 6}) {
      for (auto [level, strategy] : {std::pair{6, Z_DEFAULT_STRATEGY}, std::pair{6, Z_FIXED}, std::pair{0, Z_DEFAULT_STRATEGY},
                                     std::pair{6, Z_RLE}}) {
        PngSpec s;
        s.depth = depth;
        s.color_type = color_type;
        s.width = 11;
        s.height = 6;
        s.level = level;
        s.strategy = strategy;
        s.idat_piece = 40;
        s.before = {{"gAMA", {0, 0, 0xB1, 0x8F}}};
        s.seed = static_cast<std::uint32_t>(depth + color_type + level + strategy);
        originals.push_back(MakePng(s));
      }
    }
  }
  std::mt19937 random(20261212);
  int taken = 0;
  int refused = 0;
  for (int round = 0; round < 6000; ++round) {
    Bytes png = originals[random() % originals.size()];
    const int damage = 1 + static_cast<int>(random() % 3);
    for (int d = 0; d < damage; ++d) {
      const std::size_t at = 8 + random() % (png.size() - 8);
      switch (random() % 4) {
        case 0:
          png[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
          break;
        case 1:
          png[at] = static_cast<std::uint8_t>(random());
          break;
        case 2:
          png.erase(png.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
          break;
      }
    }
    if (random() % 8 != 0) FixCrcs(png);  // mostly damage that the CRCs do not catch
    SCOPED_TRACE(round);
    TrueColorImage ignored;
    const bool was_taken = ExpectAsLibpng(png);
    taken += was_taken;
    refused += DecodePngWithLibpng(png, ignored) != DecodeStatus::kOk;
    if (HasFailure()) break;
  }
  // The damage reached both outcomes many times (damage inside the image
  // data is mostly caught by the Adler-32 checksum).
  EXPECT_GT(taken, 50);
  EXPECT_GT(refused, 1000);
}

// Collects what the decompressor hands over.
class Collect final : public detail::InflateSink {
 public:
  bool Take(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    ++pieces;
    return true;
  }
  Bytes bytes;
  int pieces = 0;
};

bool Inflate(const Bytes& stream, std::size_t size, Bytes& out) {
  Collect sink;
  const bool ok = detail::InflateExactly(stream, size, sink);
  out = std::move(sink.bytes);
  return ok;
}

bool InflateRaw(const Bytes& data, std::size_t size, Bytes& out) {
  Collect sink;
  const bool ok = detail::InflateRawExactly(data, size, sink);
  out = std::move(sink.bytes);
  return ok;
}

TEST(ZlibStream, LongStreamsArriveWhole) {
  // Several MB with matches reaching back up to 32 KB across the pieces the
  // output is handed over in, and stored blocks longer than a piece.
  std::mt19937 random(11);
  Bytes raw;
  while (raw.size() < (3u << 20)) {
    if (raw.size() > 40000 && random() % 3 != 0) {
      const std::size_t back = 1 + random() % 32768;
      const std::size_t length = 3 + random() % 300;
      for (std::size_t i = 0; i < length; ++i) raw.push_back(raw[raw.size() - back]);
    } else {
      for (int i = 0; i < 50; ++i) raw.push_back(static_cast<std::uint8_t>(random() % 7 == 0 ? random() : 0));
    }
  }
  for (auto [level, strategy] : {std::pair{6, Z_DEFAULT_STRATEGY}, std::pair{0, Z_DEFAULT_STRATEGY},
                                 std::pair{1, Z_FIXED}, std::pair{9, Z_RLE}}) {
    SCOPED_TRACE(level);
    const Bytes stream = Compress(raw, level, strategy);
    Collect sink;
    ASSERT_TRUE(detail::InflateExactly(stream, raw.size(), sink));
    EXPECT_TRUE(sink.bytes == raw);
    EXPECT_GT(sink.pieces, 10);
  }
}

TEST(ZlibStream, Adler32AsZlibComputesIt) {
  std::mt19937 random(3);
  Bytes data(300000);
  for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random());
  const Bytes full(3 << 20, 0xFF);  // the largest sums
  for (const Bytes* bytes : std::vector<const Bytes*>{&data, &full}) {
    for (std::size_t size : {0u, 1u, 31u, 32u, 33u, 100u, 5535u, 5536u, 5537u, 5552u, 5553u, 11104u, 65536u, 299999u,
                             static_cast<unsigned>(bytes->size())}) {
      if (size > bytes->size()) continue;
      EXPECT_EQ(detail::Adler32(bytes->data(), size), adler32(1, bytes->data(), static_cast<uInt>(size))) << size;
      // Continued over two pieces.
      const std::size_t half = size / 3;
      EXPECT_EQ(detail::Adler32(bytes->data() + half, size - half, detail::Adler32(bytes->data(), half)),
                adler32(1, bytes->data(), static_cast<uInt>(size)))
          << size;
    }
  }
}

// Inflates raw deflate data with zlib at once into exactly `size` bytes;
// true when zlib accepts it as a whole stream that ends where `data` ends.
bool ZlibInflatesRaw(const Bytes& data, std::size_t size, Bytes& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out.assign(size + 1, 0);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  const bool ok = result == Z_STREAM_END && z.total_out == size && z.avail_in == 0;
  inflateEnd(&z);
  out.resize(size);
  return ok;
}

TEST(ZlibStream, RefusesEveryStreamZlibRefuses) {
  std::mt19937 random(7);
  std::vector<Bytes> raws;
  for (int k = 0; k < 4; ++k) {
    Bytes raw(300 + 200 * k);
    for (std::uint8_t& b : raw) b = static_cast<std::uint8_t>("abcab\0\0\0\x01xyz"[random() % 12]);
    raws.push_back(raw);
  }
  struct Stream {
    Bytes data;
    std::size_t size;
  };
  std::vector<Stream> streams;
  for (const Bytes& raw : raws) {
    for (auto [level, strategy] : {std::pair{6, Z_DEFAULT_STRATEGY}, std::pair{6, Z_FIXED}, std::pair{0, Z_DEFAULT_STRATEGY},
                                   std::pair{6, Z_HUFFMAN_ONLY}, std::pair{9, Z_RLE}}) {
      streams.push_back({Compress(raw, level, strategy), raw.size()});
    }
  }
  for (const Stream& s : streams) {
    Bytes out;
    ASSERT_TRUE(Inflate(s.data, s.size, out));
    const Bytes raw_data(s.data.begin() + 2, s.data.end() - 4);
    Bytes expected;
    ASSERT_TRUE(ZlibInflatesRaw(raw_data, s.size, expected));
    EXPECT_TRUE(out == expected);
    // Any other output size, a byte more or less of input, a wrong
    // checksum, or a window below 32 KB is refused.
    EXPECT_FALSE(Inflate(s.data, s.size + 1, out));
    EXPECT_FALSE(Inflate(s.data, s.size - 1, out));
    Bytes longer = s.data;
    longer.push_back(0);
    EXPECT_FALSE(Inflate(longer, s.size, out));
    EXPECT_FALSE(Inflate(Bytes(s.data.begin(), s.data.end() - 1), s.size, out));
    Bytes bad_sum = s.data;
    bad_sum.back() ^= 1;
    EXPECT_FALSE(Inflate(bad_sum, s.size, out));
    Bytes small_window = s.data;
    small_window[0] = 0x68;
    small_window[1] = static_cast<std::uint8_t>((small_window[1] & 0xE0) | (31 - (0x68 * 256 + (small_window[1] & 0xE0)) % 31));
    EXPECT_FALSE(Inflate(small_window, s.size, out));
  }
  // Damage the deflate data: whatever the decompressor still accepts, zlib
  // accepts too and decodes the same. (Damage to the code lengths decides
  // most of zlib's refusals, so it is the focus.)
  int accepted = 0;
  int refused = 0;
  for (int round = 0; round < 60000; ++round) {
    const Stream& s = streams[random() % streams.size()];
    Bytes damaged(s.data.begin() + 2, s.data.end() - 4);
    const int flips = 1 + static_cast<int>(random() % 3);
    for (int f = 0; f < flips; ++f) {
      const std::size_t at = random() % 2 ? random() % std::min<std::size_t>(damaged.size(), 40) : random() % damaged.size();
      damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    }
    Bytes ours;
    if (!InflateRaw(damaged, s.size, ours)) {
      ++refused;
      continue;
    }
    ++accepted;
    Bytes theirs;
    ASSERT_TRUE(ZlibInflatesRaw(damaged, s.size, theirs)) << "round " << round << ": zlib refuses this stream";
    ASSERT_TRUE(ours == theirs) << "round " << round;
  }
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace moyuan::picture
