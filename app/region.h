// The capture rectangle held in the four edge boxes of MainWindow, and the
// part of the primary screen a capture of it covers.
#pragma once

#include <cstdint>
#include <optional>

#include "app/platform.h"

namespace moyuan::app {

// Screen pixels; right and bottom are exclusive.
struct CaptureRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// An area of the screen: top-left corner and a size of at least 1 x 1.
struct ScreenArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const ScreenArea&) const = default;
};

// Reads left_edge_box (left), top_edge_box (top), right_edge_box (right), bottom_edge_box (bottom), in that order.
CaptureRect ReadCaptureRect(Platform& platform);

// True when none of the four edge boxes is empty (a text of length 0). The
// boxes are read in the order left_edge_box, top_edge_box, right_edge_box, bottom_edge_box, stopping at
// the first empty one. A box holding only a space counts as filled.
bool HasRegion(Platform& platform);

// The part of the screen a capture of `rect` covers: it starts at
// (max(left, 0), max(top, 0)) and reaches min(screen width, right) and
// min(screen height, bottom). None when the rectangle is empty (right <= left
// or bottom <= top) or lies wholly outside the screen.
std::optional<ScreenArea> ClipToScreen(const CaptureRect& rect, Size screen);

// How a rectangle lies on the screen when a recording starts.
enum class RegionFit {
  kInside,     // wholly on the screen
  kClipped,    // partly: what lies on the screen is ClipToScreen's area
  kEmpty,      // right <= left or bottom <= top
  kOffScreen,  // not a pixel of it on the screen
};
RegionFit FitToScreen(const CaptureRect& rect, Size screen);

}  // namespace moyuan::app
