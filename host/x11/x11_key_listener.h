// The keys typed on the X server, for the caption of "显示按键": read
// through XInput2 raw key events on a connection of its own, so that they
// reach us whichever window has the keyboard and whatever grabs it. The
// keys are handed on and forgotten; none is written anywhere.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/screen_source.h"

namespace moyuan::host {

class X11KeyListener {
 public:
  X11KeyListener() = default;
  ~X11KeyListener();
  X11KeyListener(const X11KeyListener&) = delete;
  X11KeyListener& operator=(const X11KeyListener&) = delete;

  // Connects and asks for the raw key events the first time; false (and
  // nothing more is tried) where the server has no XInput 2.
  bool Listen();
  // The keys pressed since the last call, oldest first.
  std::vector<app::KeyPress> TakeKeys();
  // Stops listening: the connection is closed and the modifiers forgotten.
  void Stop();

 private:
  void OnRawKey(xcb_keycode_t keycode, bool pressed, std::vector<app::KeyPress>& keys);

  xcb_connection_t* conn_ = nullptr;
  xcb_key_symbols_t* symbols_ = nullptr;
  std::uint8_t xinput_opcode_ = 0;
  bool failed_ = false;
  std::uint32_t modifiers_ = 0;  // app::kCtrlKey, ... held now
};

// The name of an X keysym as the caption shows it ("a", "Return", "F5");
// empty for a modifier key, which is shown with the key it goes with.
std::string KeysymName(xcb_keysym_t keysym);

}  // namespace moyuan::host
