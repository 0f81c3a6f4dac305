// The fine colour reduction: a picture with at most 256 distinct colours
// keeps them exactly; a picture with more gets a palette chosen at full 8-bit
// precision (variance-splitting median cut refined by k-means) and ordered
// dithering between two palette colours. Consecutive frames keep the palette
// of the frame before while it still serves the new picture well, so a
// recording does not flicker between palettes and an unchanged pixel keeps
// its index.
//
// The work is done in three steps so that pictures can be handled on several
// threads while only the cheap middle step runs in frame order:
//   AnalyzeFine   (any thread)  the distinct colours         fine_colors.cpp
//   ChooseFine    (in order)    keep, extend or replace the   palette_policy.cpp
//                               previous palette
//   MapFine       (any thread)  the index of every pixel      fine_colors.cpp
// with the nearest-entry search in nearest_search.h and the palette of a
// picture's own (median cut, then k-means) in median_cut.h.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "gif/color/color_reduction.h"
#include "gif/format/frame_bitmap.h"
#include "gif/picture/picture.h"
#include "gif/util/large_buffer.h"

namespace moyuan::detail {

class NearestSearch;

// A palette of the fine reduction, shared by the frames that use it. Its
// nearest-entry search (with what it has found so far) is shared too, by
// the frames that reuse the palette, on any threads.
struct FinePalette {
  FinePalette();
  explicit FinePalette(const Palette& colors);
  ~FinePalette();
  FinePalette(const FinePalette&) = delete;
  FinePalette& operator=(const FinePalette&) = delete;

  // Built by the first caller while the others wait. Throws std::bad_alloc
  // when there is no memory for it; nothing is kept then, and the next
  // caller tries again.
  const NearestSearch& Search() const;

  Palette colors{};
  // The mean squared error per pixel (see kKeepRatio) that the palette gave
  // the picture it was made for; 0 for palettes of exact colours.
  double baseline = 0;

 private:
  mutable std::mutex building_;
  mutable std::unique_ptr<NearestSearch> search_;  // set under building_
  mutable std::atomic<const NearestSearch*> built_{nullptr};  // search_ once it is whole
};
using FinePalettePtr = std::shared_ptr<const FinePalette>;

// How the pixels of one colour are drawn: entry `far` where the dither matrix
// value at the pixel is below `share` (0..32 of 64), entry `near` elsewhere.
struct ColorMix {
  std::uint8_t near = 0;
  std::uint8_t far = 0;
  std::uint8_t share = 0;
};

// Weighted sums over a set of colours.
struct ColorMoments {
  double weight = 0;
  double sum[3] = {0, 0, 0};
  double squares = 0;  // sum of weight * |colour|^2

  void Add(std::uint32_t color, double w) {
    const double c[3] = {double(color >> 16), double((color >> 8) & 0xFF), double(color & 0xFF)};
    weight += w;
    for (int a = 0; a < 3; ++a) sum[a] += w * c[a];
    squares += w * (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  }
  void Add(const ColorMoments& m) {
    weight += m.weight;
    for (int a = 0; a < 3; ++a) sum[a] += m.sum[a];
    squares += m.squares;
  }
  // Sum of weight * squared distance to the mean.
  double Spread() const {
    if (weight <= 0) return 0;
    return squares - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / weight;
  }
  Rgb Mean() const {
    const auto level = [&](int a) { return static_cast<std::uint8_t>(std::clamp(sum[a] / weight + 0.5, 0.0, 255.0)); };
    return Rgb{level(0), level(1), level(2)};
  }
};

// What a palette is made from and judged by: the distinct colours, or for
// pictures of very many colours, groups of close colours (all that agree
// in their upper bits), each with its exact moments.
struct ColorGroup {
  ColorMoments moments;
  std::uint32_t at = 0;  // the mean colour, 0xRRGGBB
  std::uint32_t leader = 0;  // the most frequent colour
  std::uint32_t leader_count = 0;
  double spread = 0;  // sum over its pixels of the squared distance to `at`
};

// The colour number of every pixel of a picture. Picture after picture
// needs as many, and fresh memory costs a page fault for every 4 KB on first
// touch, more than the work of filling it: so each thread keeps the memory
// of the last numbers it let go for the next picture it analyses. Memory of
// 2 MB or more is mapped for huge pages (LargeBuffer).
class PixelNumbers {
 public:
  PixelNumbers() = default;
  PixelNumbers(PixelNumbers&& other) noexcept { words_.swap(other.words_); }
  PixelNumbers& operator=(PixelNumbers&& other) noexcept {
    if (this != &other) {
      Release();
      words_.swap(other.words_);
    }
    return *this;
  }
  ~PixelNumbers() { Release(); }

  // Room for `pixels` numbers, unset. Throws std::bad_alloc.
  void Make(std::size_t pixels);
  std::uint32_t* data() { return words_.data(); }
  const std::uint32_t* data() const { return words_.data(); }

 private:
  void Release() noexcept;
  LargeBuffer<std::uint32_t> words_;
};

// What AnalyzeFine learns of one picture.
struct FineAnalysis {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelNumbers slots;  // per pixel, bottom row first: index into `colors`
  std::vector<bool> repeats;  // per row: whether its colours are those of the row before
  std::vector<std::uint32_t> colors;  // the distinct colours, 0xRRGGBB
  std::vector<std::uint32_t> counts;  // pixels of each colour
  std::vector<ColorGroup> groups;  // only for pictures with more than 256 colours
};

// The palette chosen for a frame and how each of its colours is drawn.
struct FineChoice {
  FinePalettePtr palette;
  std::vector<ColorMix> mix;  // per colour of the analysis; empty: MapFine works it out
};

// The previous palette is kept for a picture of more than 256 colours while
// the mean squared error it gives is at most kKeepRatio times the error it
// gave the picture it was made for (its baseline) plus kKeepSlack; else the
// picture gets a palette of its own. The error of a pixel is the sum of
// the squared red, green and blue differences between it and the palette
// entry nearest its colour group (without dithering); for a picture of up to
// 16384 colours every colour is a group of its own.
inline constexpr double kKeepRatio = 1.5;
inline constexpr double kKeepSlack = 0.1;

// Counts the picture's distinct colours and, where there are more than 256,
// gathers them in groups. Throws std::bad_alloc.
void AnalyzeFine(const picture::TrueColorImage& image, FineAnalysis& out);

// Chooses the palette of the analysed picture following the frame whose
// palette was `previous` (null: none, or not a fine frame):
//  - at most 256 colours: the previous palette with the entries this picture
//    does not use given to its new colours (so every colour is exact and a
//    colour already there keeps its index); the very palette when nothing is
//    new. Without a previous palette, the colours by count.
//  - more: the previous palette while it serves within the bound above;
//    else, where the colours it serves poorly are few (an eighth of the
//    picture at most), the previous palette with its least used entries
//    given to them, if that serves within the bound; else a palette of the
//    picture's own (median cut, then k-means), its entries that equal a
//    previous entry moved to that entry's index.
// Throws std::bad_alloc.
void ChooseFine(const FineAnalysis& analysis, const FinePalettePtr& previous, FineChoice& choice);

// Works out how each colour is drawn where the choice left that open, then
// writes the colour table and the rows of `bitmap` (the analysed picture's
// size). Throws std::bad_alloc. The dither matrix is anchored like the cube's, at the bottom-left
// pixel, so a pixel's index depends only on its colour, its place and the
// palette.
void MapFine(const FineAnalysis& analysis, const FineChoice& choice, FrameBitmap& bitmap);

}  // namespace moyuan::detail
