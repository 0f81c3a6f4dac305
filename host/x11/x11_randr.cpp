#include "host/x11/x11_randr.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include <xcb/randr.h>

namespace moyuan::host {
X11Monitors::X11Monitors(X11Connection& connection) : connection_(connection) {
  if (connection_.Broken()) return;
  xcb_connection_t* conn = connection_.Get();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn, &xcb_randr_id);
  if (extension == nullptr || extension->present == 0) return;
  const auto version =
      OwnReply(xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 5), nullptr));
  connection_.CheckForEventsLater();
  available_ = version != nullptr &&
               (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
}

X11Monitors::~X11Monitors() {
  if (!connection_.Broken()) asked_.Drop(connection_.Get());
}

void X11Monitors::AskAhead(std::chrono::milliseconds fresh) {
  if (!available_ || connection_.Broken()) return;
  xcb_connection_t* conn = connection_.Get();
  asked_.Set(conn, xcb_randr_get_monitors(conn, connection_.Root(), 1 /* active monitors only */).sequence, fresh);
}

app::ScreenRect X11Monitors::Primary() {
  const auto whole_screen = [this] {
    const app::Size size = connection_.ScreenSize();
    return app::ScreenRect{0, 0, size.width, size.height};
  };
  if (!available_ || connection_.Broken()) return whole_screen();
  xcb_connection_t* conn = connection_.Get();
  const auto cookie = asked_.TakeOr<xcb_randr_get_monitors_cookie_t>(
      conn, [&] { return xcb_randr_get_monitors(conn, connection_.Root(), 1 /* active monitors only */); });
  const auto reply = OwnReply(xcb_randr_get_monitors_reply(conn, cookie, nullptr));
  connection_.CheckForEventsLater();
  if (!reply) return whole_screen();
  std::optional<app::ScreenRect> first;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t& monitor = *it.data;
    if (monitor.width == 0 || monitor.height == 0) continue;
    const app::ScreenRect rect{monitor.x, monitor.y, monitor.width, monitor.height};
    if (monitor.primary != 0) return rect;
    if (!first) first = rect;
  }
  return first ? *first : whole_screen();
}

}  // namespace moyuan::host
