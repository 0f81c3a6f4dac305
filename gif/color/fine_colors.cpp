#include "gif/color/fine_colors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <numeric>
#include <utility>

namespace moyuan::detail {
namespace {

constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;  // no 24-bit colour has this value

inline std::uint32_t PixelColor(const std::uint8_t* s) {
  return (std::uint32_t{s[2]} << 16) | (std::uint32_t{s[1]} << 8) | s[0];
}
inline int Red(std::uint32_t c) { return static_cast<int>(c >> 16); }
inline int Green(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int Blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
inline std::uint32_t ColorOf(const Rgb& rgb) {
  return (std::uint32_t{rgb.red} << 16) | (std::uint32_t{rgb.green} << 8) | rgb.blue;
}

}  // namespace

// Nearest palette entry of a colour. The colour cube is cut into cells (of
// 8^3 colours, or 4^3 for a search that many pictures share); a cell keeps,
// once asked, the entries that can be nearest to some colour inside it
// (those whose least distance to the cell is at most the smallest greatest
// distance of any entry). A cell's list is drawn from the list of the
// larger cell around it (4^3 cells from 8^3 cells, those from 32^3 cells),
// so that building one looks at a few entries rather than all 256. Ties go
// to the lowest entry, as the candidates are kept in entry order. A cell's
// word holds up to seven candidates itself (most cells have two or three),
// so that a search reads one place; longer lists are kept apart. Any number
// of threads may search at once: a cell's word is published whole, and two
// threads that build the same cell build the same word.
class NearestSearch {
 public:
  // `fine`: cells of 4^3 colours, which make more, but shorter, lists.
  explicit NearestSearch(const Palette& palette, bool fine = false) : NearestSearch(palette, fine ? 2u : 3u) {}
  NearestSearch(const NearestSearch&) = delete;
  NearestSearch& operator=(const NearestSearch&) = delete;
  ~NearestSearch() {
    LongList* list = long_lists_.load(std::memory_order_relaxed);
    while (list != nullptr) delete std::exchange(list, list->next);
  }

  // The search of 8^3 cells (itself when it is one). It finds the same
  // nearest entries; for a few scattered colours (a picture's colour
  // groups) it is the cheaper, as it builds fewer, if longer, lists.
  const NearestSearch& Coarse() const { return shift_ == kCoarseShift ? *this : *around_; }

  struct Found {
    std::uint8_t entry;
    int distance;  // squared
  };

  Found Nearest(std::uint32_t color) const {
    List list;
    Candidates(color, list);
    return Nearest(color, list);
  }

  // Asks for the cell of `color` ahead of a search.
  void Prefetch(std::uint32_t color) const { __builtin_prefetch(&cells_[Cell(color)]); }

  // How `color` is drawn (see Mix).
  ColorMix Draw(std::uint32_t color) const {
    List list;
    Candidates(color, list);
    return Mix(color, Nearest(color, list), list);
  }

 private:
  static constexpr unsigned kCoarseShift = 3;
  static constexpr unsigned kOuterShift = 5;  // the cells the 8^3 ones are drawn from

  // A search of cells 2^shift colours wide.
  NearestSearch(const Palette& palette, unsigned shift)
      : shift_(shift),
        bits_(8 - shift_),
        cells_count_(std::size_t{1} << (3 * bits_)),
        cells_(new std::atomic<std::uint64_t>[cells_count_]) {
    for (std::size_t e = 0; e < 256; ++e) {
      r_[e] = palette[e].red;
      g_[e] = palette[e].green;
      b_[e] = palette[e].blue;
    }
    for (std::size_t cell = 0; cell < cells_count_; ++cell) cells_[cell].store(kNotBuilt, std::memory_order_relaxed);
    if (shift < kOuterShift)
      around_.reset(new NearestSearch(palette, shift < kCoarseShift ? kCoarseShift : kOuterShift));
  }

  static constexpr float kMixPenalty = 0.5f;
  static constexpr int kCloseEnough = 27;  // squared: three steps in each component

  // A cell's word: kNotBuilt; or with bit 0 set, up to seven candidates
  // held in the word itself (their count in bits 1-3, entry k in bits
  // 8k+8 to 8k+15); or else the address of a LongList.
  static constexpr std::uint64_t kNotBuilt = 0;
  static constexpr std::size_t kMostHeld = 7;
  struct LongList {
    LongList* next = nullptr;  // the list built before it, for the destructor
    std::vector<std::uint8_t> entries;
  };

  // The candidates of a cell, in entry order.
  struct List {
    const std::uint8_t* entries = nullptr;
    std::size_t size = 0;
    std::array<std::uint8_t, kMostHeld> held{};  // those a cell's word holds
  };

  // The nearest of the candidates of `color`'s cell.
  Found Nearest(std::uint32_t color, const List& list) const {
    const int r = Red(color), g = Green(color), b = Blue(color);
    Found best{list.entries[0], 1 << 30};
    for (std::size_t i = 0; i < list.size; ++i) {
      const std::uint8_t e = list.entries[i];
      const int dr = r_[e] - r, dg = g_[e] - g, db = b_[e] - b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < best.distance) best = Found{static_cast<std::uint8_t>(e), d};
    }
    return best;
  }

  // How `color` is drawn: its nearest entry, and where that is more than a
  // step or two away, a second entry mixed in by the dither matrix when the
  // mix comes closer to the colour on average. A mix is charged kMixPenalty
  // times its variance, so that two far apart entries are not mixed into
  // grain.
  ColorMix Mix(std::uint32_t color, const Found& nearest, const List& list) const {
    ColorMix mix{nearest.entry, nearest.entry, 0};
    if (nearest.distance <= kCloseEnough) return mix;
    const int r = Red(color), g = Green(color), b = Blue(color);
    const int p = nearest.entry;
    const int er = r - r_[p], eg = g - g_[p], eb = b - b_[p];
    float best = static_cast<float>(nearest.distance);
    for (std::size_t i = 0; i < list.size; ++i) {
      const int q = list.entries[i];
      const int vr = r_[q] - r_[p], vg = g_[q] - g_[p], vb = b_[q] - b_[p];
      const int dot = er * vr + eg * vg + eb * vb;
      if (dot <= 0) continue;
      const int vv = vr * vr + vg * vg + vb * vb;
      const int share = std::clamp((64 * dot + vv / 2) / vv, 1, 32);
      const float t = static_cast<float>(share) / 64.0f;
      const float mr = static_cast<float>(er) - t * static_cast<float>(vr),
                  mg = static_cast<float>(eg) - t * static_cast<float>(vg),
                  mb = static_cast<float>(eb) - t * static_cast<float>(vb);
      const float cost = mr * mr + mg * mg + mb * mb + kMixPenalty * t * (1 - t) * static_cast<float>(vv);
      if (cost < best) {
        best = cost;
        mix.far = static_cast<std::uint8_t>(q);
        mix.share = static_cast<std::uint8_t>(share);
      }
    }
    return mix;
  }

  std::size_t Cell(std::uint32_t color) const {
    const std::size_t mask = (std::size_t{1} << bits_) - 1;
    return ((std::size_t{color >> 16} >> shift_) << (2 * bits_)) | (((color >> (8 + shift_)) & mask) << bits_) |
           ((color >> shift_) & mask);
  }

  void Candidates(std::uint32_t color, List& list) const {
    const std::size_t cell = Cell(color);
    std::uint64_t word = cells_[cell].load(std::memory_order_acquire);
    if (word == kNotBuilt) word = Build(cell);
    if ((word & 1) != 0) {
      list.size = (word >> 1) & 7;
      for (std::size_t i = 0; i < list.size; ++i) list.held[i] = static_cast<std::uint8_t>(word >> (8 * i + 8));
      list.entries = list.held.data();
    } else {
      const auto* found = reinterpret_cast<const LongList*>(static_cast<std::uintptr_t>(word));
      list.size = found->entries.size();
      list.entries = found->entries.data();
    }
  }

  std::uint64_t Build(std::size_t cell) const {
    const std::size_t mask = (std::size_t{1} << bits_) - 1;
    const int lr = static_cast<int>(cell >> (2 * bits_)) << shift_,
              lg = static_cast<int>((cell >> bits_) & mask) << shift_, lb = static_cast<int>(cell & mask) << shift_;
    const int side = (1 << shift_) - 1;
    const int hr = lr + side, hg = lg + side, hb = lb + side;
    std::array<std::uint8_t, 256> found;
    std::size_t n = 0;
    if (around_ != nullptr) {
      // Only the entries of the larger cell around this one can be
      // candidates here: an entry outside that list is farther from every
      // colour of the larger cell than the entry that bounds it is at most,
      // and this cell is inside the larger one. The bound, set by an entry
      // of the list, is the same; so is the list that comes out.
      List around;
      around_->Candidates((std::uint32_t(lr) << 16) | (std::uint32_t(lg) << 8) | std::uint32_t(lb), around);
      std::array<int, 256> least;
      int bound = 1 << 30;
      for (std::size_t i = 0; i < around.size; ++i) {
        const int e = around.entries[i];
        const int r = r_[e], g = g_[e], b = b_[e];
        const int nr = std::max(std::max(lr - r, r - hr), 0), ng = std::max(std::max(lg - g, g - hg), 0),
                  nb = std::max(std::max(lb - b, b - hb), 0);
        const int fr = std::max(r - lr, hr - r), fg = std::max(g - lg, hg - g), fb = std::max(b - lb, hb - b);
        least[i] = nr * nr + ng * ng + nb * nb;
        bound = std::min(bound, fr * fr + fg * fg + fb * fb);
      }
      for (std::size_t i = 0; i < around.size; ++i)
        if (least[i] <= bound) found[n++] = around.entries[i];
    } else {
      std::array<int, 256> least;
      int bound = 1 << 30;
      for (std::size_t e = 0; e < 256; ++e) {  // branch-free, so that it vectorises
        const int r = r_[e], g = g_[e], b = b_[e];
        const int nr = std::max(std::max(lr - r, r - hr), 0), ng = std::max(std::max(lg - g, g - hg), 0),
                  nb = std::max(std::max(lb - b, b - hb), 0);
        const int fr = std::max(r - lr, hr - r), fg = std::max(g - lg, hg - g), fb = std::max(b - lb, hb - b);
        least[e] = nr * nr + ng * ng + nb * nb;
        bound = std::min(bound, fr * fr + fg * fg + fb * fb);
      }
      for (std::size_t e = 0; e < 256; ++e)
        if (least[e] <= bound) found[n++] = static_cast<std::uint8_t>(e);
    }
    std::uint64_t word = kNotBuilt;
    if (n <= kMostHeld) {
      word = 1 | (std::uint64_t{n} << 1);
      for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{found[i]} << (8 * i + 8);
      std::uint64_t expected = kNotBuilt;
      if (cells_[cell].compare_exchange_strong(expected, word, std::memory_order_acq_rel)) return word;
      return expected;  // another thread was first, with the same word
    }
    auto list = std::make_unique<LongList>();
    list->entries.assign(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n));
    word = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(list.get()));
    std::uint64_t expected = kNotBuilt;
    if (!cells_[cell].compare_exchange_strong(expected, word, std::memory_order_acq_rel)) return expected;
    // Kept for the destructor.
    list->next = long_lists_.load(std::memory_order_relaxed);
    while (!long_lists_.compare_exchange_weak(list->next, list.get(), std::memory_order_relaxed)) {
    }
    list.release();
    return word;
  }

  const unsigned shift_;  // a cell is 2^shift_ colours wide
  const unsigned bits_;   // bits of a cell number per component
  const std::size_t cells_count_;
  std::array<int, 256> r_, g_, b_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> cells_;
  mutable std::atomic<LongList*> long_lists_{nullptr};
  std::unique_ptr<NearestSearch> around_;  // of the larger cells this one's are drawn from
};

FinePalette::FinePalette() = default;
FinePalette::FinePalette(const Palette& palette) : colors(palette) {}
FinePalette::~FinePalette() = default;

const NearestSearch& FinePalette::Search() const {
  std::call_once(built_, [this] { search_ = std::make_unique<NearestSearch>(colors, true); });
  return *search_;
}

namespace {

// The memory PixelNumbers keeps, one block a thread.
LargeBuffer<std::uint32_t>& KeptNumbers() {
  thread_local LargeBuffer<std::uint32_t> kept;
  return kept;
}

}  // namespace

void PixelNumbers::Make(std::size_t pixels) {
  if (words_.capacity() < pixels) {
    LargeBuffer<std::uint32_t>& kept = KeptNumbers();
    if (kept.capacity() >= pixels) {
      Release();
      words_.swap(kept);
    }
  }
  words_.resize(pixels);
}

void PixelNumbers::Release() noexcept {
  if (words_.capacity() == 0) return;
  LargeBuffer<std::uint32_t>& kept = KeptNumbers();
  // The larger block is kept; the other is freed with this one.
  if (kept.capacity() < words_.capacity()) kept.swap(words_);
  words_ = LargeBuffer<std::uint32_t>();
}

namespace {

// Open-addressing table from colour to its number in order of first sight.
class ColorNumbers {
 public:
  ColorNumbers() { Resize(12); }

  // Forgets every colour. The table keeps its size, up to a bound, so that
  // the pictures of a recording, which have much the same number of colours,
  // do not grow it again each time.
  void Clear() {
    if (table_.empty() || bits_ > kKeptBits) {  // emptied by a failed Grow, or very large
      Resize(12);
    } else {
      std::fill(table_.begin(), table_.end(), kEmpty);
    }
  }

  // Asks for the place of `color` ahead of Number.
  void Prefetch(std::uint32_t color) const { __builtin_prefetch(&table_[Hash(color)]); }

  // The number of `color`, appending it to `colors` when new.
  std::uint32_t Number(std::uint32_t color, std::vector<std::uint32_t>& colors) {
    std::size_t at = Hash(color);
    for (;;) {  // colour and number in one word: one memory access a probe
      const std::uint64_t word = table_[at];
      if (static_cast<std::uint32_t>(word >> 32) == color) return static_cast<std::uint32_t>(word);
      if (word == kEmpty) break;
      at = (at + 1) & mask_;
    }
    const auto number = static_cast<std::uint32_t>(colors.size());
    colors.push_back(color);
    table_[at] = (std::uint64_t{color} << 32) | number;
    if (4 * colors.size() > 3 * table_.size()) Grow();
    return number;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};  // colour kNoColor
  static constexpr unsigned kKeptBits = 18;  // 2 MB

  std::size_t Hash(std::uint32_t color) const { return (color * 0x9E3779B1u) >> shift_; }

  void Resize(unsigned bits) {
    table_.assign(std::size_t{1} << bits, kEmpty);
    mask_ = (std::size_t{1} << bits) - 1;
    shift_ = 32 - bits;
    bits_ = bits;
  }

  void Grow() {
    std::vector<std::uint64_t> old = std::move(table_);
    Resize(bits_ + 1);
    for (const std::uint64_t word : old) {
      if (word == kEmpty) continue;
      std::size_t at = Hash(static_cast<std::uint32_t>(word >> 32));
      while (table_[at] != kEmpty) at = (at + 1) & mask_;
      table_[at] = word;
    }
  }

  std::vector<std::uint64_t> table_;
  std::size_t mask_ = 0;
  unsigned shift_ = 0;
  unsigned bits_ = 0;
};

inline int Component(std::uint32_t color, int axis) {
  return static_cast<int>((color >> (16 - 8 * axis)) & 0xFF);
}

constexpr std::size_t kMostPoints = 16384;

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
  for (unsigned shift = n > 4 * kMostPoints ? 3 : 2;; ++shift) {
    const unsigned bits = 8 - shift;
    std::vector<std::int32_t> group(std::size_t{1} << (3 * bits), -1);
    points.clear();
    sums.clear();
    for (std::size_t i = 0; i < n && (points.size() <= kMostPoints || shift == 4); ++i) {
      const std::uint32_t c = analysis.colors[i];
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
    points[g].at = ColorOf(m.Mean());
  }
  return points;
}

// Each group's spread about its `at`.
void SetSpreads(std::vector<ColorGroup>& groups) {
  for (ColorGroup& g : groups) {
    const ColorMoments& m = g.moments;
    const double a[3] = {double(Red(g.at)), double(Green(g.at)), double(Blue(g.at))};
    double spread = m.squares;
    for (int k = 0; k < 3; ++k) spread += m.weight * a[k] * a[k] - 2 * a[k] * m.sum[k];
    g.spread = std::max(spread, 0.0);
  }
}

// Median cut that splits, 255 times, the box of the largest spread at the
// plane (along any axis) that removes the most spread. Returns the box means.
std::vector<Rgb> MedianCut(const std::vector<ColorGroup>& points, std::size_t most = 256) {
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
      const double s = boxes[i].end - boxes[i].begin > 1 ? boxes[i].spread : 0;
      if (s > spread) {
        spread = s;
        widest = i;
      }
    }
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
      for (int v = 0; v < 255; ++v) {
        if (bins[256 * a + v].weight <= 0) continue;
        low.Add(bins[256 * a + v]);
        if (low.weight >= box.moments.weight) break;
        ColorMoments high = box.moments;
        high.weight -= low.weight;
        for (int k = 0; k < 3; ++k) high.sum[k] -= low.sum[k];
        high.squares -= low.squares;
        const double removed = box.spread - low.Spread() - high.Spread();
        if (removed > best) {
          best = removed;
          best_axis = a;
          best_level = v;
          best_low = low;
        }
      }
    }
    if (best < 0) {  // all points of the box at one place
      box.spread = 0;
      continue;
    }
    const auto middle = std::partition(order.begin() + static_cast<std::ptrdiff_t>(box.begin),
                                       order.begin() + static_cast<std::ptrdiff_t>(box.end),
                                       [&](std::uint32_t i) { return Component(points[i].at, best_axis) <= best_level; });
    const auto split = static_cast<std::size_t>(middle - order.begin());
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

// Lloyd iterations over the points, weighted by their pixels. Ends with
// every centre that a single colour dominates (half its cluster's pixels or
// more) moved onto that colour, so that large areas of one colour (window
// backgrounds, text) come out exact. `error`: the sum over the pixels of the
// squared distance to the centre of their cluster, as it ends.
Palette Refine(const std::vector<ColorGroup>& points, const std::vector<Rgb>& centres, double& error) {
  constexpr int kRounds = 2;
  Palette palette{};
  std::copy(centres.begin(), centres.end(), palette.begin());
  const std::size_t k = centres.size();
  std::vector<ColorMoments> clusters(k);
  std::vector<std::uint32_t> leader(k), leader_count(k);
  for (int round = 0; round <= kRounds; ++round) {
    NearestSearch search(palette);
    std::fill(clusters.begin(), clusters.end(), ColorMoments{});
    std::fill(leader_count.begin(), leader_count.end(), 0);
    for (const ColorGroup& p : points) {
      const std::uint8_t e = search.Nearest(p.at).entry;
      if (e >= k) continue;  // the black filling past k centres (median cut ran out of boxes to split)
      clusters[e].Add(p.moments);
      if (p.leader_count > leader_count[e]) {
        leader_count[e] = p.leader_count;
        leader[e] = p.leader;
      }
    }
    for (std::size_t e = 0; e < k; ++e) {
      if (clusters[e].weight <= 0) continue;
      if (round < kRounds) {
        palette[e] = clusters[e].Mean();
      } else if (2.0 * leader_count[e] >= clusters[e].weight) {
        palette[e] = Rgb{static_cast<std::uint8_t>(Red(leader[e])), static_cast<std::uint8_t>(Green(leader[e])),
                         static_cast<std::uint8_t>(Blue(leader[e]))};
      }
    }
  }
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

void AnalyseFine(const picture::TrueColorImage& image, FineAnalysis& out) {
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  out = FineAnalysis{};
  out.width = width;
  out.height = height;
  out.slots.Make(std::size_t{width} * height);
  out.repeats.assign(height, false);
  // One table a thread, reused from picture to picture.
  thread_local ColorNumbers numbers;
  numbers.Clear();
  // Pixels per colour, added run by run; kept by the thread too, so that
  // its memory is not sought again for each picture.
  thread_local std::vector<std::uint32_t> runs;
  runs.clear();
  std::uint32_t* slot = out.slots.data();
  // The runs of the row done last, as (colour number, length).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> row_runs, last_runs;
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint8_t* s = image.Row(r);
    // The row done before: screen pictures repeat colours downwards too,
    // often whole rows.
    const std::uint8_t* before = r > 0 ? image.Row(r - 1) : nullptr;
    if (before != nullptr && std::memcmp(s, before, 3 * std::size_t{width}) == 0) {
      std::memcpy(slot, slot - width, sizeof(std::uint32_t) * width);
      out.repeats[r] = true;
      slot += width;
      for (const auto& [n, length] : last_runs) runs[n] += length;
      continue;
    }
    row_runs.clear();
    for (std::uint32_t x = 0; x < width;) {
      // A run: the pixels from x on of x's colour.
      const std::uint32_t color = PixelColor(s);
      std::uint32_t number;
      if (before != nullptr && PixelColor(before + 3 * std::size_t{x}) == color) {
        number = slot[-static_cast<std::ptrdiff_t>(width)];
      } else {
        // A picture of many colours asks for them far apart: the place of
        // a colour a few pixels on is sought while this one's is read.
        if (x + 6 < width) numbers.Prefetch(PixelColor(s + 18));
        number = numbers.Number(color, out.colors);
        if (number == runs.size()) runs.push_back(0);  // a new colour
      }
      std::uint32_t run = 1;
      s += 3;
      while (x + run < width && PixelColor(s) == color) {
        ++run;
        s += 3;
      }
      std::fill_n(slot, run, number);
      slot += run;
      x += run;
      runs[number] += run;
      row_runs.emplace_back(number, run);
    }
    std::swap(row_runs, last_runs);
  }
  out.counts.assign(runs.begin(), runs.end());
  if (out.colors.size() <= 256) return;

  out.groups = Gather(out);
  SetSpreads(out.groups);
}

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

void MapFine(const FineAnalysis& analysis, const FineChoice& choice, FrameBitmap& bitmap) {
  std::vector<ColorMix> worked_out;
  if (choice.mix.empty()) {
    const NearestSearch& search = choice.palette->Search();
    worked_out.resize(analysis.colors.size());
    const std::size_t n = analysis.colors.size();
    constexpr std::size_t kAhead = 8;  // colours far apart: their cells are asked for a few colours ahead
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) search.Prefetch(analysis.colors[i + kAhead]);
      worked_out[i] = search.Draw(analysis.colors[i]);
    }
  }
  WriteColorTable(choice.palette->colors, bitmap);
  const std::uint32_t width = analysis.width;
  const std::size_t stride = bitmap.Stride();
  std::uint8_t* rows = bitmap.Rows();
  const ColorMix* mix = choice.mix.empty() ? worked_out.data() : choice.mix.data();
  const std::uint32_t* slot = analysis.slots.data();
  std::uint32_t repeated = 0;  // rows up to this one that repeat the row before
  for (std::uint32_t r = 0; r < analysis.height; ++r) {
    std::uint8_t* out = rows + stride * r;
    const std::uint8_t* matrix_row = kDitherMatrix[r % 8];
    repeated = analysis.repeats[r] ? repeated + 1 : 0;
    // A row of the colours of the row eight below (the same row of the
    // dither matrix) comes out the same: common where the screen is plain.
    if (r >= 8 && (repeated >= 8 ||
                   std::memcmp(slot, slot - 8 * std::size_t{width}, sizeof(std::uint32_t) * width) == 0)) {
      std::memcpy(out, out - 8 * stride, stride);
      slot += width;
      continue;
    }
    for (std::uint32_t x = 0; x < width; ++x, ++slot) {
      const ColorMix& m = mix[*slot];
      out[x] = matrix_row[x & 7] < m.share ? m.far : m.near;
    }
    std::memset(out + width, 0, stride - width);
  }
}

}  // namespace moyuan::detail
