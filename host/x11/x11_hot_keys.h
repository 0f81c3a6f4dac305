// System-wide hot keys: a passive key grab on the root window, made without
// modifiers and again with NumLock (Mod2), CapsLock (Lock) and both, so the
// keys work whatever the lock keys' state. The grabbed presses do not reach
// the program that has the focus.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <xcb/xcb.h>

#include "app/platform.h"
#include "host/x11/x11_connection.h"

namespace moyuan::host {

class X11HotKeys {
 public:
  using PressHandler = std::function<void(std::int32_t id)>;

  // Presses of registered keys go to `on_press` with the key's identifier.
  X11HotKeys(X11Connection& connection, PressHandler on_press);
  ~X11HotKeys();
  X11HotKeys(const X11HotKeys&) = delete;
  X11HotKeys& operator=(const X11HotKeys&) = delete;

  // A distinct identifier, never 0; 0 when the key cannot be grabbed (another
  // client holds it, the keyboard has no such key, the key is already
  // registered, or the server is gone).
  std::int32_t Register(app::HotKey key);

  // An event read on the connection; key presses of registered keys are
  // handed on, everything else is ignored.
  void HandleEvent(const xcb_generic_event_t& event);

 private:
  struct Grab {
    xcb_keycode_t keycode;
    std::vector<std::uint16_t> modifiers;  // the variants actually grabbed
    std::int32_t id;
  };

  xcb_keycode_t KeycodeOf(app::HotKey key);

  X11Connection& connection_;
  PressHandler on_press_;
  std::vector<Grab> grabs_;
  std::int32_t next_id_ = 1;
};

}  // namespace moyuan::host
