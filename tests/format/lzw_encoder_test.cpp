/*
 * Checks the GIF image-data LZW encoder in several ways. It checks exact bytes for one-pixel
 * frames, and byte-for-byte and write-for-write agreement with a step-by-step reference encoder.
 * It also checks the chunk sizes handed to the output, giflib decoding after wrapping in a minimal
 * GIF, and the statuses for unencodable images and failed writes. Test images come from MakeImage,
 * which calls a per-pixel generator, packs bottom-up padded rows and keeps the plain values for
 * comparison. Encode drives one ImageDataSink through a recording output and captures the flushed
 * writes plus whatever the sink still buffers afterwards, which the encoder leaves unflushed.
 */
#include "gif/format/lzw_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/reference_lzw.h"
#include "tests/support/maker_support.h"

namespace moyuan::detail {
namespace {

using Row = std::vector<std::uint8_t>;

// Keeps every write separately.
class RecordingOutput final : public ByteOutput {
 public:
  // Copies each chunk into its own entry and never reports failure, so tests can compare write
  // boundaries as well as bytes.
  bool Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    writes.emplace_back(p, p + size);
    return true;
  }
  std::vector<Row> writes;
};

// Packed rows of an image, bottom row first, every row padded to 4 bytes
// with 0xAA so that reading padding would show.
struct Image {
  std::uint32_t width = 0, height = 0, bits = 8;
  std::size_t stride = 0;
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> values;  // image row 0 first, one per pixel

  PixelRows Pixels() const { return PixelRows{rows.data(), stride, width, height, bits}; }
};

// Calls value(x, y) once per pixel, row 0 first and left to right, so stateful generators such as
// Noise and RandomRuns give the same image for the same seed; each result keeps only its low
// `bits` bits.
template <typename Value>
Image MakeImage(std::uint32_t width, std::uint32_t height, std::uint32_t bits, Value value) {
  Image image;
  image.width = width;
  image.height = height;
  image.bits = bits;
  image.stride = RowStride(width, bits);
  image.rows.assign(image.stride * height, 0xAA);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Image row y lives at stored row height-1-y, so image row 0 is the last row in memory.
    std::uint8_t* row = image.rows.data() + image.stride * (height - 1 - y);
    // Sub-byte pixels are OR-ed in, so the pixel bytes are zeroed first while bytes past
    // (width*bits+7)/8 keep the 0xAA fill; width 5 at 4 bits clears 3 bytes and leaves the fourth
    // at 0xAA.
    if (bits < 8) std::fill(row, row + (width * bits + 7) / 8, 0);
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto v = static_cast<std::uint8_t>(value(x, y) & ((1u << bits) - 1));
      image.values.push_back(v);
      if (bits == 8) row[x] = v;
      // Even x takes the high nibble: x=0 with value 9 gives 0x90, then x=1 with value 3 makes the
      // byte 0x93.
      if (bits == 4) row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? v << 4 : v);
      // Most significant bit first: x=0 sets bit 7 of byte 0, x=9 sets bit 6 of byte 1.
      if (bits == 1) row[x / 8] |= static_cast<std::uint8_t>(v << (7 - x % 8));
    }
  }
  return image;
}

Image Noise(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t seed) {
  std::mt19937 random(seed);
  // Coordinates are ignored and one number is drawn per pixel; MakeImage's mask keeps 0 to 255 at
  // 8 bits, 0 to 15 at 4 and 0 or 1 at 1.
  return MakeImage(width, height, bits, [&](std::uint32_t, std::uint32_t) { return random(); });
}

// Runs of one value, of random lengths from 1 to 3000, across rows.
Image RandomRuns(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t seed) {
  std::mt19937 random(seed);
  // value and left outlive each call, so a run carries over the end of a row into the next.
  std::uint32_t value = 0, left = 0;
  return MakeImage(width, height, bits, [&](std::uint32_t, std::uint32_t) {
    if (left == 0) {
      value = random() % 5;
      // A run is 1 to 3000 long when the inner draw is a multiple of 4, otherwise 1 to 40, mixing
      // long runs with many short ones; values are 0 to 4.
      left = 1 + random() % (random() % 4 == 0 ? 3000 : 40);
    }
    --left;
    return value;
  });
}

// Flat areas, stripes and a few noisy patches, like a screen.
Image ScreenLike(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t seed) {
  std::mt19937 random(seed);
  return MakeImage(width, height, bits, [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    // Three-row bands of 7 every 37 rows take precedence over every other rule.
    if (y % 37 < 3) return 7;
    // Next, columns 91 to 100 of every 101 form stripes with values below 11.
    if (x % 101 > 90) return (x * 3 + y) % 11;
    // Next, 64x48 blocks whose block coordinates sum to a multiple of 5 get noise below 200.
    if ((x / 64 + y / 48) % 5 == 0) return random() % 200;
    // The rest are flat tiles 160 wide and 100 high: x=180, y=120 gives 1*16+1 = 17.
    return (x / 160) * 16 + (y / 100);
  });
}

// writes are the chunks the sink passed to its output; left_in_buffer is what the sink still holds
// once encoding returns.
struct Encoded {
  EncodeStatus status;
  std::vector<Row> writes;
  Row left_in_buffer;
};

Encoded Encode(const Image& image, bool interlace) {
  RecordingOutput out;
  ImageDataSink sink(out);
  // The sink needs its buffer before encoding; EXPECT is used because gtest's ASSERT cannot appear
  // in a function returning a value.
  EXPECT_TRUE(sink.Allocate());
  Encoded result;
  result.status = EncodeImageData(image.Pixels(), interlace, sink);
  result.writes = out.writes;
  // The encoder does not flush this tail, so callers append it after the writes, as AllBytes does.
  result.left_in_buffer.assign(sink.Buffer(), sink.Buffer() + sink.Fill());
  return result;
}

// All bytes: minimum code size and sub-blocks.
Row AllBytes(const Encoded& encoded) {
  Row bytes;
  for (const Row& w : encoded.writes) bytes.insert(bytes.end(), w.begin(), w.end());
  bytes.insert(bytes.end(), encoded.left_in_buffer.begin(), encoded.left_in_buffer.end());
  return bytes;
}

// The first byte is the minimum code size (8, 4, and 2 for one-bit images) and goes out as a write
// of its own. The rest stays buffered: one sub-block length byte and the packed codes, with no
// block terminator, which WrapInGif adds.
TEST(LzwEncoder, OnePixelFrames) {
  struct Case {
    std::uint32_t bits;
    std::uint8_t pixel;
    Row expected;
  };
  const Case cases[] = {
      {8, 0, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04}},  // codes 256, 0, 257 at 9 bits
      {8, 5, {0x08, 0x04, 0x00, 0x0B, 0x04, 0x04}},
      {4, 9, {0x04, 0x02, 0x30, 0x45}},  // codes 16, 9, 17 at 5 bits
      {1, 1, {0x02, 0x02, 0x4C, 0x01}},  // codes 4, 1, 5 at 3 bits
  };
  for (const Case& c : cases) {
    const Image image = MakeImage(1, 1, c.bits, [&](std::uint32_t, std::uint32_t) { return c.pixel; });
    const Encoded encoded = Encode(image, false);
    ASSERT_EQ(encoded.status, EncodeStatus::kOk);
    ASSERT_EQ(encoded.writes.size(), 1u);
    EXPECT_EQ(encoded.writes[0], Row{c.expected[0]}) << "minimum code size goes out on its own";
    EXPECT_EQ(AllBytes(encoded), c.expected) << "bits " << c.bits << " pixel " << int(c.pixel);
  }
}

TEST(LzwEncoder, SameBytesAndWritesAsTheStepByStepProcedure) {
  struct Case {
    std::string name;
    Image image;
    bool interlace;
  };
  std::vector<Case> cases;
  // Large noise forces dictionary resets, one-colour images give very long runs, and width 1 makes
  // every pixel end a row; all three bit depths appear, some interlaced.
  cases.push_back({"noise 640x480 (dictionary full many times)", Noise(640, 480, 8, 1), false});
  cases.push_back({"noise 640x480 interlaced", Noise(640, 480, 8, 2), true});
  cases.push_back({"screen 800x600", ScreenLike(800, 600, 8, 3), false});
  cases.push_back({"screen 333x251 interlaced", ScreenLike(333, 251, 8, 4), true});
  cases.push_back({"one colour 1000x700", MakeImage(1000, 700, 8, [](auto, auto) { return 42; }), false});
  cases.push_back({"one colour 1x5000 (every pixel ends a row)", MakeImage(1, 5000, 8, [](auto, auto) { return 9; }), false});
  cases.push_back({"one colour 3x3000", MakeImage(3, 3000, 8, [](auto, auto) { return 0; }), false});
  cases.push_back({"runs of random lengths", RandomRuns(777, 333, 8, 12), false});
  cases.push_back({"runs of random lengths, width 2", RandomRuns(2, 3000, 8, 16), false});
  cases.push_back({"runs of random lengths interlaced", RandomRuns(640, 201, 8, 13), true});
  cases.push_back({"4-bit runs", RandomRuns(300, 200, 4, 14), false});
  cases.push_back({"1-bit runs", RandomRuns(999, 100, 1, 15), true});
  cases.push_back({"4-bit noise 501x301", Noise(501, 301, 4, 5), false});
  cases.push_back({"4-bit screen 640x480 interlaced", ScreenLike(640, 480, 4, 6), true});
  cases.push_back({"1-bit noise 999x500", Noise(999, 500, 1, 7), false});
  cases.push_back({"1-bit stripes 77x13 interlaced", MakeImage(77, 13, 1, [](auto x, auto y) { return (x / 3 + y) % 2; }), true});
  // Heights 1 to 4 leave some of the four interlace passes empty; the seed width*100+height
  // differs for each size.
  for (std::uint32_t width : {1u, 3u, 5u})
    for (std::uint32_t height : {1u, 2u, 3u, 4u, 10u})
      for (bool interlace : {false, true})
        cases.push_back({"noise " + std::to_string(width) + "x" + std::to_string(height),
                         Noise(width, height, 8, width * 100 + height), interlace});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.interlace ? " interlaced" : ""));
    const Encoded ours = Encode(c.image, c.interlace);
    const gif_test::ReferenceOutput reference = gif_test::ReferenceEncode(c.image.Pixels(), c.interlace);
    ASSERT_EQ(ours.status, EncodeStatus::kOk);
    // Write counts and each write's bytes must match the reference, not just the joined stream,
    // which pins the flushing behaviour as well.
    ASSERT_EQ(ours.writes.size(), reference.writes.size());
    for (std::size_t i = 0; i < ours.writes.size(); ++i) ASSERT_EQ(ours.writes[i], reference.writes[i]) << "write " << i;
    ASSERT_EQ(ours.left_in_buffer, reference.left_in_buffer);
  }
}

TEST(LzwEncoder, LargeNoiseClearsTheDictionaryRepeatedlyAndWritesBigChunks) {
  const Image image = Noise(640, 480, 8, 11);
  const gif_test::ReferenceOutput reference = gif_test::ReferenceEncode(image.Pixels(), false);
  // clear_positions comes from the reference encoder; at least four means 640x480 noise fills the
  // dictionary and resets it several times.
  EXPECT_GE(reference.clear_positions.size(), 4u);  // the first clear plus several resets
  const Encoded ours = Encode(image, false);
  ASSERT_GE(ours.writes.size(), 3u);
  // Write 0 is the lone minimum-code-size byte; every later write is 32512 bytes, which is 127
  // sub-blocks of 256 (a length byte of 255 plus 255 data bytes).
  for (std::size_t i = 1; i < ours.writes.size(); ++i) EXPECT_EQ(ours.writes[i].size(), 32512u);
  // Whatever follows the last full chunk stays buffered, at most 32768 bytes.
  EXPECT_LE(ours.left_in_buffer.size(), 32768u);
}

TEST(LzwEncoder, DataOfExactly255BytesIsOneFullSubBlock) {
  bool found = false;
  // Tries one-row noise widths until one encodes to exactly 255 data bytes; the fixed seed makes
  // the search land on the same width each run.
  for (std::uint32_t width = 150; width < 400 && !found; ++width) {
    const Image image = Noise(width, 1, 8, 99);
    const Encoded encoded = Encode(image, false);
    // 256 buffered bytes are a single length byte plus 255 data bytes, with nothing after them.
    if (encoded.left_in_buffer.size() != 256) continue;
    found = true;
    // The length byte must read 255, so the data forms one full sub-block rather than being split.
    EXPECT_EQ(encoded.left_in_buffer[0], 255);
  }
  EXPECT_TRUE(found) << "no width gave 255 data bytes";
}

// Wraps encoded image data into a GIF with a grey global table of 2^bits
// entries, so a standard decoder can read it back.
Row WrapInGif(const Image& image, bool interlace, const Row& image_data) {
  const std::uint32_t bits = image.bits;
  Row gif{'G', 'I', 'F', '8', '9', 'a'};
  auto word = [&](std::uint32_t v) {
    gif.push_back(static_cast<std::uint8_t>(v));
    gif.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  word(image.width);
  word(image.height);
  // Sets the global colour table flag, with bits-1 as both colour resolution and table size, so
  // the table has 2^bits entries. At 4 bits this gives 0x80|0x30|0x03 = 0xB3 and 16 entries.
  gif.push_back(static_cast<std::uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
  // Background colour index and pixel aspect ratio are both 0.
  gif.push_back(0);
  gif.push_back(0);
  for (std::uint32_t i = 0; i < (1u << bits); ++i)
    for (int k = 0; k < 3; ++k) gif.push_back(static_cast<std::uint8_t>(i));
  // The image descriptor places the frame at 0,0 covering the whole screen.
  gif.push_back(0x2C);
  word(0);
  word(0);
  word(image.width);
  word(image.height);
  // 0x40 is the interlace flag; no local colour table is declared.
  gif.push_back(interlace ? 0x40 : 0x00);
  gif.insert(gif.end(), image_data.begin(), image_data.end());
  // The encoder's data carries no block terminator, so the 0 byte is added here before the trailer
  // 0x3B.
  gif.push_back(0x00);
  gif.push_back(0x3B);
  return gif;
}

TEST(LzwEncoder, GiflibReadsBackEveryPixel) {
  struct Case {
    std::string name;
    Image image;
  };
  std::vector<Case> cases;
  cases.push_back({"8-bit noise 640x480", Noise(640, 480, 8, 21)});
  cases.push_back({"8-bit screen 1024x300", ScreenLike(1024, 300, 8, 22)});
  cases.push_back({"4-bit noise 333x222", Noise(333, 222, 4, 23)});
  cases.push_back({"4-bit screen 640x100", ScreenLike(640, 100, 4, 24)});
  cases.push_back({"1-bit noise 517x300", Noise(517, 300, 1, 25)});
  cases.push_back({"1-bit stripes 33x9", MakeImage(33, 9, 1, [](auto x, auto y) { return (x + y / 2) % 3 == 0; })});
  for (std::uint32_t width : {1u, 3u, 5u})
    for (std::uint32_t height : {1u, 2u, 3u, 4u, 10u})
      cases.push_back({"8-bit " + std::to_string(width) + "x" + std::to_string(height),
                       MakeImage(width, height, 8, [](auto x, auto y) { return 16 * y + x; })});
  for (const Case& c : cases) {
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(c.name + (interlace ? " interlaced" : ""));
      const Encoded encoded = Encode(c.image, interlace);
      ASSERT_EQ(encoded.status, EncodeStatus::kOk);
      const gif_test::PeerGif decoded = gif_test::DecodeWithGiflib(WrapInGif(c.image, interlace, AllBytes(encoded)));
      ASSERT_TRUE(decoded.ok) << decoded.error;
      ASSERT_EQ(decoded.frames.size(), 1u);
      // Indices must come back in plain row order, row 0 first, for interlaced data as well.
      EXPECT_EQ(decoded.frames[0].indices, c.image.values);
    }
  }
}

// An output that refuses every write after the first `accept` ones.
class FailingOutput final : public ByteOutput {
 public:
  explicit FailingOutput(int accept) : accept_(accept) {}
  // Post-decrement compares the old count: with accept 2, the first two writes succeed and every
  // later one fails as accept_ keeps falling.
  bool Write(const void*, std::size_t) override { return accept_-- > 0; }

 private:
  int accept_;
};

TEST(LzwEncoder, RefusesImagesItCannotEncode) {
  const std::uint8_t row[4] = {1, 2, 3, 4};
  // Each is {data, stride, width, height, bits}: zero width, zero height, and bit depths 2, 16 and
  // 0, none of which is 1, 4 or 8.
  const PixelRows cases[] = {
      {row, 4, 0, 1, 8}, {row, 4, 1, 0, 8}, {row, 4, 4, 1, 2}, {row, 4, 4, 1, 16}, {row, 4, 4, 1, 0},
  };
  for (const PixelRows& pixels : cases) {
    RecordingOutput out;
    ImageDataSink sink(out);
    ASSERT_TRUE(sink.Allocate());
    EXPECT_EQ(EncodeImageData(pixels, false, sink), EncodeStatus::kBadImage);
    // A refused image writes nothing, not even the minimum code size byte.
    EXPECT_TRUE(out.writes.empty());
  }
}

TEST(LzwEncoder, ReportsAFailedWrite) {
  const Image image = Noise(640, 480, 8, 31);  // needs several buffer writes
  // accept 0, 1 and 2 make the first, second and third write fail, and each failure must come back
  // as kWriteFailed.
  for (int accept : {0, 1, 2}) {
    FailingOutput out(accept);
    ImageDataSink sink(out);
    ASSERT_TRUE(sink.Allocate());
    EXPECT_EQ(EncodeImageData(image.Pixels(), false, sink), EncodeStatus::kWriteFailed) << accept;
  }
}

}  // namespace
}  // namespace moyuan::detail
