#include "gif/color_reduction.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace moyuan::detail {

constexpr std::uint8_t kDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {

constexpr Palette MakeCubePalette() {
  Palette palette{};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        palette[36 * r + 6 * g + b] = Rgb{static_cast<std::uint8_t>(64 + 32 * r),
                                          static_cast<std::uint8_t>(64 + 32 * g),
                                          static_cast<std::uint8_t>(64 + 32 * b)};
  return palette;
}
constexpr Palette kCube = MakeCubePalette();

// Cube level index (0..5) of component v under threshold t.
constexpr std::uint8_t CubeLevel(int v, int t) {
  if (v <= 64) return 0;
  int base = v & ~31;  // 64..224
  int level = (2 * (v & 31) < t) ? base : std::min(base + 32, 224);
  return static_cast<std::uint8_t>((level - 64) / 32);
}

struct LevelTable {
  std::uint8_t level[64][256];
};
constexpr LevelTable MakeLevelTable() {
  LevelTable table{};
  for (int t = 0; t < 64; ++t)
    for (int v = 0; v < 256; ++v) table.level[t][v] = CubeLevel(v, t);
  return table;
}
constexpr LevelTable kLevels = MakeLevelTable();

inline std::uint8_t CubeIndex(const std::uint8_t* levels, std::uint8_t red, std::uint8_t green,
                              std::uint8_t blue) {
  return static_cast<std::uint8_t>(36 * levels[red] + 6 * levels[green] + levels[blue]);
}

// Key of the pixel at s (blue, green, red in memory).
inline std::uint32_t PixelKey(const std::uint8_t* s) {
  return ((std::uint32_t{s[0]} >> 4) << 8) | (std::uint32_t{s[1]} & 0xF0) | (std::uint32_t{s[2]} >> 4);
}

// First position >= from whose count exceeds v, in a max tree of `leaves`
// leaves (tree[leaves + i] = count i); -1 when there is none. Only nodes
// whose whole range lies at or after `from` are consulted.
inline std::ptrdiff_t FindFirstGreater(const std::uint32_t* tree, std::size_t leaves,
                                       std::size_t from, std::uint32_t v) {
  std::size_t p = from + leaves;
  while (tree[p] <= v) {
    while (p & 1) p >>= 1;  // climb while a right child
    if (p == 0) return -1;  // climbed past the root
    ++p;                    // the next range to the right
  }
  while (p < leaves) {
    p <<= 1;
    if (tree[p] <= v) ++p;
  }
  return static_cast<std::ptrdiff_t>(p - leaves);
}

void WriteColorTable(const Palette& palette, FrameBitmap& bitmap) {
  std::uint8_t* table = bitmap.ColorTable();
  for (std::size_t i = 0; i < 256; ++i) {
    table[4 * i + 0] = palette[i].blue;
    table[4 * i + 1] = palette[i].green;
    table[4 * i + 2] = palette[i].red;
    table[4 * i + 3] = 0;
  }
}

void ZeroPadding(FrameBitmap& bitmap, std::uint8_t* row) {
  const std::size_t width = bitmap.Width();
  std::memset(row + width, 0, bitmap.Stride() - width);
}

}  // namespace

const Palette& CubePalette() { return kCube; }


std::uint8_t DitherToCube(std::uint32_t x, std::uint32_t r, std::uint8_t red, std::uint8_t green,
                          std::uint8_t blue) {
  return CubeIndex(kLevels.level[kDitherMatrix[r % 8][x % 8]], red, green, blue);
}

void OrderByPopularity(std::uint32_t* counts, std::uint16_t* keys, std::size_t n) {
  if (n < 2) return;
  std::size_t leaves = 1;
  while (leaves < n) leaves <<= 1;
  // Max tree over the counts; padding leaves are 0 and never exceed a count.
  std::array<std::uint32_t, 2 * kKeyCount> tree{};
  std::copy(counts, counts + n, tree.begin() + static_cast<std::ptrdiff_t>(leaves));
  for (std::size_t p = leaves - 1; p >= 1; --p) tree[p] = std::max(tree[2 * p], tree[2 * p + 1]);

  // Pass i walks its exchanges directly: the entries j > i that exchange
  // with i are the successive ones whose count exceeds what position i holds
  // at that moment. Position i takes entry j's count and key; entry j takes
  // the smaller values i held, so its tree path is brought up to date (the
  // tree nodes covering positions <= the current j are never consulted
  // again in this pass, nor in later ones once they cover position i).
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::size_t from = i + 1;
    while (from < n) {
      std::ptrdiff_t found = FindFirstGreater(tree.data(), leaves, from, counts[i]);
      if (found < 0) break;
      const auto j = static_cast<std::size_t>(found);
      std::swap(counts[i], counts[j]);
      std::swap(keys[i], keys[j]);
      std::size_t p = leaves + j;
      tree[p] = counts[j];
      for (p >>= 1; p >= 1; p >>= 1) {
        std::uint32_t m = std::max(tree[2 * p], tree[2 * p + 1]);
        if (m == tree[p]) break;
        tree[p] = m;
      }
      from = j + 1;
    }
  }
}

void MakePopularityTable(const KeyCounts& counts, PopularityTable& table) {
  std::array<std::uint32_t, kKeyCount> list_counts;
  std::array<std::uint16_t, kKeyCount> list_keys;
  std::size_t n = 0;
  for (std::size_t key = 0; key < kKeyCount; ++key) {
    if (counts[key] != 0) {
      list_counts[n] = counts[key];
      list_keys[n] = static_cast<std::uint16_t>(key);
      ++n;
    }
  }
  OrderByPopularity(list_counts.data(), list_keys.data(), n);

  table.entries = n;
  table.palette.fill(Rgb{});
  table.index_of_key.fill(0);
  const std::size_t direct = std::min<std::size_t>(n, 256);
  for (std::size_t p = 0; p < direct; ++p) {
    table.palette[p] = KeyColor(list_keys[p]);
    table.index_of_key[list_keys[p]] = static_cast<std::uint8_t>(p);
  }
  if (n <= 256) return;

  // The rest take the nearest palette colour. Key colours are multiples of
  // 16, so distances are compared in nibble units (same order, no ties
  // created or broken).
  alignas(32) std::array<std::int16_t, 256> pr, pg, pb;
  for (std::size_t e = 0; e < 256; ++e) {
    pr[e] = static_cast<std::int16_t>(list_keys[e] & 0x0F);
    pg[e] = static_cast<std::int16_t>((list_keys[e] >> 4) & 0x0F);
    pb[e] = static_cast<std::int16_t>(list_keys[e] >> 8);
  }
  alignas(32) std::array<std::uint16_t, 256> distance;
  for (std::size_t p = 256; p < n; ++p) {
    const auto r = static_cast<std::int16_t>(list_keys[p] & 0x0F);
    const auto g = static_cast<std::int16_t>((list_keys[p] >> 4) & 0x0F);
    const auto b = static_cast<std::int16_t>(list_keys[p] >> 8);
    std::uint16_t best = 0xFFFF;
    for (std::size_t e = 0; e < 256; ++e) {
      const int dr = pr[e] - r, dg = pg[e] - g, db = pb[e] - b;
      distance[e] = static_cast<std::uint16_t>(dr * dr + dg * dg + db * db);
      best = std::min(best, distance[e]);
    }
    std::size_t e = 0;
    while (distance[e] != best) ++e;
    table.index_of_key[list_keys[p]] = static_cast<std::uint8_t>(e);
  }
}

void CountKeys(const picture::TrueColorImage& image, KeyCounts& counts) {
  const std::uint32_t width = image.width;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* s = image.Row(y);
    // Screen pictures are mostly runs of one colour: count runs, so that
    // a run does not chain increments of one counter.
    std::uint32_t current = PixelKey(s);
    std::uint32_t run = 0;
    for (std::uint32_t x = 0; x < width; ++x, s += 3) {
      const std::uint32_t key = PixelKey(s);
      if (key != current) {
        counts[current] += run;
        current = key;
        run = 0;
      }
      ++run;
    }
    counts[current] += run;
  }
}

void ReduceColors(const picture::TrueColorImage& image, bool dither, FrameBitmap& bitmap) {
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  const std::size_t stride = bitmap.Stride();
  std::uint8_t* rows = bitmap.Rows();

  if (dither) {
    WriteColorTable(kCube, bitmap);
    for (std::uint32_t r = 0; r < height; ++r) {  // r counts from the bottom row
      const std::uint8_t* s = image.Row(r);
      std::uint8_t* out = rows + stride * r;
      const auto& matrix_row = kDitherMatrix[r % 8];
      for (std::uint32_t x = 0; x < width; ++x, s += 3)
        out[x] = CubeIndex(kLevels.level[matrix_row[x % 8]], s[2], s[1], s[0]);
      ZeroPadding(bitmap, out);
    }
    return;
  }

  KeyCounts counts{};
  CountKeys(image, counts);
  PopularityTable table;
  MakePopularityTable(counts, table);
  WriteColorTable(table.palette, bitmap);
  const std::uint8_t* index = table.index_of_key.data();
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint8_t* s = image.Row(r);
    std::uint8_t* out = rows + stride * r;
    for (std::uint32_t x = 0; x < width; ++x, s += 3) out[x] = index[PixelKey(s)];
    ZeroPadding(bitmap, out);
  }
}

}  // namespace moyuan::detail
