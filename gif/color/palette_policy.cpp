// Which palette a frame gets, following the palette of the frame before:
// ChooseFine and its ways of keeping, patching or replacing that palette.
#include <algorithm>
#include <array>
#include <numeric>

#include "gif/color/fine_colors.h"
#include "gif/color/median_cut.h"
#include "gif/color/nearest_search.h"

namespace moyuan::detail {
namespace {

// The error that `search`'s palette gives the groups (see kKeepRatio), or
// a value above `give_up` as soon as the sum passes it.
double GroupError(const std::vector<ColorGroup>& groups, const NearestSearch& search, double give_up) {
  double error = 0;
  for (const ColorGroup& g : groups) {
    error += g.spread + g.moments.weight * search.Nearest(g.at).distance;
    if (error > give_up) break;
  }
  return error;
}

// Colour numbers of the analysis by count, most first, ties by colour.
std::vector<std::uint32_t> ByCount(const FineAnalysis& analysis, std::vector<std::uint32_t> numbers) {
  std::sort(numbers.begin(), numbers.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (analysis.counts[a] != analysis.counts[b]) return analysis.counts[a] > analysis.counts[b];
    return analysis.colors[a] < analysis.colors[b];
  });
  return numbers;
}

// Entry of each colour in a palette (the first where a colour repeats).
class PaletteLookup {
 public:
  explicit PaletteLookup(const Palette& palette) {
    keys_.fill(kNoColor);
    for (std::size_t e = 256; e-- > 0;) Put(ColorOf(palette[e]), static_cast<std::uint8_t>(e));
  }
  // The entry holding `color`, or -1.
  int Find(std::uint32_t color) const {
    for (std::size_t at = Hash(color);; at = (at + 1) & 511) {
      if (keys_[at] == color) return entries_[at];
      if (keys_[at] == kNoColor) return -1;
    }
  }

 private:
  static std::size_t Hash(std::uint32_t color) { return (color * 0x9E3779B1u) >> 23; }
  void Put(std::uint32_t color, std::uint8_t entry) {  // later puts (lower entries) win
    std::size_t at = Hash(color);
    while (keys_[at] != kNoColor && keys_[at] != color) at = (at + 1) & 511;
    keys_[at] = color;
    entries_[at] = entry;
  }
  std::array<std::uint32_t, 512> keys_;
  std::array<std::uint8_t, 512> entries_{};
};

// Every colour exact: the previous palette's entries kept where this
// picture uses them, its new colours in the entries it does not use.
void ChooseExact(const FineAnalysis& analysis, const FinePalettePtr& previous, FineChoice& choice) {
  const std::size_t n = analysis.colors.size();
  choice.mix.assign(n, ColorMix{});
  std::array<bool, 256> used{};
  std::vector<std::uint32_t> fresh;
  if (previous != nullptr) {
    const PaletteLookup lookup(previous->colors);
    for (std::uint32_t i = 0; i < n; ++i) {
      const int e = lookup.Find(analysis.colors[i]);
      if (e < 0) {
        fresh.push_back(i);
      } else {
        used[static_cast<std::size_t>(e)] = true;
        const auto entry = static_cast<std::uint8_t>(e);
        choice.mix[i] = ColorMix{entry, entry, 0};
      }
    }
    if (fresh.empty()) {
      choice.palette = previous;
      return;
    }
  } else {
    fresh.resize(n);
    std::iota(fresh.begin(), fresh.end(), 0u);
  }
  auto palette = previous != nullptr ? std::make_shared<FinePalette>(previous->colors) : std::make_shared<FinePalette>();
  std::size_t entry = 0;
  for (std::uint32_t i : ByCount(analysis, std::move(fresh))) {
    while (used[entry]) ++entry;  // n <= 256 colours always find room
    used[entry] = true;
    const std::uint32_t c = analysis.colors[i];
    palette->colors[entry] = Rgb{static_cast<std::uint8_t>(Red(c)), static_cast<std::uint8_t>(Green(c)),
                                 static_cast<std::uint8_t>(Blue(c))};
    choice.mix[i] = ColorMix{static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(entry), 0};
  }
  choice.palette = std::move(palette);
}

// A palette of the picture's own, its entries that equal an entry of
// `previous` moved to that entry's place.
void ChooseOwn(const FineAnalysis& analysis, const FinePalettePtr& previous, FineChoice& choice) {
  choice.mix.clear();
  double error = 0;
  const Palette own = Refine(analysis.groups, MedianCut(analysis.groups), error);
  const double baseline = error / (double(analysis.width) * analysis.height);
  if (previous == nullptr) {
    auto palette = std::make_shared<FinePalette>(own);
    palette->baseline = baseline;
    choice.palette = std::move(palette);
    return;
  }
  const PaletteLookup lookup(previous->colors);
  std::array<int, 256> place;
  place.fill(-1);
  std::array<bool, 256> taken{};
  for (std::size_t e = 0; e < 256; ++e) {
    const int at = lookup.Find(ColorOf(own[e]));
    if (at >= 0 && !taken[static_cast<std::size_t>(at)]) {
      place[e] = at;
      taken[static_cast<std::size_t>(at)] = true;
    }
  }
  std::size_t next = 0;
  for (std::size_t e = 0; e < 256; ++e) {
    if (place[e] >= 0) continue;
    while (taken[next]) ++next;
    place[e] = static_cast<int>(next);
    taken[next] = true;
  }
  Palette moved{};
  for (std::size_t e = 0; e < 256; ++e) moved[static_cast<std::size_t>(place[e])] = own[e];
  auto palette = std::make_shared<FinePalette>(moved);
  palette->baseline = baseline;
  choice.palette = std::move(palette);
}

// The previous palette with its least used entries given to the colours it
// serves poorly, when those are few: new colours in a small area (a window
// opening, a picture appearing) then leave every other entry, and so the
// colours and indices of the rest of the picture, as they were. Null when
// the poorly served colours cover more than an eighth of the picture.
// `error`: the error the patched palette gives the groups (see kKeepRatio),
// found from what the previous palette's search found and the entries
// that changed, so that the ordered step builds no search for a palette
// that may not be kept.
FinePalettePtr Patch(const FineAnalysis& analysis, const FinePalette& previous, double& error) {
  constexpr std::size_t kMostReplaced = 64;
  const NearestSearch& search = previous.Search().Coarse();
  const double poor = std::max(64.0, 4 * previous.baseline);
  std::array<double, 256> use{};
  std::vector<ColorGroup> badly;
  std::vector<NearestSearch::Found> nearest;
  nearest.reserve(analysis.groups.size());
  double badly_weight = 0;
  for (const ColorGroup& g : analysis.groups) {
    const NearestSearch::Found found = search.Nearest(g.at);
    nearest.push_back(found);
    if (found.distance > poor) {
      badly.push_back(g);
      badly_weight += g.moments.weight;
    } else {
      use[found.entry] += g.moments.weight;
    }
  }
  if (badly.empty() || 8 * badly_weight > double(analysis.width) * analysis.height) return nullptr;
  std::vector<Rgb> added = MedianCut(badly, std::min(kMostReplaced, badly.size()));
  std::array<std::uint8_t, 256> order;
  std::iota(order.begin(), order.end(), std::uint8_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) { return use[a] < use[b]; });
  auto patched = std::make_shared<FinePalette>(previous.colors);
  patched->baseline = previous.baseline;
  std::array<bool, 256> replaced{};
  for (std::size_t i = 0; i < added.size(); ++i) {
    patched->colors[order[i]] = added[i];
    replaced[order[i]] = true;
  }
  // A group's nearest distance in the patched palette: the nearer of the
  // previous nearest entry, where that is still there (then no other kept
  // entry is nearer), and the added entries; else the nearest of all.
  auto distance = [](std::uint32_t c, const Rgb& e) {
    const int dr = Red(c) - e.red, dg = Green(c) - e.green, db = Blue(c) - e.blue;
    return dr * dr + dg * dg + db * db;
  };
  error = 0;
  for (std::size_t k = 0; k < analysis.groups.size(); ++k) {
    const ColorGroup& g = analysis.groups[k];
    int d = 1 << 30;
    if (!replaced[nearest[k].entry]) {
      d = nearest[k].distance;
      for (const Rgb& e : added) d = std::min(d, distance(g.at, e));
    } else {
      for (const Rgb& e : patched->colors) d = std::min(d, distance(g.at, e));
    }
    error += g.spread + g.moments.weight * d;
  }
  return patched;
}

}  // namespace

void ChooseFine(const FineAnalysis& analysis, const FinePalettePtr& previous, FineChoice& choice) {
  if (analysis.colors.size() <= 256) {
    ChooseExact(analysis, previous, choice);
    return;
  }
  choice.mix.clear();
  if (previous != nullptr) {
    const double pixels = double(analysis.width) * analysis.height;
    const double bound = (kKeepRatio * previous->baseline + kKeepSlack) * pixels;
    if (GroupError(analysis.groups, previous->Search().Coarse(), bound) <= bound) {
      choice.palette = previous;
      return;
    }
    double patched_error = 0;
    if (FinePalettePtr patched = Patch(analysis, *previous, patched_error); patched != nullptr) {
      if (patched_error <= bound) {
        choice.palette = std::move(patched);
        return;
      }
    }
  }
  ChooseOwn(analysis, previous, choice);
}

}  // namespace moyuan::detail
