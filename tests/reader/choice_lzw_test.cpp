// The LZW compressor with a choice per pixel: whatever it picks, a decoder
// must get, at every pixel, one of the two values offered there; and with
// no choice at all it must give exactly the pixels.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gif/optimize/choice_lzw.h"
#include "gif/reader/lzw_decoder.h"

namespace {

std::vector<std::uint8_t> Decode(const moyuan::Bytes& data, std::size_t count) {
  std::vector<std::uint8_t> out(count + moyuan::detail::kLzwSlack);
  const std::size_t produced = moyuan::detail::DecodeLzw(moyuan::ByteView(data), out.data(), count);
  out.resize(produced);
  return out;
}

TEST(ChoiceLzw, EveryPixelIsOneOfItsTwoValues) {
  std::mt19937 random(3);
  for (unsigned codeSize = 2; codeSize <= 8; ++codeSize) {
    // Long enough to fill the table several times; runs, noise and choices.
    const std::size_t count = 200000;
    std::vector<std::uint8_t> first(count), second(count);
    const unsigned values = 1u << codeSize;
    for (std::size_t i = 0; i < count; ++i) {
      first[i] = static_cast<std::uint8_t>((i / 37) % 3 == 0 ? random() % values : (i / 500) % values);
      second[i] = random() % 4 == 0 ? static_cast<std::uint8_t>(values - 1) : first[i];
    }
    moyuan::Bytes data;
    moyuan::detail::EncodeWithChoices(first.data(), second.data(), count, codeSize, data);
    ASSERT_EQ(data.front(), codeSize);
    ASSERT_EQ(data.back(), 0);
    const std::vector<std::uint8_t> decoded = Decode(data, count);
    ASSERT_EQ(decoded.size(), count) << codeSize;
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_TRUE(decoded[i] == first[i] || decoded[i] == second[i]) << codeSize << " at " << i;

    moyuan::Bytes plain;
    moyuan::detail::EncodeWithChoices(first.data(), first.data(), count, codeSize, plain);
    EXPECT_EQ(Decode(plain, count), first) << codeSize;
  }
  // One pixel, and none.
  const std::uint8_t one = 3;
  moyuan::Bytes data;
  moyuan::detail::EncodeWithChoices(&one, &one, 1, 2, data);
  EXPECT_EQ(Decode(data, 1), std::vector<std::uint8_t>{3});
  data.clear();
  moyuan::detail::EncodeWithChoices(&one, &one, 0, 2, data);
  EXPECT_EQ(Decode(data, 1).size(), 0u);
}

// Once all 4096 codes are in use the compressor may go on with the full
// table and no clear code, and clear later when it stops paying: a picture
// that repeats what filled the table, then turns to new noise, then
// repeats again goes through every one of those states. Whichever it
// takes, a decoder must get the pixels back.
TEST(ChoiceLzw, FullTableKeptOrClearedDecodes) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> noise(3000);
  for (std::uint8_t& v : noise) v = static_cast<std::uint8_t>(random() % 16);
  std::vector<std::uint8_t> pixels;
  for (int part = 0; part < 3; ++part) {
    for (int copy = 0; copy < 40; ++copy) pixels.insert(pixels.end(), noise.begin(), noise.end());
    for (int i = 0; i < 30000; ++i) pixels.push_back(static_cast<std::uint8_t>(random() % 16));
  }
  for (const bool keep : {true, false}) {
    moyuan::Bytes data;
    moyuan::detail::EncodeWithChoices(pixels.data(), pixels.data(), pixels.size(), 4, data, keep);
    EXPECT_EQ(Decode(data, pixels.size()), pixels) << keep;
  }
}

}  // namespace
