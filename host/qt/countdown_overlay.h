// The countdown before a recording's first frame: large white digits on a
// dark square in the middle of the rectangle to be recorded (on Wayland
// wherever the compositor puts it), in a window that takes no input and
// never the focus. Hide() takes it off the screen
// for good before it returns, as far as the display server is concerned:
// the next capture cannot show it.
#pragma once

#include <cstdint>
#include <memory>

#include "app/geometry.h"

class QLabel;

namespace moyuan::host {

class CountdownOverlay {
 public:
  CountdownOverlay();
  ~CountdownOverlay();
  CountdownOverlay(const CountdownOverlay&) = delete;
  CountdownOverlay& operator=(const CountdownOverlay&) = delete;

  // `seconds` over the middle of `area` (screen pixels).
  void Show(const app::ScreenRect& area, std::int32_t seconds);
  void Hide();
  bool Shown() const;

 private:
  std::unique_ptr<QLabel> label_;
};

}  // namespace moyuan::host
