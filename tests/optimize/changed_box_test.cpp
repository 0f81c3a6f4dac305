// The row-by-row scan for the box where two pictures of a screen differ,
// which both the optimiser and optimised saving trust to bound every
// change: it must give exactly the bounding box of the changed pixels,
// whatever the shape of the changes, and only within the region asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "gif/optimize/changed_box.h"

namespace {

using moyuan::detail::ScreenBox;
using moyuan::detail::ChangedBox;

struct Picture {
  std::uint32_t width, height;
  std::vector<std::uint8_t> changed;  // 1 where the two pictures differ
  bool At(std::uint32_t x, std::uint32_t y) const { return changed[std::size_t{y} * width + x] != 0; }
};

ScreenBox Scan(const Picture& p, const ScreenBox& region, std::size_t& compared) {
  compared = 0;
  return ChangedBox(
      region,
      [&](std::uint32_t y, std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t x = from; x < to; ++x) {
          ++compared;
          if (p.At(x, y)) return false;
        }
        return true;
      },
      [&](std::uint32_t y, std::uint32_t x) { return !p.At(x, y); });
}

ScreenBox BruteForce(const Picture& p, const ScreenBox& region) {
  ScreenBox box;
  bool any = false;
  for (std::uint32_t y = region.top; y < region.bottom; ++y) {
    for (std::uint32_t x = region.left; x < region.right; ++x) {
      if (!p.At(x, y)) continue;
      if (!any) {
        box = ScreenBox{x, y, x + 1, y + 1};
        any = true;
      }
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

bool Same(const ScreenBox& a, const ScreenBox& b) {
  const bool a_empty = a.left >= a.right || a.top >= a.bottom;
  const bool b_empty = b.left >= b.right || b.top >= b.bottom;
  if (a_empty || b_empty) return a_empty == b_empty;
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Pictures with a few changed spots, lines or blocks anywhere (edges,
// corners, one row, one column, nothing at all), scanned over the whole
// picture and over a region inside it.
TEST(ChangedBox, IsTheBoundingBoxOfTheChangesInTheRegion) {
  std::mt19937 engine(20261213);
  const auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  for (int round = 0; round < 3000; ++round) {
    Picture p{1 + random() % 24, 1 + random() % 24, {}};
    p.changed.assign(std::size_t{p.width} * p.height, 0);
    const int shapes = static_cast<int>(random() % 4);
    for (int s = 0; s < shapes; ++s) {
      const std::uint32_t x = random() % p.width, y = random() % p.height;
      const std::uint32_t w = 1 + random() % (random() % 2 == 0 ? 1 : p.width - x);
      const std::uint32_t h = 1 + random() % (random() % 2 == 0 ? 1 : p.height - y);
      for (std::uint32_t yy = y; yy < std::min(p.height, y + h); ++yy)
        for (std::uint32_t xx = x; xx < std::min(p.width, x + w); ++xx) p.changed[std::size_t{yy} * p.width + xx] = 1;
    }
    const ScreenBox whole{0, 0, p.width, p.height};
    const std::uint32_t left = random() % p.width, top = random() % p.height;
    const ScreenBox inside{left, top, left + 1 + random() % (p.width - left), top + 1 + random() % (p.height - top)};
    for (const ScreenBox& region : {whole, inside}) {
      std::size_t compared = 0;
      const ScreenBox got = Scan(p, region, compared);
      const ScreenBox want = BruteForce(p, region);
      ASSERT_TRUE(Same(got, want)) << "round " << round << ": " << p.width << "x" << p.height << " region "
                                   << region.left << "," << region.top << "-" << region.right << ","
                                   << region.bottom << ": got " << got.left << "," << got.top << "-" << got.right
                                   << "," << got.bottom << ", want " << want.left << "," << want.top << "-"
                                   << want.right << "," << want.bottom;
      const std::size_t area = std::size_t{region.right - region.left} * (region.bottom - region.top);
      ASSERT_LE(compared, area) << "round " << round << ": a pixel was compared twice";
    }
  }
}

// A change at the top and one at the bottom of a large picture: the rows
// between them are compared only outside the box, not across it.
TEST(ChangedBox, DoesNotCompareTheInsideOfALargeBox) {
  Picture p{400, 300, {}};
  p.changed.assign(std::size_t{p.width} * p.height, 0);
  p.changed[std::size_t{0} * p.width + 10] = 1;
  p.changed[std::size_t{299} * p.width + 389] = 1;
  std::size_t compared = 0;
  const ScreenBox box = Scan(p, ScreenBox{0, 0, p.width, p.height}, compared);
  EXPECT_TRUE(Same(box, ScreenBox{10, 0, 390, 300}));
  // Two whole rows and the strips beside the box (10 + 10 pixels a row).
  EXPECT_LE(compared, std::size_t{2} * 400 + std::size_t{298} * 20);
}

}  // namespace
