// The LZW decoder on its own: well-formed streams of every code size, and
// the streams that break the format.
#include "gif/format/lzw_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/gif_builder.h"

using moyuan::Bytes;
using moyuan::detail::CountLzw;
using moyuan::detail::DecodeLzw;
using moyuan::detail::kLzwSlack;
using namespace moyuan::testing;

namespace {

std::vector<std::uint8_t> Decode(const Bytes& data, std::size_t capacity = 64) {
  std::vector<std::uint8_t> out(capacity + kLzwSlack, 0xEE);
  const std::size_t produced = DecodeLzw(moyuan::ByteView(data), out.data(), capacity);
  EXPECT_LE(produced, capacity);
  out.resize(produced);
  return out;
}

std::vector<std::uint8_t> Pixels(std::initializer_list<int> values) {
  std::vector<std::uint8_t> pixels;
  for (int v : values) pixels.push_back(static_cast<std::uint8_t>(v));
  return pixels;
}

TEST(LzwDecoder, WorkedExamples) {
  // 08, then one sub-block 00 01 04 04: clear, 0, end at 9 bits.
  EXPECT_EQ(Decode({0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}), Pixels({0}));
  EXPECT_EQ(Decode({0x08, 0x04, 0x00, 0x0B, 0x04, 0x04, 0x00}), Pixels({5}));
}

struct StreamCase {
  const char* name;
  unsigned min_code_size;
  std::vector<Code> codes;
  std::vector<std::uint8_t> expected;
  bool guessed = false;  // a code the stream does not define comes first
};

TEST(LzwDecoder, CraftedStreams) {
  const StreamCase cases[] = {
      {"end right after clear", 2, {{4, 3}, {5, 3}}, {}},
      // Entry 7 is made by the third code; the fourth code is 4 bits wide.
      {"width grows after entry 7", 2, {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}}, Pixels({0, 1, 2, 3})},
      // Codes equal to the next free code: one colour.
      {"code being defined", 2, {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}, Pixels({1, 1, 1, 1, 1, 1})},
      {"code above the next free one", 2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, Pixels({1, 1, 1}), true},
      {"no clear at the start", 2, {{1, 3}, {2, 3}, {6, 3}, {5, 4}}, Pixels({1, 2, 1, 2})},
      {"clear right after clear", 2, {{4, 3}, {4, 3}, {3, 3}, {5, 3}}, Pixels({3})},
      // 6 right after the clear names nothing any more: pixel 0, a guess.
      {"clear resets width and table", 2,
       {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {4, 4}, {6, 3}, {1, 3}, {6, 3}, {5, 4}}, Pixels({0, 1, 2, 0, 1, 0, 1}), true},
      {"undefined code after clear is pixel 0", 2, {{4, 3}, {6, 3}, {1, 3}, {6, 3}, {5, 3}}, Pixels({0, 1, 0, 1}),
       true},
      {"data without end code", 3, {{8, 4}, {1, 4}, {2, 4}, {3, 4}}, Pixels({1, 2, 3})},
      {"minimum code size 11", 11, {{2048, 12}, {5, 12}, {300, 12}, {2049, 12}}, Pixels({5, 300 & 0xFF})},
      {"minimum code size 12 gives nothing", 12, {{4096, 13}, {5, 13}, {4097, 13}}, {}, true},
      {"minimum code size 8", 8, {{256, 9}, {200, 9}, {7, 9}, {258, 9}, {257, 9}}, Pixels({200, 7, 200, 7})},
  };
  for (const auto& c : cases) {
    const Bytes data = PackCodes(c.min_code_size, c.codes);
    EXPECT_EQ(Decode(data), c.expected) << c.name;
    // The guess is reported, by decoding and by counting alike.
    std::vector<std::uint8_t> out(64 + kLzwSlack);
    bool decoded_guess = !c.guessed;
    bool counted_guess = !c.guessed;
    EXPECT_EQ(DecodeLzw(moyuan::ByteView(data), out.data(), 64, &decoded_guess), c.expected.size()) << c.name;
    EXPECT_EQ(CountLzw(moyuan::ByteView(data), 64, &counted_guess), c.expected.size()) << c.name;
    EXPECT_EQ(decoded_guess, c.guessed) << c.name;
    EXPECT_EQ(counted_guess, c.guessed) << c.name;
  }
}

// A bad code after the frame's last pixel changes nothing of the frame; one
// before it is reported even when the frame fills up.
TEST(LzwDecoder, OnlyCodesThatMakePixelsAreJudged) {
  // 1, 1, 1, then 9 where 8 is the next free code (two pixels by the guess).
  const Bytes data = PackCodes(2, {{4, 3}, {1, 3}, {1, 3}, {1, 3}, {9, 4}, {5, 4}});
  struct Case {
    std::size_t capacity;
    std::size_t produced;
    bool guessed;
  };
  for (const Case c : {Case{3, 3, false}, Case{4, 4, true}, Case{5, 5, true}, Case{64, 5, true}}) {
    std::vector<std::uint8_t> out(c.capacity + kLzwSlack);
    bool guessed = !c.guessed;
    EXPECT_EQ(DecodeLzw(moyuan::ByteView(data), out.data(), c.capacity, &guessed), c.produced) << c.capacity;
    EXPECT_EQ(guessed, c.guessed) << c.capacity;
    EXPECT_EQ(CountLzw(moyuan::ByteView(data), c.capacity, &guessed), c.produced) << c.capacity;
    EXPECT_EQ(guessed, c.guessed) << c.capacity;
  }
}

TEST(LzwDecoder, DataEndsAtAZeroLengthSubBlock) {
  Bytes data = PackCodes(3, {{8, 4}, {1, 4}, {2, 4}, {3, 4}});  // ends with its terminator
  const Bytes more = PackCodes(3, {{4, 4}, {4, 4}, {9, 4}});
  data.insert(data.end(), more.begin() + 1, more.end());  // codes after the terminator
  EXPECT_EQ(Decode(data), Pixels({1, 2, 3}));
}

TEST(LzwDecoder, NeverReadsPastTheGivenBytes) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> pixels(2000);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % 16);
  const Bytes full = EncodeLzw(pixels, 4);
  const auto all = Decode(full, pixels.size());
  ASSERT_EQ(all, pixels);
  for (std::size_t cut = 0; cut < full.size(); cut += 7) {
    // Each cut copy lives in a buffer of exactly its size.
    const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto got = Decode(part, pixels.size());
    ASSERT_LE(got.size(), pixels.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), pixels.begin())) << "cut at " << cut;
  }
}

TEST(LzwDecoder, StopsWhenTheFrameIsFull) {
  const std::vector<std::uint8_t> pixels(1000, 3);  // long strings
  const Bytes data = EncodeLzw(pixels, 2);
  for (std::size_t capacity : {1u, 2u, 17u, 100u, 999u}) {
    std::vector<std::uint8_t> out(capacity + kLzwSlack + 8, 0xEE);
    EXPECT_EQ(DecodeLzw(moyuan::ByteView(data), out.data(), capacity), capacity);
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(out[i], 3) << capacity;
    for (std::size_t i = capacity + kLzwSlack; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << capacity;
  }
}

// Random pictures of every code size, short and long runs mixed, enough
// pixels to fill the table several times.
TEST(LzwDecoder, RoundTripsThroughAPlainEncoder) {
  std::mt19937 random(42);
  for (unsigned bits = 1; bits <= 8; ++bits) {
    for (bool clear_when_full : {true, false}) {
      std::vector<std::uint8_t> pixels;
      while (pixels.size() < 60000) {
        const auto value = static_cast<std::uint8_t>(random() % (1u << bits));
        const std::size_t run = random() % 4 == 0 ? random() % 300 : 1;
        pixels.insert(pixels.end(), run, value);
      }
      const unsigned min_code_size = std::max(2u, bits);
      EXPECT_EQ(Decode(EncodeLzw(pixels, min_code_size, clear_when_full), pixels.size()), pixels)
          << bits << " bits, clear when full " << clear_when_full;
    }
  }
}

TEST(LzwDecoder, OddCodeSizesStayBounded) {
  // Minimum code sizes 0 and 1 are outside the format; they must still end.
  std::mt19937 random(3);
  for (unsigned min_code_size : {0u, 1u}) {
    Bytes data{static_cast<std::uint8_t>(min_code_size)};
    for (int block = 0; block < 40; ++block) {
      data.push_back(255);
      for (int i = 0; i < 255; ++i) data.push_back(static_cast<std::uint8_t>(random()));
    }
    data.push_back(0);
    const auto got = Decode(data, 100000);
    for (auto v : got) EXPECT_LT(v, 4) << min_code_size;
  }
}

TEST(LzwDecoder, RandomBytesNeverOverrun) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    Bytes data{static_cast<std::uint8_t>(2 + round % 10)};
    const std::size_t length = random() % 600;
    for (std::size_t i = 0; i < length; ++i) data.push_back(static_cast<std::uint8_t>(random()));
    const std::size_t capacity = 1 + random() % 5000;
    std::vector<std::uint8_t> out(capacity + kLzwSlack + 8, 0xEE);
    bool decoded_guess = false;
    const std::size_t produced = DecodeLzw(moyuan::ByteView(data), out.data(), capacity, &decoded_guess);
    EXPECT_LE(produced, capacity);
    for (std::size_t i = capacity + kLzwSlack; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
    // Counting follows decoding exactly.
    bool counted_guess = !decoded_guess;
    EXPECT_EQ(CountLzw(moyuan::ByteView(data), capacity, &counted_guess), produced) << round;
    EXPECT_EQ(counted_guess, decoded_guess) << round;
  }
}

}  // namespace
