// The thin outline that shows the capture rectangle on the screen while it
// is picked and while it is recorded. It lies wholly outside the rectangle,
// so no capture of the rectangle ever holds a pixel of it, and only where
// the screen has room: a side of the rectangle that touches the screen's
// edge has no line.
#pragma once

#include <cstdint>
#include <vector>

#include "app/geometry.h"

namespace moyuan::app {

// Width of the outline's lines, in screen pixels.
inline constexpr std::int32_t kOutlineThickness = 2;

// The bars that draw an outline `thickness` pixels wide around `area`, in
// the order top, bottom, left, right, each cut to the screen (0, 0) to
// `screen` and left out when nothing of it is on the screen. The top and
// bottom bars take the corners. None of them overlaps `area`.
std::vector<ScreenRect> OutlineBars(const ScreenRect& area, Size screen, std::int32_t thickness = kOutlineThickness);

}  // namespace moyuan::app
