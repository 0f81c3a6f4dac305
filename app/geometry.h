// Points, sizes and rectangles in screen pixels, shared by the platform
// (windows) and the screen source (pictures, the pointer).
#pragma once

#include <cstdint>

namespace moyuan::app {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Outer rectangle of a window in screen pixels.
struct WindowRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A rectangle of the screen in screen pixels.
struct ScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  bool operator==(const ScreenRect&) const = default;
};

}  // namespace moyuan::app
