#include "gif/color/color_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "gif/maker/maker_object.h"
#include "gif/util/object_access.h"
#include "moyuan/gif_maker.h"
#include "tests/support/maker_support.h"

namespace moyuan::detail {
namespace {

using gif_test::MakeBmp;

// The exchange procedure exactly as stated, quadratic.
void NaiveOrder(std::vector<std::uint32_t>& counts, std::vector<std::uint16_t>& keys) {
  const std::size_t n = counts.size();
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (counts[j] > counts[i]) {
        std::swap(counts[i], counts[j]);
        std::swap(keys[i], keys[j]);
      }
}

TEST(CubePalette, LevelsAndLayout) {
  const Palette& cube = CubePalette();
  EXPECT_EQ(cube[0], (Rgb{64, 64, 64}));
  EXPECT_EQ(cube[1], (Rgb{64, 64, 96}));
  EXPECT_EQ(cube[6], (Rgb{64, 96, 64}));
  EXPECT_EQ(cube[36], (Rgb{96, 64, 64}));
  EXPECT_EQ(cube[86], (Rgb{128, 128, 128}));
  EXPECT_EQ(cube[215], (Rgb{224, 224, 224}));
  for (std::size_t i = 216; i < 256; ++i) EXPECT_EQ(cube[i], (Rgb{0, 0, 0})) << i;
}

TEST(DitherToCube, ComponentLevels) {
  // Grey pixels, so the index is 43 * level index. Each position is chosen
  // for its threshold t = matrix[r % 8][x % 8].
  struct Case {
    std::uint8_t v;
    std::uint32_t x, r;
    int t;
    int level;
  };
  const Case cases[] = {
      {0, 3, 5, 27, 64},     // at most 64 is always 64
      {64, 0, 0, 0, 64},     //
      {65, 0, 0, 0, 96},     // 2 < 0 fails: raised
      {65, 0, 4, 3, 64},     // 2 < 3: stays at its base
      {96, 0, 0, 0, 128},    // on a level: raised only where t = 0
      {96, 4, 4, 1, 96},     //
      {128, 8, 8, 0, 160},   // the pattern repeats every 8 columns and rows
      {128, 0, 1, 48, 128},  //
      {200, 2, 0, 8, 224},   // 2 * 8 = 16 >= t
      {200, 4, 2, 14, 224},  //
      {200, 5, 1, 18, 192},  // 16 < 18
      {255, 0, 0, 0, 224},   // never above 224
      {255, 7, 7, 21, 224},  //
      {255, 6, 1, 58, 224},  // 62 < 58 fails
      {224, 1, 3, 28, 224},  //
  };
  for (const Case& c : cases) {
    ASSERT_EQ(kDitherMatrix[c.r % 8][c.x % 8], c.t) << "x=" << c.x << " r=" << c.r;
    EXPECT_EQ(DitherToCube(c.x, c.r, c.v, c.v, c.v), 43 * ((c.level - 64) / 32))
        << "v=" << int(c.v) << " x=" << c.x << " r=" << c.r;
  }
  // Components are levelled separately with the same threshold.
  EXPECT_EQ(DitherToCube(0, 0, 255, 0, 96), 36 * 5 + 6 * 0 + 2);  // t = 0
  EXPECT_EQ(DitherToCube(1, 0, 255, 0, 96), 36 * 5 + 6 * 0 + 1);  // t = 32
}

TEST(DitherToCube, FixedColorsEverywhere) {
  for (std::uint32_t r = 0; r < 8; ++r)
    for (std::uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(DitherToCube(x, r, 0, 0, 0), 0);
      EXPECT_EQ(DitherToCube(x, r, 255, 255, 255), 215);
      const bool at_zero = kDitherMatrix[r][x] == 0;
      EXPECT_EQ(DitherToCube(x, r, 128, 128, 128), at_zero ? 129 : 86);
    }
}

TEST(ColorKey, NibblesAndColors) {
  EXPECT_EQ(ColorKey(0x12, 0x34, 0x56), 0x531);
  EXPECT_EQ(KeyColor(0x531), (Rgb{0x10, 0x30, 0x50}));
  EXPECT_EQ(KeyColor(ColorKey(255, 255, 255)), (Rgb{240, 240, 240}));
  EXPECT_EQ(KeyColor(ColorKey(200, 100, 50)), (Rgb{192, 96, 48}));
}

TEST(OrderByPopularity, EqualCountsDoNotKeepKeyOrder) {
  std::vector<std::uint32_t> counts{1, 2, 2, 3};
  std::vector<std::uint16_t> keys{10, 11, 12, 13};
  OrderByPopularity(counts.data(), keys.data(), counts.size());
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{3, 2, 2, 1}));
  EXPECT_EQ(keys, (std::vector<std::uint16_t>{13, 12, 11, 10}));
}

TEST(OrderByPopularity, SameResultAsTheExchangeProcedure) {
  std::mt19937 random(12345);
  struct Shape {
    const char* name;
    std::uint32_t max_count;  // counts drawn from 1..max_count
    int order;                // 0 random, 1 increasing, -1 decreasing
  };
  const Shape shapes[] = {
      {"few distinct counts", 3, 0},   {"some ties", 40, 0},      {"mostly distinct", 1u << 30, 0},
      {"all equal", 1, 0},             {"increasing", 50, 1},     {"decreasing", 50, -1},
  };
  const std::size_t sizes[] = {0, 1, 2, 3, 7, 64, 255, 256, 257, 1000, 4095, 4096};
  for (const Shape& shape : shapes) {
    for (std::size_t n : sizes) {
      for (int round = 0; round < (n > 1000 ? 2 : 20); ++round) {
        std::vector<std::uint32_t> counts(n);
        for (auto& c : counts) c = 1 + random() % shape.max_count;
        if (shape.order == 1) std::sort(counts.begin(), counts.end());
        if (shape.order == -1) std::sort(counts.rbegin(), counts.rend());
        std::vector<std::uint16_t> keys(n);
        std::iota(keys.begin(), keys.end(), 0);
        auto naive_counts = counts;
        auto naive_keys = keys;
        NaiveOrder(naive_counts, naive_keys);
        OrderByPopularity(counts.data(), keys.data(), n);
        ASSERT_EQ(counts, naive_counts) << shape.name << " n=" << n;
        ASSERT_EQ(keys, naive_keys) << shape.name << " n=" << n;
      }
    }
  }
}

// Counts for keys given as (key, count).
KeyCounts CountsOf(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& entries) {
  KeyCounts counts{};
  for (auto [key, count] : entries) counts[key] = count;
  return counts;
}

std::uint16_t Key(int r, int g, int b) { return static_cast<std::uint16_t>(b << 8 | g << 4 | r); }

TEST(PopularityTable, OneColor) {
  PopularityTable table;
  MakePopularityTable(CountsOf({{ColorKey(200, 100, 50), 12}}), table);
  EXPECT_EQ(table.entries, 1u);
  EXPECT_EQ(table.palette[0], (Rgb{192, 96, 48}));
  for (std::size_t i = 1; i < 256; ++i) EXPECT_EQ(table.palette[i], (Rgb{})) << i;
  EXPECT_EQ(table.index_of_key[ColorKey(200, 100, 50)], 0);
}

TEST(PopularityTable, KeysBeyond256TakeTheNearestEntryLowestFirst) {
  // 254 frequent keys far away (blue nibble 0), then two candidates at the
  // same distance from the rare key (8,8,8). Whichever candidate ranks
  // first (the lower palette entry) must win, whatever the key order.
  const std::uint16_t below = Key(7, 8, 8), above = Key(9, 8, 8), rare = Key(8, 8, 8);
  for (bool below_first : {true, false}) {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> entries;
    for (int i = 0; i < 254; ++i) entries.push_back({Key(i % 16, i / 16, 0), 1000u + i});
    entries.push_back({below, below_first ? 900u : 800u});
    entries.push_back({above, below_first ? 800u : 900u});
    entries.push_back({rare, 1});
    PopularityTable table;
    MakePopularityTable(CountsOf(entries), table);
    ASSERT_EQ(table.entries, 257u);
    EXPECT_EQ(table.index_of_key[below], below_first ? 254 : 255);
    EXPECT_EQ(table.index_of_key[above], below_first ? 255 : 254);
    EXPECT_EQ(table.index_of_key[rare], 254) << "below first: " << below_first;
    EXPECT_EQ(table.palette[0], KeyColor(Key(13, 15, 0)));  // count 1253
  }
}

// A picture with `keys` distinct colours, colour k covering k + 1 pixels
// (so ranks are fixed: most frequent = highest k).
Bytes PictureWithKeys(std::uint32_t keys, std::vector<Rgb>& colors) {
  colors.clear();
  std::vector<Rgb> pixels;
  for (std::uint32_t k = 0; k < keys; ++k) {
    const Rgb color{static_cast<std::uint8_t>((k % 16) * 16 + 5), static_cast<std::uint8_t>(((k / 16) % 16) * 16 + 9),
                     static_cast<std::uint8_t>((k / 256) * 16 + 3)};
    colors.push_back(color);
    for (std::uint32_t i = 0; i <= k; ++i) pixels.push_back(color);
  }
  const std::uint32_t width = 64;
  const auto height = static_cast<std::uint32_t>((pixels.size() + width - 1) / width);
  return MakeBmp(width, height, [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t i = y * width + x;
    return i < pixels.size() ? pixels[i] : pixels.back();
  });
}

TEST(PopularityReduction, Exactly256KeysUseEveryEntryAnd257ShareOne) {
  for (std::uint32_t keys : {256u, 257u}) {
    std::vector<Rgb> colors;
    const Bytes bmp = PictureWithKeys(keys, colors);
    GifMaker maker;
    ASSERT_TRUE(maker.Create({}));
    ASSERT_TRUE(maker.AddFrame({}, std::nullopt, ByteView(bmp))) << maker.GetError();
    const FrameBitmap bitmap = gif_test::StoredBitmap(*moyuan::detail::ObjectOf(maker), 0);
    const std::vector<Rgb> out = gif_test::BitmapColors(bitmap);
    std::vector<bool> used(256, false);
    for (std::uint32_t y = 0; y < bitmap.Height(); ++y)
      for (std::uint32_t x = 0; x < bitmap.Width(); ++x)
        used[bitmap.Rows()[bitmap.Stride() * (bitmap.Height() - 1 - y) + x]] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 256) << keys;
    // Every colour but the rarest keeps its key colour. With 257 keys the
    // rarest, k = 0 with nibbles (0,0,0), has three neighbours at distance
    // 1 (k = 1, 16, 256); k = 256 is the most frequent, entry 0, and wins.
    auto key_color = [&](std::size_t k) {
      return KeyColor(ColorKey(colors[k].red, colors[k].green, colors[k].blue));
    };
    EXPECT_EQ(out[0], key_color(keys == 256 ? 0 : 256)) << keys;
    EXPECT_EQ(out[1], key_color(1));
    EXPECT_EQ(out.back(), key_color(keys - 1));
  }
}

}  // namespace
}  // namespace moyuan::detail
