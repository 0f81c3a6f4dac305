// The X11 backend's screen source: the recorder's pictures, the screen's
// size, the primary monitor and the pointer from our own X connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/region.h"
#include "app/screen_source.h"
#include "host/x11/screen_grabber.h"
#include "host/x11/x11_key_listener.h"
#include "host/x11/x11_connection.h"
#include "host/x11/x11_randr.h"
#include "moyuan/gif_maker.h"

namespace moyuan::host {

class X11ScreenSource final : public app::ScreenSource {
 public:
  explicit X11ScreenSource(X11Connection& x11) : x11_(x11), grabber_(x11), monitors_(x11) {}

  // A tick asks for the screen's size, the primary monitor, the picture and
  // the pointer. The X server answers each in its turn among its clients,
  // and with a busy client beside us each turn can be long. So at the end
  // of a tick all four are asked for the next one (same area, answers
  // taken within AskedAhead::kNextTick): the server answers between ticks
  // and a tick normally waits for nothing; each frame then shows the screen
  // as it was when the tick before it ended. The first tick of a recording,
  // or one whose area changed, asks and waits as it goes: the monitors with
  // the size, the pointer with the picture, so twice instead of four times.
  // The first tick's area is known when the recording is set up: it is
  // read once then (which makes the shared segment and maps its pages, the
  // slow part of a first capture) and asked for again for that tick.
  bool Open(std::string& reason) override;
  void Close() override;
  app::Size ScreenSize() override;
  app::ScreenRect PrimaryMonitor() override;
  Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  app::Point PointerPosition() override;
  std::uint32_t PointerButtons() override { return x11_.PointerButtons(); }
  bool KnowsPointerButtons() override { return true; }
  // Listening starts at the first question of a recording and stops when
  // it is closed.
  std::vector<app::KeyPress> KeysPressed() override { return keys_.TakeKeys(); }
  bool KnowsKeys() override { return true; }
  // Any window of the server, by its id; the frame a window manager puts
  // around a program's window is the top-level one that is picked.
  std::optional<app::ScreenRect> WindowFrame(app::DesktopWindow window) override;
  bool FollowsWindows() override { return true; }
  void PrepareCapture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void AskForNextTick() override;

 private:
  X11Connection& x11_;
  ScreenGrabber grabber_;
  X11Monitors monitors_;
  X11KeyListener keys_;
  bool open_ = false;
  std::optional<app::ScreenArea> last_area_;  // of this recording's last capture
};

}  // namespace moyuan::host
