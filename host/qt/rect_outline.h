// The outline that shows the capture rectangle on the screen: four thin
// windows just outside it (app/outline.h), above every other window, that
// take no input and no focus. On X11 they are override-redirect windows,
// placed exactly where asked and never framed by the window manager. They lie
// outside the rectangle, so no capture of it holds a pixel of them.
//
// A Wayland desktop lets no ordinary window choose its place, so there the
// outline shows nothing.
#pragma once

#include <array>
#include <memory>

#include <QWidget>

#include "app/geometry.h"

namespace moyuan::host {

class RectOutline {
 public:
  RectOutline();
  ~RectOutline();
  RectOutline(const RectOutline&) = delete;
  RectOutline& operator=(const RectOutline&) = delete;

  // Shows the outline around `area` (screen pixels) on a screen of
  // `screen` pixels, or moves it there.
  void Show(const app::ScreenRect& area, app::Size screen);
  void Hide();
  // One of the outline's windows.
  bool Holds(const QWidget* window) const;

 private:
  std::array<std::unique_ptr<QWidget>, 4> bars_;
};

}  // namespace moyuan::host
