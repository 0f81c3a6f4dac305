// Where the recorder's screen pictures and the pointer's position come
// from: the one seam between the recorder and a capture backend. host/x11
// implements it with our own X connection, host/wayland with the
// screen-cast portal and PipeWire, the tests with a fake screen.
//
// Every call is made on the event thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/geometry.h"
#include "moyuan/gif_maker.h"

namespace moyuan::app {

// The mouse buttons PointerButtons reports, as flags.
constexpr std::uint32_t kLeftButton = 1u << 0;
constexpr std::uint32_t kMiddleButton = 1u << 1;
constexpr std::uint32_t kRightButton = 1u << 2;

// The modifier keys a KeyPress was made with, as flags.
constexpr std::uint32_t kCtrlKey = 1u << 0;
constexpr std::uint32_t kShiftKey = 1u << 1;
constexpr std::uint32_t kAltKey = 1u << 2;
constexpr std::uint32_t kSuperKey = 1u << 3;

// One key pressed on the keyboard: the modifiers held with it and the
// key's name ("t", "T", "Return", "F5"). Modifier keys pressed alone are
// not reported.
struct KeyPress {
  std::uint32_t modifiers = 0;
  std::string key;
  bool operator==(const KeyPress&) const = default;
};

// A top-level window of the desktop, as the window system names it (an X
// window id).
using DesktopWindow = std::uint64_t;

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;

  // Screen capture for one recording: opened by every start before anything
  // else and closed when the recording stops. Open may be called again
  // while open (a restart) and then does nothing. Where capturing needs the
  // desktop's consent (the screen-cast portal of a Wayland desktop) opening
  // can fail: false, with the reason for the user in `reason` (empty when
  // the opening was given up because the recording was stopped meanwhile).
  virtual bool Open(std::string& reason) {
    reason.clear();
    return true;
  }
  virtual void Close() {}

  // The size of the screen that is captured.
  virtual Size ScreenSize() = 0;
  // The monitor a recording of "the whole screen" covers, in the screen's
  // pixels: the whole screen where the source knows no monitors.
  virtual ScreenRect PrimaryMonitor() {
    const Size size = ScreenSize();
    return {0, 0, size.width, size.height};
  }
  // 24-bit BMP file bytes of the screen area at (x, y) of width x height;
  // the caller passes an area that lies wholly inside ScreenSize(). Empty
  // when there is nothing to copy from.
  virtual Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
  virtual Point PointerPosition() = 0;
  // False where the captured pictures already show the desktop's own
  // pointer (or where its position cannot be known): no pointer picture is
  // drawn.
  virtual bool FramesNeedPointerPicture() { return true; }
  // The mouse buttons (kLeftButton, ...) held down when PointerPosition was
  // last asked; 0 where the source cannot know (KnowsPointerButtons).
  virtual std::uint32_t PointerButtons() { return 0; }
  virtual bool KnowsPointerButtons() { return false; }

  // The keys pressed since the last question, oldest first; none where the
  // source cannot know (KnowsKeys). A source starts listening at the first
  // question and stops when closed: keys are only asked for while they are
  // drawn into the frames, and are kept nowhere.
  virtual std::vector<KeyPress> KeysPressed() { return {}; }
  virtual bool KnowsKeys() { return false; }

  // Where the top-level window `window` is now: its outer rectangle (frame
  // and border included) in screen pixels; none once the window is gone,
  // and always where the source cannot follow windows (FollowsWindows).
  virtual std::optional<ScreenRect> WindowFrame(DesktopWindow window) {
    (void)window;
    return std::nullopt;
  }
  virtual bool FollowsWindows() { return false; }

  // Said once a recording is set up, before its first tick: the area that
  // tick will capture. A source may ask for that picture now, so that the
  // first tick waits no longer than the later ones.
  virtual void PrepareCapture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    (void)x, (void)y, (void)width, (void)height;
  }
  // Called after each capture tick while open: a source whose server
  // answers in turn among its other clients asks now for what the next
  // tick will want, so that the tick finds the answers waiting.
  virtual void AskForNextTick() {}
  // Waits (a little, at most) until the next capture shows the screen as
  // the desktop drew it after `since`: for a source that gets its pictures
  // some time after they were drawn. Where a capture always reads the
  // screen as it is now, returns at once.
  virtual void WaitForPictureAfter(std::chrono::steady_clock::time_point since) { (void)since; }
};

}  // namespace moyuan::app
