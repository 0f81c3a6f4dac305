#include "gif/color/fine_colors.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gif/color/color_word.h"
#include "gif/color/median_cut.h"
#include "gif/color/nearest_search.h"

namespace moyuan::detail {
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

}  // namespace

void AnalyzeFine(const picture::TrueColorImage& image, FineAnalysis& out) {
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
