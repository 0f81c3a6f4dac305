// A rectangle of the logical screen, as the library's frames, images and
// changed areas are placed on it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace moyuan::detail {

// Right and bottom are exclusive; a box with no width or no height is empty.
struct ScreenBox {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;

  bool Empty() const { return right <= left || bottom <= top; }
  std::uint32_t Width() const { return right - left; }
  std::uint32_t Height() const { return bottom - top; }
  // Grows to cover `o` as well (an empty box adds nothing).
  void Add(const ScreenBox& o) {
    if (o.Empty()) return;
    if (Empty()) {
      *this = o;
      return;
    }
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
  }
  void AddPoint(std::uint32_t x, std::uint32_t y) { Add(ScreenBox{x, y, x + 1, y + 1}); }
};

}  // namespace moyuan::detail
