// The bounding box of what changed between two pictures of a screen, found
// row by row. Shared by the optimiser (true-colour screens) and the maker's
// optimised saving (colour indices of frames that cover the screen).
#pragma once

#include <algorithm>
#include <cstdint>

#include "gif/format/screen_box.h"

namespace moyuan::detail {

// The pixels of `region` that changed: `same(y, from, to)` says whether
// pixels [from, to) of row y are all unchanged (a fast comparison of the
// run), `unchanged(y, x)` the same of one pixel. The first and last rows
// that changed are sought from the top and from the bottom; the rows
// between them are only looked at left and right of the box so far, so
// that the inside of a large box is not compared at all. Each pixel goes
// through `same` at most once; pixels are compared one by one only where
// the box starts or widens.
template <typename SameRun, typename SamePixel>
ScreenBox ChangedBox(const ScreenBox& region, SameRun same, SamePixel unchanged) {
  const std::uint32_t from = region.left, to = region.right;
  if (from >= to) return ScreenBox{};
  const auto first_change = [&](std::uint32_t y, std::uint32_t x) {
    while (unchanged(y, x)) ++x;
    return x;
  };
  const auto past_last_change = [&](std::uint32_t y, std::uint32_t x) {
    while (unchanged(y, x - 1)) --x;
    return x;
  };
  std::uint32_t top = region.top;
  while (top < region.bottom && same(top, from, to)) ++top;
  if (top == region.bottom) return ScreenBox{};
  ScreenBox box{first_change(top, from), top, past_last_change(top, to), top + 1};
  std::uint32_t bottom = region.bottom - 1;
  while (bottom > top && same(bottom, from, to)) --bottom;
  if (bottom > top) {
    box.bottom = bottom + 1;
    box.left = std::min(box.left, first_change(bottom, from));
    box.right = std::max(box.right, past_last_change(bottom, to));
  }
  // Only a change left or right of the box so far widens it.
  for (std::uint32_t y = top + 1; y < bottom; ++y) {
    if (box.left > from && !same(y, from, box.left)) box.left = first_change(y, from);
    if (box.right < to && !same(y, box.right, to)) box.right = past_last_change(y, to);
  }
  return box;
}

}  // namespace moyuan::detail
