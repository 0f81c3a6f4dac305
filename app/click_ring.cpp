/*
 * Builds the picture of the ring shown while a mouse button is held; its radius and colour depend
 * on the button. Each ring is painted on a square sized for the largest radius, so all rings share
 * one centre and hotspot.
 */
#include "app/click_ring.h"

#include "app/screen_source.h"

namespace moyuan::app {
std::int32_t ClickRingRadius(std::uint32_t button) {
  // The outer radii are left 14, right 11 and middle 8. With width 3 the rings cover 11 to 14, 8
  // to 11 and 5 to 8 pixels from the centre.
  if (button == kRightButton) return kClickRingRadius - kClickRingWidth;
  if (button == kMiddleButton) return kClickRingRadius - 2 * kClickRingWidth;
  return kClickRingRadius;
}

RingColor ClickRingColor(std::uint32_t button) {
  // Strong colours that few screens are made of: red for the left button,
  // blue for the right, green for the middle.
  if (button == kRightButton) return {0x1E, 0x64, 0xFF};
  if (button == kMiddleButton) return {0x14, 0xC8, 0x3C};
  return {0xFF, 0x28, 0x28};
}

CanvasPicture ClickRing(std::uint32_t button) {
  const RingColor color = ClickRingColor(button);
  const std::int32_t outer = ClickRingRadius(button);
  const std::int32_t inner = outer - kClickRingWidth;
  const std::int32_t side = 2 * kClickRingRadius + 1;
  CanvasPicture ring;
  ring.width = side;
  ring.height = side;
  ring.hotspot_x = kClickRingRadius;
  ring.hotspot_y = kClickRingRadius;
  ring.bgr.resize(static_cast<std::size_t>(side) * side * 3);
  ring.transparent.assign(static_cast<std::size_t>(side) * side, 1);
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) {
      const std::int32_t dx = x - kClickRingRadius;
      const std::int32_t dy = y - kClickRingRadius;
      // Squared distances avoid square roots: the left ring keeps pixels whose squared distance
      // lies from 121 to 196. All other pixels stay transparent, and colours are stored blue first
      // to match bgr.
      const std::int32_t squared = dx * dx + dy * dy;
      if (squared > outer * outer || squared < inner * inner) continue;
      const std::size_t at = static_cast<std::size_t>(y) * side + x;
      ring.transparent[at] = 0;
      ring.bgr[at * 3] = color.b;
      ring.bgr[at * 3 + 1] = color.g;
      ring.bgr[at * 3 + 2] = color.r;
    }
  }
  return ring;
}

}  // namespace moyuan::app
