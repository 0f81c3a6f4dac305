// The nearest palette entry of a colour, and how a colour is drawn with
// the palette's entries.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "gif/color/color_reduction.h"
#include "gif/color/color_word.h"
#include "gif/color/fine_colors.h"

namespace moyuan::detail {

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

}  // namespace moyuan::detail
