/*
 * Owns an xcb connection next to Qt's and answers queries on it: screen size, pointer position and
 * buttons, keycodes and window frames. ScreenSize and PointerPosition take a reply asked ahead
 * through an AskedAhead while it is still fresh, and otherwise ask and wait. Each such wait is
 * followed by CheckForEventsLater, because xcb may queue events while reading replies and the
 * socket notifier then sees nothing. Events reach the handler only from Qt's loop, either through
 * the socket notifier set up by SetEventHandler or through a zero-delay timer, and both lead to
 * ReadEvents.
 */
#include "host/x11/x11_connection.h"

#include <cstdlib>
#include <memory>

#include <xcb/xcb_keysyms.h>

#include <QSocketNotifier>
#include <QTimer>

namespace moyuan::host {

std::unique_ptr<X11Connection> X11Connection::Open(std::string& error) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    error = "no X display: DISPLAY is not set";
    return nullptr;
  }
  int screen_number = 0;
  // xcb_connect reads DISPLAY itself and reports which screen it names, for example 1 for ":0.1".
  xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
  if (conn == nullptr || xcb_connection_has_error(conn) != 0) {
    if (conn != nullptr) xcb_disconnect(conn);
    error = std::string("cannot connect to the X display \"") + name + "\"";
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  // Walks the list to that screen; a number beyond the server's list leaves rem at 0.
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0 || it.data == nullptr) {
    xcb_disconnect(conn);
    error = std::string("the X display \"") + name + "\" has no such screen";
    return nullptr;
  }
  return std::unique_ptr<X11Connection>(new X11Connection(conn, it.data));
}

X11Connection::X11Connection(xcb_connection_t* conn, xcb_screen_t* screen)
    : conn_(conn), screen_(screen) {}

X11Connection::~X11Connection() {
  // Outstanding replies are discarded and the notifier deleted before xcb_disconnect closes the
  // socket it watches.
  pointer_asked_.Drop(conn_);
  size_asked_.Drop(conn_);
  notifier_.reset();
  xcb_disconnect(conn_);
}

bool X11Connection::Broken() const { return xcb_connection_has_error(conn_) != 0; }

app::Size X11Connection::ScreenSize() {
  if (Broken()) return {};
  const auto cookie =
      size_asked_.TakeOr<xcb_get_geometry_cookie_t>(conn_, [this] { return xcb_get_geometry(conn_, Root()); });
  xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(conn_, cookie, nullptr);
  CheckForEventsLater();
  // Without a geometry reply, the size the server gave at connection time is used.
  if (reply == nullptr) return {screen_->width_in_pixels, screen_->height_in_pixels};
  const app::Size size{reply->width, reply->height};
  std::free(reply);
  return size;
}

app::Point X11Connection::PointerPosition() {
  if (Broken()) return {};
  const auto cookie =
      pointer_asked_.TakeOr<xcb_query_pointer_cookie_t>(conn_, [this] { return xcb_query_pointer(conn_, Root()); });
  xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(conn_, cookie, nullptr);
  CheckForEventsLater();
  // Buttons are cleared first, so a failed query reports none held.
  buttons_ = 0;
  if (reply == nullptr) return {};
  const app::Point at{reply->root_x, reply->root_y};
  // Buttons 1, 2 and 3 are the left, middle and right ones.
  if ((reply->mask & XCB_BUTTON_MASK_1) != 0) buttons_ |= app::kLeftButton;
  if ((reply->mask & XCB_BUTTON_MASK_2) != 0) buttons_ |= app::kMiddleButton;
  if ((reply->mask & XCB_BUTTON_MASK_3) != 0) buttons_ |= app::kRightButton;
  std::free(reply);
  return at;
}

xcb_keycode_t X11Connection::KeycodeOf(xcb_keysym_t keysym) {
  if (Broken()) return 0;
  // The keyboard mapping table is built for this call and freed on return.
  const std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(conn_),
                                                                                    &xcb_key_symbols_free);
  if (!symbols) return 0;
  const auto codes = OwnReply(xcb_key_symbols_get_keycode(symbols.get(), keysym));
  CheckForEventsLater();
  if (!codes) return 0;
  // The keycode list ends with XCB_NO_SYMBOL, so that value at its head means no key gives the
  // keysym, and the result is 0.
  return codes.get()[0] == XCB_NO_SYMBOL ? 0 : codes.get()[0];
}

std::optional<app::ScreenRect> X11Connection::WindowFrame(xcb_window_t window) {
  if (Broken() || window == XCB_WINDOW_NONE) return std::nullopt;
  // Both asked before either answer is waited for: one turn at the server.
  const xcb_get_geometry_cookie_t size = xcb_get_geometry(conn_, window);
  const xcb_translate_coordinates_cookie_t place = xcb_translate_coordinates(conn_, window, Root(), 0, 0);
  xcb_generic_error_t* size_error = nullptr;
  xcb_generic_error_t* place_error = nullptr;
  const auto geometry = OwnReply(xcb_get_geometry_reply(conn_, size, &size_error));
  const auto origin = OwnReply(xcb_translate_coordinates_reply(conn_, place, &place_error));
  std::free(size_error);
  std::free(place_error);
  CheckForEventsLater();
  // A window destroyed meanwhile answers BadWindow (or BadDrawable).
  if (!geometry || !origin) return std::nullopt;
  const std::int32_t border = geometry->border_width;
  // Translating (0, 0) gives the inside corner, and the border is added on each side: at (110,
  // 60), 400 x 300 with border 2, the frame is 404 x 304 at (108, 58).
  return app::ScreenRect{origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                         geometry->height + 2 * border};
}

void X11Connection::AskPointerAhead(std::chrono::milliseconds fresh) {
  if (Broken()) return;
  // Set discards any earlier request still waiting, so only the latest one is taken.
  pointer_asked_.Set(conn_, xcb_query_pointer(conn_, Root()).sequence, fresh);
}

void X11Connection::AskSizeAhead(std::chrono::milliseconds fresh) {
  if (Broken()) return;
  size_asked_.Set(conn_, xcb_get_geometry(conn_, Root()).sequence, fresh);
}

void X11Connection::SetEventHandler(EventHandler handler) {
  handler_ = std::move(handler);
  // The notifier is made once; a second call only replaces the handler.
  if (!notifier_) {
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn_),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_,
                     [this] { ReadEvents(); });
  }
  // Queued requests are sent, and events xcb has already read are handled on the next pass of the
  // loop.
  xcb_flush(conn_);
  CheckForEventsLater();
}

void X11Connection::CheckForEventsLater() {
  // check_pending_ folds any number of calls before the timer fires into one ReadEvents; with no
  // handler there is nowhere to deliver events.
  if (!handler_ || check_pending_) return;
  check_pending_ = true;
  // Using context_ as receiver ties the timer to this object, so Qt skips the call if the
  // connection is destroyed first.
  QTimer::singleShot(0, &context_, [this] {
    check_pending_ = false;
    ReadEvents();
  });
}

void X11Connection::ReadEvents() {
  if (Broken()) {
    // The server is gone: stop listening rather than spin on a dead socket.
    if (notifier_) notifier_->setEnabled(false);
    return;
  }
  // xcb_poll_for_event returns without blocking, and null once nothing more is queued or readable.
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
    // A handler may open a dialog whose own loop reads further events here;
    // each event is taken off the queue before it is handed out.
    const auto owned = OwnReply(event);
    if (handler_) handler_(*event);
  }
  // Handlers may have sent requests, which leave with this flush.
  xcb_flush(conn_);
}

}  // namespace moyuan::host
