// Where the recorder's screen pictures and pointer position come from: our
// own X connection on an X11 desktop, the screen-cast portal and PipeWire on
// a Wayland desktop. Both platforms (the window, --record) take one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/platform.h"
#include "app/region.h"
#include "host/screen_grabber.h"
#include "host/x11_connection.h"
#include "host/x11_randr.h"
#include "moyuan/gif_maker.h"

namespace moyuan::host {

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;

  // Before the first capture of a recording, and after its last one. Open
  // may be called again while open (a restart) and then does nothing.
  virtual bool Open(std::string& reason) {
    reason.clear();
    return true;
  }
  virtual void Close() {}

  virtual app::Size ScreenSize() = 0;
  // The monitor a recording of "the whole screen" covers, in the screen's
  // pixels: the whole screen where the source knows no monitors.
  virtual app::ScreenRect PrimaryMonitor() {
    const app::Size size = ScreenSize();
    return {0, 0, size.width, size.height};
  }
  // 24-bit BMP bytes of the area, which lies inside ScreenSize(); empty when
  // there is nothing to copy from.
  virtual Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
  virtual app::Point PointerPosition() = 0;
  // Waits (a little, at most) until the next capture shows the screen as
  // the desktop drew it after `since`: for a source that gets its pictures
  // some time after they were drawn. Where a capture always reads the
  // screen as it is now, returns at once.
  virtual void WaitForPictureAfter(std::chrono::steady_clock::time_point since) { (void)since; }
  // False where the pictures show the desktop's own pointer already.
  virtual bool FramesNeedPointerPicture() { return true; }
  // Called after each capture tick while open: a source whose server
  // answers in turn among its other clients asks now for what the next
  // tick will want, so that the tick finds the answers waiting.
  virtual void AskForNextTick() {}
  // Before a recording's first tick, the area it will capture: asked for
  // as AskForNextTick asks, so that the first tick waits like the others.
  virtual void PrepareCapture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    (void)x, (void)y, (void)width, (void)height;
  }
};

class X11ScreenSource final : public ScreenSource {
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
  bool Open(std::string& reason) override {
    reason.clear();
    open_ = true;
    return true;
  }
  void Close() override {
    open_ = false;
    lastArea_.reset();
    grabber_.DropAhead();
  }
  app::Size ScreenSize() override {
    if (!monitors_.Asked()) monitors_.AskAhead();
    return x11_.ScreenSize();
  }
  app::ScreenRect PrimaryMonitor() override { return monitors_.Primary(); }
  Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override {
    // A picture asked at the end of the last tick goes with the pointer
    // asked then; one read now with the pointer now.
    if (!grabber_.HasAhead(x, y, width, height)) x11_.AskPointerAhead();
    lastArea_ = {x, y, width, height};
    return grabber_.Capture(x, y, width, height);
  }
  app::Point PointerPosition() override { return x11_.PointerPosition(); }
  void PrepareCapture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override {
    if (!open_) return;
    lastArea_ = {x, y, width, height};
    grabber_.Capture(x, y, width, height);
    AskForNextTick();
  }
  void AskForNextTick() override {
    if (!open_ || !lastArea_) return;
    x11_.AskSizeAhead(AskedAhead::kNextTick);
    monitors_.AskAhead(AskedAhead::kNextTick);
    x11_.AskPointerAhead(AskedAhead::kNextTick);
    grabber_.AskAhead(lastArea_->x, lastArea_->y, lastArea_->width, lastArea_->height, AskedAhead::kNextTick);
  }

 private:
  X11Connection& x11_;
  ScreenGrabber grabber_;
  X11Monitors monitors_;
  bool open_ = false;
  std::optional<app::ScreenArea> lastArea_;  // of this recording's last capture
};

}  // namespace moyuan::host
