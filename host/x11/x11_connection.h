// The recorder's own connection to the X server, beside Qt's: screen size,
// pointer position, and events (hot-key presses) read inside Qt's event loop.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QObject>

#include "app/geometry.h"
#include "app/screen_source.h"

class QSocketNotifier;

namespace moyuan::host {

// A reply, or anything else xcb hands over for the caller to free().
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> OwnReply(T* reply) {
  return XcbReply<T>(reply, &std::free);
}

// A request sent before its answer is needed, so that several requests
// share one wait for the server (which may be busy with other clients: each
// wait is a turn in its queue), or asked at the end of one capture tick for
// the next, so that the server answers between ticks. The answer is taken
// only while fresh; otherwise it is thrown away and the question asked again.
class AskedAhead {
 public:
  static constexpr std::chrono::milliseconds kFresh{50};
  // For the next tick: a little more than two periods of 100 ms.
  static constexpr std::chrono::milliseconds kNextTick{250};
  void Set(xcb_connection_t* conn, unsigned int sequence, std::chrono::milliseconds fresh = kFresh) {
    Drop(conn);
    sequence_ = sequence;
    asked_ = std::chrono::steady_clock::now();
    fresh_ = fresh;
  }
  // Whether a fresh request waits to be taken.
  bool Pending() const { return sequence_ && std::chrono::steady_clock::now() - asked_ <= fresh_; }
  // The sequence of a fresh request, now taken; none when there is none.
  std::optional<unsigned int> Take(xcb_connection_t* conn) {
    if (!sequence_) return std::nullopt;
    if (std::chrono::steady_clock::now() - asked_ > fresh_) {
      Drop(conn);
      return std::nullopt;
    }
    return std::exchange(sequence_, std::nullopt);
  }
  // The cookie of the fresh request, now taken, or of `ask_now()`.
  template <typename Cookie, typename AskNow>
  Cookie TakeOr(xcb_connection_t* conn, AskNow ask_now) {
    if (const auto sequence = Take(conn)) {
      Cookie cookie{};
      cookie.sequence = *sequence;
      return cookie;
    }
    return ask_now();
  }
  void Drop(xcb_connection_t* conn) {
    if (sequence_) xcb_discard_reply(conn, *sequence_);
    sequence_.reset();
  }

 private:
  std::optional<unsigned int> sequence_;
  std::chrono::steady_clock::time_point asked_;
  std::chrono::milliseconds fresh_ = kFresh;
};

class X11Connection {
 public:
  using EventHandler = std::function<void(const xcb_generic_event_t& event)>;

  // Connects to the display named by $DISPLAY. Null, with a message for the
  // user in `error`, when there is no display to connect to.
  static std::unique_ptr<X11Connection> Open(std::string& error);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  xcb_connection_t* Get() const { return conn_; }
  const xcb_screen_t& Screen() const { return *screen_; }
  xcb_window_t Root() const { return screen_->root; }
  // True once the server has gone away; every query then answers zeros.
  bool Broken() const;

  // The root window's current size: the primary screen.
  app::Size ScreenSize();
  // Where the pointer is, in root-window pixels; (0, 0) when unknown.
  app::Point PointerPosition();
  // The mouse buttons held at that answer (app::kLeftButton, ...).
  std::uint32_t PointerButtons() const { return buttons_; }
  // The first key that gives `keysym` (an X keysym); 0 when none does.
  xcb_keycode_t KeycodeOf(xcb_keysym_t keysym);
  // The outer rectangle (border included) of `window` on the screen; none
  // when there is no such window (any more).
  std::optional<app::ScreenRect> WindowFrame(xcb_window_t window);
  // Asks where the pointer is without waiting: the next PointerPosition
  // within `fresh` takes this answer.
  void AskPointerAhead(std::chrono::milliseconds fresh = AskedAhead::kFresh);
  // The same for ScreenSize.
  void AskSizeAhead(std::chrono::milliseconds fresh = AskedAhead::kFresh);

  // From now on every event read on this connection goes to `handler`,
  // always from Qt's event loop, never from inside a query.
  void SetEventHandler(EventHandler handler);
  // Called after waiting for a reply: xcb may have read events meanwhile and
  // queued them where the socket notifier does not see them.
  void CheckForEventsLater();

 private:
  X11Connection(xcb_connection_t* conn, xcb_screen_t* screen);
  void ReadEvents();

  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  AskedAhead pointer_asked_;
  std::uint32_t buttons_ = 0;
  AskedAhead size_asked_;
  EventHandler handler_;
  QObject context_;  // receiver of the deferred checks
  std::unique_ptr<QSocketNotifier> notifier_;
  bool check_pending_ = false;
};

}  // namespace moyuan::host
