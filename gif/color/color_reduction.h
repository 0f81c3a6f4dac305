// Reducing a true-colour picture to 256 colours: either the fixed cube of
// 216 colours with 8 x 8 ordered dithering, or a popularity palette made of
// the picture's most frequent colours at 4 bits per component.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gif/format/frame_bitmap.h"
#include "gif/picture/picture.h"

namespace moyuan::detail {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Palette = std::array<Rgb, 256>;

// Entry 36 * iR + 6 * iG + iB has components 64 + 32 * i (i = 0..5);
// entries 216..255 are black and never chosen.
const Palette& CubePalette();

// Bayer's 8 x 8 ordered-dither matrix, [bottom row number % 8][x % 8].
extern const std::uint8_t kDitherMatrix[8][8];

// Cube index for the pixel at column x, bottom row number r.
std::uint8_t DitherToCube(std::uint32_t x, std::uint32_t r, std::uint8_t red, std::uint8_t green,
                          std::uint8_t blue);

// 12-bit colour key: blue nibble highest, red nibble lowest.
constexpr std::uint16_t ColorKey(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint16_t>(((blue >> 4) << 8) | (green & 0xF0) | (red >> 4));
}
// The colour a key stands for (components 0, 16, ..., 240).
constexpr Rgb KeyColor(std::uint16_t key) {
  return Rgb{static_cast<std::uint8_t>((key & 0x0F) << 4), static_cast<std::uint8_t>(key & 0xF0),
             static_cast<std::uint8_t>(((key >> 8) & 0x0F) << 4)};
}

inline constexpr std::size_t kKeyCount = 4096;
using KeyCounts = std::array<std::uint32_t, kKeyCount>;

// Puts the list of (count, key) entries into the order of the exchange
// procedure: for i = 0..n-2, for j = i+1..n-1, if count[j] > count[i] swap
// entries i and j. Counts end non-increasing; equal counts end in exactly
// the order that procedure leaves them. The order is computed directly
// (see the .cpp) in O(n log n) plus, per class of equal counts, the cost of
// queue insertions; the procedure itself would make up to n^2 / 2
// exchanges. n is at most kKeyCount.
void OrderByPopularity(std::uint32_t* counts, std::uint16_t* keys, std::size_t n);

// Palette and key-to-index table of a popularity reduction.
struct PopularityTable {
  Palette palette{};  // entry p = colour of the p-th most popular key; black past n
  std::array<std::uint8_t, kKeyCount> index_of_key{};
  std::size_t entries = 0;  // n: number of keys that occur
};

// Builds the table from the count of each key. Keys ranked 256 and beyond
// take the nearest palette colour (squared distance, lowest entry on ties).
void MakePopularityTable(const KeyCounts& counts, PopularityTable& table);

// Adds every pixel's key to `counts` (which the caller zeroes).
void CountKeys(const picture::TrueColorImage& image, KeyCounts& counts);

// Writes `palette` as the bitmap's colour table (blue, green, red, 0).
void WriteColorTable(const Palette& palette, FrameBitmap& bitmap);

// Fills the colour table and rows of `bitmap` (same size as `image`,
// 8 bits per pixel) from `image`: cube with dithering when `dither`,
// popularity palette otherwise. Row padding is zeroed.
void ReduceColors(const picture::TrueColorImage& image, bool dither, FrameBitmap& bitmap);

}  // namespace moyuan::detail
