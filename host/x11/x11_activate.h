// Bringing a window of ours in front with the focus, on request of the user
// (a second start of the program). Qt's own request carries the time of the
// last X event it saw, which the server or the window manager takes as
// stale when the request comes from elsewhere (here: the session bus).
#pragma once

#include <xcb/xcb.h>

#include "host/x11/x11_connection.h"

namespace moyuan::host {

// With a window manager: asks it (_NET_ACTIVE_WINDOW, as a pager would) to
// activate `window`. Without one: raises the window and gives it the focus.
void ActivateX11Window(X11Connection& connection, xcb_window_t window);

}  // namespace moyuan::host
