/*
 * Brings a window to the front with the focus: through the window manager when one announces
 * itself on the root window, otherwise by raising and focusing the window directly.
 */
#include "host/x11/x11_activate.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace moyuan::host {
namespace {

// Interns the atom, creating it when the server has none by that name; XCB_ATOM_NONE when no reply
// came.
xcb_atom_t Atom(xcb_connection_t* conn, const char* name) {
  const auto reply = OwnReply(xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A window manager that follows the desktop conventions names its check
// window on the root.
bool HasWindowManager(xcb_connection_t* conn, xcb_window_t root) {
  const xcb_atom_t check = Atom(conn, "_NET_SUPPORTING_WM_CHECK");
  if (check == XCB_ATOM_NONE) return false;
  const auto reply =
      OwnReply(xcb_get_property_reply(conn, xcb_get_property(conn, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
  // The property holds one window id of 32 bits, so fewer than 4 bytes means no manager has set
  // it.
  return reply && xcb_get_property_value_length(reply.get()) >= 4;
}

}  // namespace

void ActivateX11Window(X11Connection& connection, xcb_window_t window) {
  if (connection.Broken() || window == XCB_WINDOW_NONE) return;
  xcb_connection_t* conn = connection.Get();
  const xcb_window_t root = connection.Root();
  if (HasWindowManager(conn, root)) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(conn, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // source: a pager, i.e. the user's own request
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The message goes to the root with the substructure masks, which the window manager selects
    // there, so the manager receives it.
    xcb_send_event(conn, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  } else {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // Should the window become unviewable, the focus reverts to its parent.
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  }
  // No reply is awaited for these requests, so they are flushed to leave now; the atom queries did
  // wait, hence the event check.
  xcb_flush(conn);
  connection.CheckForEventsLater();
}

}  // namespace moyuan::host
