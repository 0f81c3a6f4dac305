/*
 * Reads the capture rectangle from the four edge boxes and relates it to the screen, whose origin
 * is (0, 0). ClipToScreen intersects the rectangle with the screen, and FitToScreen compares that
 * intersection with the rectangle to tell empty, off screen, clipped or wholly inside.
 */
#include "app/region.h"

#include <algorithm>

#include "app/text_to_int.h"

namespace moyuan::app {

CaptureRect ReadCaptureRect(Platform& platform) {
  CaptureRect rect;
  rect.left = TextToInt(platform.BoxText(EditBox::kLeftEdge));
  rect.top = TextToInt(platform.BoxText(EditBox::kTopEdge));
  rect.right = TextToInt(platform.BoxText(EditBox::kRightEdge));
  rect.bottom = TextToInt(platform.BoxText(EditBox::kBottomEdge));
  return rect;
}

bool HasRegion(Platform& platform) {
  for (const EditBox box : {EditBox::kLeftEdge, EditBox::kTopEdge, EditBox::kRightEdge, EditBox::kBottomEdge}) {
    // A box with any text counts as filled even when TextToInt would not read a number from it.
    if (platform.BoxText(box).empty()) return false;
  }
  return true;
}

std::optional<ScreenArea> ClipToScreen(const CaptureRect& rect, Size screen) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return std::nullopt;
  // 64-bit so that no combination of edges can overflow.
  const std::int64_t x = std::max<std::int64_t>(rect.left, 0);
  const std::int64_t y = std::max<std::int64_t>(rect.top, 0);
  // On a 1920-wide screen, left -100 and right 500 give x 0 and width 500; left 1900 and right
  // 2100 give x 1900 and width 20.
  const std::int64_t width = std::min<std::int64_t>(screen.width, rect.right) - x;
  const std::int64_t height = std::min<std::int64_t>(screen.height, rect.bottom) - y;
  // Catches a rectangle wholly left of or above the screen (for example right -10 gives width -10)
  // or wholly beyond its right or bottom edge.
  if (width <= 0 || height <= 0) return std::nullopt;
  return ScreenArea{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                    static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

RegionFit FitToScreen(const CaptureRect& rect, Size screen) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return RegionFit::kEmpty;
  const std::optional<ScreenArea> area = ClipToScreen(rect, screen);
  if (!area) return RegionFit::kOffScreen;
  // Inside only when clipping moved none of the four edges; the 64-bit sums match the ones
  // ClipToScreen used.
  const bool whole = area->x == rect.left && area->y == rect.top &&
                     std::int64_t{area->x} + area->width == rect.right &&
                     std::int64_t{area->y} + area->height == rect.bottom;
  return whole ? RegionFit::kInside : RegionFit::kClipped;
}

}  // namespace moyuan::app
