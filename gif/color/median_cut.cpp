/*
 * Builds a picture's own palette from its colour groups. Gather makes the groups: each distinct
 * colour alone when there are at most 16384, else colours pooled by their upper bits, dropping one
 * more bit per pass until at most 16384 groups remain or four bits are gone. SetSpreads records
 * each group's spread about its mean. MedianCut splits the groups into at most `most` boxes and
 * returns their means, and Refine runs weighted k-means from those means, snapping dominated
 * centres onto a single colour and reporting the final error.
 */
#include "gif/color/median_cut.h"

#include <algorithm>
#include <numeric>

#include "gif/color/nearest_search.h"

namespace moyuan::detail {
namespace {

// Axis 0 is red, 1 green, 2 blue: for 0x123456, axis 1 gives 0x34.
inline int Component(std::uint32_t color, int axis) {
  return static_cast<int>((color >> (16 - 8 * axis)) & 0xFF);
}

constexpr std::size_t kMostPoints = 16384;

}  // namespace

std::vector<ColorGroup> Gather(const FineAnalysis& analysis) {
  const std::size_t n = analysis.colors.size();
  std::vector<ColorGroup> points;
  if (n <= kMostPoints) {
    points.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t c = analysis.colors[i];
      points[i].moments.Add(c, analysis.counts[i]);
      points[i].at = points[i].leader = c;
      points[i].leader_count = analysis.counts[i];
    }
    return points;
  }
  // The sums are gathered as integers, which is faster and gives the same
  // moments: every sum is a whole number far below 2^53.
  struct Sums {
    std::uint64_t weight, sum[3], squares;
  };
  std::vector<Sums> sums;
  // More than 65536 colours start at shift 3 (32768 keys), fewer at shift 2 (262144 keys). Shift 4
  // is the last pass and keeps every group however many remain.
  for (unsigned shift = n > 4 * kMostPoints ? 3 : 2;; ++shift) {
    const unsigned bits = 8 - shift;
    std::vector<std::int32_t> group(std::size_t{1} << (3 * bits), -1);
    points.clear();
    sums.clear();
    // A pass stops as soon as it has more than 16384 groups, since it will be discarded, except at
    // shift 4.
    for (std::size_t i = 0; i < n && (points.size() <= kMostPoints || shift == 4); ++i) {
      const std::uint32_t c = analysis.colors[i];
      // For shift 2 (6 bits), 0xFF8040 gives red 63, green 32, blue 16, so key (63 << 12) | (32 <<
      // 6) | 16.
      const std::size_t key = (std::size_t(Red(c) >> shift) << (2 * bits)) | (std::size_t(Green(c) >> shift) << bits) |
                              std::size_t(Blue(c) >> shift);
      if (group[key] < 0) {
        group[key] = static_cast<std::int32_t>(points.size());
        points.emplace_back();
        sums.push_back(Sums{});
      }
      const auto g = static_cast<std::size_t>(group[key]);
      const std::uint64_t w = analysis.counts[i];
      const std::uint64_t cr = Red(c), cg = Green(c), cb = Blue(c);
      Sums& m = sums[g];
      m.weight += w;
      m.sum[0] += w * cr;
      m.sum[1] += w * cg;
      m.sum[2] += w * cb;
      m.squares += w * (cr * cr + cg * cg + cb * cb);
      ColorGroup& p = points[g];
      // Strictly greater, so on equal counts the colour seen first stays leader.
      if (analysis.counts[i] > p.leader_count) {
        p.leader_count = analysis.counts[i];
        p.leader = c;
      }
    }
    if (points.size() <= kMostPoints || shift == 4) break;
  }
  for (std::size_t g = 0; g < points.size(); ++g) {
    ColorMoments& m = points[g].moments;
    m.weight = static_cast<double>(sums[g].weight);
    for (int a = 0; a < 3; ++a) m.sum[a] = static_cast<double>(sums[g].sum[a]);
    m.squares = static_cast<double>(sums[g].squares);
    // `at` is the rounded mean of the group's pixels, not the corner of its bin.
    points[g].at = ColorOf(m.Mean());
  }
  return points;
}

void SetSpreads(std::vector<ColorGroup>& groups) {
  for (ColorGroup& g : groups) {
    const ColorMoments& m = g.moments;
    const double a[3] = {double(Red(g.at)), double(Green(g.at)), double(Blue(g.at))};
    double spread = m.squares;
    // Expands sum w|x - a|^2 as squares - 2 a·sum + w|a|^2. Rounding `at` and floating-point
    // cancellation can push it slightly below zero, hence the clamp.
    for (int k = 0; k < 3; ++k) spread += m.weight * a[k] * a[k] - 2 * a[k] * m.sum[k];
    g.spread = std::max(spread, 0.0);
  }
}

std::vector<Rgb> MedianCut(const std::vector<ColorGroup>& points, std::size_t most) {
  struct Box {
    std::size_t begin, end;
    ColorMoments moments;
    double spread;
  };
  std::vector<std::uint32_t> order(points.size());
  std::iota(order.begin(), order.end(), 0u);
  std::vector<Box> boxes;
  boxes.reserve(256);
  {
    Box all{0, order.size(), {}, 0};
    for (const ColorGroup& p : points) all.moments.Add(p.moments);
    all.spread = all.moments.Spread();
    boxes.push_back(all);
  }
  std::vector<ColorMoments> bins(3 * 256);
  while (boxes.size() < most) {
    std::size_t widest = 0;
    double spread = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // A box of one group cannot be split, so it counts as having no spread.
      const double s = boxes[i].end - boxes[i].begin > 1 ? boxes[i].spread : 0;
      if (s > spread) {
        spread = s;
        widest = i;
      }
    }
    // No box left with positive spread: fewer than `most` means come back.
    if (spread <= 0) break;
    Box& box = boxes[widest];
    std::fill(bins.begin(), bins.end(), ColorMoments{});
    for (std::size_t k = box.begin; k < box.end; ++k) {
      const ColorGroup& p = points[order[k]];
      for (int a = 0; a < 3; ++a) bins[256 * a + Component(p.at, a)].Add(p.moments);
    }
    double best = -1;
    int best_axis = 0, best_level = 0;
    ColorMoments best_low;
    for (int a = 0; a < 3; ++a) {
      ColorMoments low;
      // Stops before 255, as a plane at 255 would leave the high side empty. The break below ends
      // an axis once the low side holds all the weight.
      for (int v = 0; v < 255; ++v) {
        if (bins[256 * a + v].weight <= 0) continue;
        low.Add(bins[256 * a + v]);
        if (low.weight >= box.moments.weight) break;
        ColorMoments high = box.moments;
        high.weight -= low.weight;
        for (int k = 0; k < 3; ++k) high.sum[k] -= low.sum[k];
        high.squares -= low.squares;
        // The spread a split at `v` on axis `a` removes. Groups are placed by the component of
        // their `at`, matching the partition below.
        const double removed = box.spread - low.Spread() - high.Spread();
        if (removed > best) {
          best = removed;
          best_axis = a;
          best_level = v;
          best_low = low;
        }
      }
    }
    // Setting the spread to 0 keeps this box from being chosen again.
    if (best < 0) {  // all points of the box at one place
      box.spread = 0;
      continue;
    }
    const auto middle = std::partition(order.begin() + static_cast<std::ptrdiff_t>(box.begin),
                                       order.begin() + static_cast<std::ptrdiff_t>(box.end),
                                       [&](std::uint32_t i) { return Component(points[i].at, best_axis) <= best_level; });
    const auto split = static_cast<std::size_t>(middle - order.begin());
    // The high half's moments are the box's minus the low half's. The box itself shrinks to the
    // low half in place.
    Box high{split, box.end, box.moments, 0};
    high.moments.weight -= best_low.weight;
    for (int k = 0; k < 3; ++k) high.moments.sum[k] -= best_low.sum[k];
    high.moments.squares -= best_low.squares;
    high.spread = high.moments.Spread();
    box.end = split;
    box.moments = best_low;
    box.spread = best_low.Spread();
    boxes.push_back(high);
  }
  std::vector<Rgb> means;
  means.reserve(256);
  for (const Box& box : boxes) means.push_back(box.moments.Mean());
  return means;
}

// Each round builds a fresh search, since the centres move between rounds.
Palette Refine(const std::vector<ColorGroup>& points, const std::vector<Rgb>& centers, double& error) {
  constexpr int kRounds = 2;
  Palette palette{};
  std::copy(centers.begin(), centers.end(), palette.begin());
  const std::size_t k = centers.size();
  std::vector<ColorMoments> clusters(k);
  std::vector<std::uint32_t> leader(k), leader_count(k);
  // kRounds + 1 = 3 passes: the first two move centres to their cluster means, and the last only
  // assigns groups and snaps dominated centres.
  for (int round = 0; round <= kRounds; ++round) {
    NearestSearch search(palette);
    std::fill(clusters.begin(), clusters.end(), ColorMoments{});
    std::fill(leader_count.begin(), leader_count.end(), 0);
    for (const ColorGroup& p : points) {
      // Whole groups are assigned by their `at`, not colour by colour.
      const std::uint8_t e = search.Nearest(p.at).entry;
      if (e >= k) continue;  // the black filling past k centres (median cut ran out of boxes to split)
      clusters[e].Add(p.moments);
      if (p.leader_count > leader_count[e]) {
        leader_count[e] = p.leader_count;
        leader[e] = p.leader;
      }
    }
    for (std::size_t e = 0; e < k; ++e) {
      // A centre with no pixels stays where it was.
      if (clusters[e].weight <= 0) continue;
      if (round < kRounds) {
        palette[e] = clusters[e].Mean();
      } else if (2.0 * leader_count[e] >= clusters[e].weight) {
        palette[e] = Rgb{static_cast<std::uint8_t>(Red(leader[e])), static_cast<std::uint8_t>(Green(leader[e])),
                         static_cast<std::uint8_t>(Blue(leader[e]))};
      }
    }
  }
  // Measured with the clusters of the last pass against the centres after snapping.
  error = 0;
  for (std::size_t e = 0; e < k; ++e) {  // sum of w * |x - c|^2 from the moments
    const ColorMoments& m = clusters[e];
    const double c[3] = {double(palette[e].red), double(palette[e].green), double(palette[e].blue)};
    double sum = m.squares;
    for (int a = 0; a < 3; ++a) sum += m.weight * c[a] * c[a] - 2 * c[a] * m.sum[a];
    error += std::max(sum, 0.0);
  }
  return palette;
}

}  // namespace moyuan::detail
