// The ring a frame shows at the pointer while a mouse button is held
// ("显示鼠标点击"): one colour a button, so a left click and a right click
// tell apart. Drawn into the frames only, like the pointer picture.
#pragma once

#include <cstdint>

#include "app/canvas.h"

namespace moyuan::app {

// The largest ring's outer radius, and every ring's width, in pixels.
constexpr std::int32_t kClickRingRadius = 14;
constexpr std::int32_t kClickRingWidth = 3;

// The outer radius of the ring of `button`: each button's ring lies just
// inside the one before it (left, right, middle), so that the rings of
// buttons held together nest and all show.
std::int32_t ClickRingRadius(std::uint32_t button);

// The colour of the ring of `button` (kLeftButton, kMiddleButton or
// kRightButton from app/screen_source.h), red, green and blue.
struct RingColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const RingColor&) const = default;
};
RingColor ClickRingColor(std::uint32_t button);

// The ring of `button` as a picture whose hotspot is its centre: drawn
// with the pointer's arithmetic it lands centred on the pointer's pixel.
// Pixels nearer the centre than its radius less kClickRingWidth, or
// farther than its radius, are transparent.
CanvasPicture ClickRing(std::uint32_t button);

}  // namespace moyuan::app
