#include "gif/color/color_reduction.h"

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

// Counts of marked positions below a position (Fenwick tree), for up to
// kKeyCount positions.
class PositionCounter {
 public:
  explicit PositionCounter(std::size_t n) : n_(n) { std::fill(tree_.begin(), tree_.begin() + n + 1, 0); }
  void Mark(std::size_t position) {
    for (std::size_t i = position + 1; i <= n_; i += i & (~i + 1)) ++tree_[i];
  }
  // Marked positions before `position`.
  std::size_t Before(std::size_t position) const {
    std::size_t sum = 0;
    for (std::size_t i = position; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }

 private:
  std::size_t n_;
  std::array<std::uint16_t, kKeyCount + 1> tree_;
};

void ZeroPadding(FrameBitmap& bitmap, std::uint8_t* row) {
  const std::size_t width = bitmap.Width();
  std::memset(row + width, 0, bitmap.Stride() - width);
}

}  // namespace

const Palette& CubePalette() { return kCube; }

void WriteColorTable(const Palette& palette, FrameBitmap& bitmap) {
  std::uint8_t* table = bitmap.ColorTable();
  for (std::size_t i = 0; i < 256; ++i) {
    table[4 * i + 0] = palette[i].blue;
    table[4 * i + 1] = palette[i].green;
    table[4 * i + 2] = palette[i].red;
    table[4 * i + 3] = 0;
  }
}

std::uint8_t DitherToCube(std::uint32_t x, std::uint32_t r, std::uint8_t red, std::uint8_t green,
                          std::uint8_t blue) {
  return CubeIndex(kLevels.level[kDitherMatrix[r % 8][x % 8]], red, green, blue);
}

// How the exchange procedure orders equal counts, without running it.
//
// Take a count w and look only at the entries with counts >= w, in list
// order ("heavy" entries; the others never change how heavy entries move).
// The procedure moves heavy entries among themselves exactly as if it ran on
// the heavy entries alone, and in every pass it emits one entry with a count
// above w until none is left; only then are the w entries emitted, in the
// order they then stand. During those s passes (s = number of counts above
// w) a w entry at the front of a pass moves to the place of the first entry
// above w after it, and nothing else moves a w entry. Which entry above w
// stands where does not matter, only where they stand. Walking the first s
// heavy places with a queue gives the result: a w entry joins the queue; a
// place above w passes the queue's head to its tail when the queue is not
// empty. Then the heavy places from s on are read in order: a w entry there
// is taken as it is, a place above w takes the next entry of the queue.
//
// Each class of equal counts is handled in time linear in its size (plus
// the queue insertions), after an O(n log n) sort and rank computation.
void OrderByPopularity(std::uint32_t* counts, std::uint16_t* keys, std::size_t n) {
  if (n < 2) return;
  n = std::min(n, kKeyCount);
  // Positions by count, largest first, equal counts in list order.
  std::array<std::uint16_t, kKeyCount> by_count;
  for (std::size_t i = 0; i < n; ++i) by_count[i] = static_cast<std::uint16_t>(i);
  std::sort(by_count.begin(), by_count.begin() + static_cast<std::ptrdiff_t>(n),
            [counts](std::uint16_t a, std::uint16_t b) { return counts[a] != counts[b] ? counts[a] > counts[b] : a < b; });

  std::array<std::uint16_t, kKeyCount> result;    // positions in final order
  std::array<std::uint16_t, kKeyCount> heavy_at;  // per class member: its heavy place
  std::array<std::uint16_t, kKeyCount> queue;     // cyclic, head at `head`
  PositionCounter heavier(n);                     // marks entries of larger counts
  std::size_t done = 0;                           // entries of larger counts (s)
  for (std::size_t begin = 0; begin < n;) {
    std::size_t end = begin + 1;
    while (end < n && counts[by_count[end]] == counts[by_count[begin]]) ++end;
    const std::size_t size = end - begin;
    const std::uint16_t* members = by_count.data() + begin;  // in list order
    if (size == 1) {
      result[done] = members[0];
    } else {
      const std::size_t s = done;
      for (std::size_t m = 0; m < size; ++m) heavy_at[m] = static_cast<std::uint16_t>(heavier.Before(members[m]) + m);
      // The first s heavy places.
      std::size_t queued = 0, head = 0, m = 0;
      std::ptrdiff_t previous = -1;
      for (; m < size && heavy_at[m] < s; ++m) {
        if (queued > 0) head = (head + static_cast<std::size_t>(heavy_at[m] - previous - 1)) % queued;
        std::copy_backward(queue.begin() + static_cast<std::ptrdiff_t>(head),
                           queue.begin() + static_cast<std::ptrdiff_t>(queued),
                           queue.begin() + static_cast<std::ptrdiff_t>(queued + 1));
        queue[head] = members[m];  // joins at the tail, just before the head
        ++queued;
        head = (head + 1) % queued;
        previous = heavy_at[m];
      }
      if (queued > 0) head = (head + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s) - previous - 1)) % queued;
      // The heavy places from s on.
      std::size_t out = done, place = s, taken = 0;
      for (; m < size; ++m) {
        for (; place < heavy_at[m]; ++place) result[out++] = queue[(head + taken++) % queued];
        result[out++] = members[m];
        ++place;
      }
      while (taken < queued) result[out++] = queue[(head + taken++) % queued];
    }
    for (std::size_t k = begin; k < end; ++k) heavier.Mark(by_count[k]);
    done += size;
    begin = end;
  }

  std::array<std::uint32_t, kKeyCount> sorted_counts;
  std::array<std::uint16_t, kKeyCount> sorted_keys;
  for (std::size_t i = 0; i < n; ++i) {
    sorted_counts[i] = counts[result[i]];
    sorted_keys[i] = keys[result[i]];
  }
  std::copy(sorted_counts.begin(), sorted_counts.begin() + static_cast<std::ptrdiff_t>(n), counts);
  std::copy(sorted_keys.begin(), sorted_keys.begin() + static_cast<std::ptrdiff_t>(n), keys);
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
