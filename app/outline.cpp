#include "app/outline.h"

#include <algorithm>

namespace moyuan::app {
namespace {

// [left, right) x [top, bottom) cut to the screen; none when empty. 64-bit,
// so that no rectangle near the ends of the 32-bit range can overflow.
void AddCut(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, Size screen,
            std::vector<ScreenRect>& bars) {
  left = std::max<std::int64_t>(left, 0);
  top = std::max<std::int64_t>(top, 0);
  right = std::min<std::int64_t>(right, screen.width);
  bottom = std::min<std::int64_t>(bottom, screen.height);
  if (right <= left || bottom <= top) return;
  bars.push_back({static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                  static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)});
}

}  // namespace

std::vector<ScreenRect> OutlineBars(const ScreenRect& area, Size screen, std::int32_t thickness) {
  std::vector<ScreenRect> bars;
  if (area.width <= 0 || area.height <= 0 || thickness <= 0) return bars;
  const std::int64_t left = area.left;
  const std::int64_t top = area.top;
  const std::int64_t right = left + area.width;
  const std::int64_t bottom = top + area.height;
  AddCut(left - thickness, top - thickness, right + thickness, top, screen, bars);
  AddCut(left - thickness, bottom, right + thickness, bottom + thickness, screen, bars);
  AddCut(left - thickness, top, left, bottom, screen, bars);
  AddCut(right, top, right + thickness, bottom, screen, bars);
  return bars;
}

}  // namespace moyuan::app
