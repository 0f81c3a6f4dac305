// The primary monitor of the X screen, read through RandR: the monitor marked
// primary, else the first one the server lists. Monitors are what
// `xrandr --listmonitors` shows: one for each active output unless the user
// has set up others (`xrandr --setmonitor`).
#pragma once

#include "app/geometry.h"
#include "host/x11/x11_connection.h"

namespace moyuan::host {

class X11Monitors {
 public:
  explicit X11Monitors(X11Connection& connection);

  // The primary monitor's rectangle in root-window pixels; the whole root
  // window when the server has no RandR 1.5 or lists no monitor.
  app::ScreenRect Primary();
  // Asks for the monitors without waiting: the next Primary within `fresh`
  // takes this answer.
  void AskAhead(std::chrono::milliseconds fresh = AskedAhead::kFresh);
  bool Asked() const { return asked_.Pending(); }
  ~X11Monitors();

 private:
  X11Connection& connection_;
  AskedAhead asked_;
  bool available_ = false;  // the server speaks RandR 1.5 or later
};

}  // namespace moyuan::host
