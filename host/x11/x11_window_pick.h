// Picking a window with the mouse (录制窗口): the pointer becomes a crosshair
// over the whole screen, held by our own X connection with the keyboard;
// a click picks the top-level window under it (the frame a window manager
// put around a program's window, where there is one). Escape, or a click
// on the bare desktop, picks none. Nothing reaches the window clicked.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <optional>

#include "host/x11/x11_connection.h"

namespace moyuan::host {

class X11WindowPick {
 public:
  using Done = std::function<void(std::optional<xcb_window_t> window)>;

  explicit X11WindowPick(X11Connection& connection) : connection_(connection) {}
  ~X11WindowPick();
  X11WindowPick(const X11WindowPick&) = delete;
  X11WindowPick& operator=(const X11WindowPick&) = delete;

  // Takes the pointer and the keyboard; `done` is called once, with the
  // window or none. False (and `done` never called) when another program
  // holds the pointer or the keyboard, or a pick is under way already.
  bool Begin(Done done);
  bool Active() const { return active_; }

  // An event read on the connection: true when it belonged to the pick
  // (and is to go nowhere else).
  bool HandleEvent(const xcb_generic_event_t& event);

 private:
  void Finish(std::optional<xcb_window_t> window);
  void Release();

  X11Connection& connection_;
  Done done_;
  bool active_ = false;
  xcb_cursor_t cursor_ = XCB_NONE;
  xcb_keycode_t escape_ = 0;
  // The window under the button pressed; the pick ends at its release, so
  // that the release too stays ours.
  std::optional<xcb_window_t> pressed_;
  bool button_down_ = false;
};

}  // namespace moyuan::host
