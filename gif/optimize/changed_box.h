// The bounding box of what changed between two pictures of a screen, found
// row by row. Shared by the optimiser (true-colour screens) and the maker's
// optimised saving (colour indices of frames that cover the screen).
#pragma once

#include <cstdint>

#include "gif/optimize/gif_optimizer.h"

namespace moyuan::detail {

// The pixels of `region` that changed: `same(y, from, to)` says whether
// pixels [from, to) of row y are all unchanged (a fast comparison of the
// run), `unchanged(y, x)` the same of one pixel. Each pixel goes through
// `same` at most once; pixels are compared one by one only where the box
// starts or widens.
template <typename SameRun, typename SamePixel>
ScreenBox ChangedBox(const ScreenBox& region, SameRun same, SamePixel unchanged) {
  ScreenBox box;
  bool found = false;
  const std::uint32_t from = region.left, to = region.right;
  if (from >= to) return box;
  const auto first_change = [&](std::uint32_t y, std::uint32_t x) {
    while (unchanged(y, x)) ++x;
    return x;
  };
  const auto past_last_change = [&](std::uint32_t y, std::uint32_t x) {
    while (unchanged(y, x - 1)) --x;
    return x;
  };
  for (std::uint32_t y = region.top; y < region.bottom; ++y) {
    if (!found) {
      if (same(y, from, to)) continue;
      const std::uint32_t first = first_change(y, from);
      box = ScreenBox{first, y, past_last_change(y, to), y + 1};
      found = true;
      continue;
    }
    // Only a change left or right of the box so far widens it.
    const bool left = box.left > from && !same(y, from, box.left);
    const bool right = box.right < to && !same(y, box.right, to);
    if (!left && !right && same(y, box.left, box.right)) continue;
    box.bottom = y + 1;
    if (left) box.left = first_change(y, from);
    if (right) box.right = past_last_change(y, to);
  }
  return box;
}

}  // namespace moyuan::detail
