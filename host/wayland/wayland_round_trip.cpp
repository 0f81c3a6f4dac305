/*
 * Implements RoundTripWithQtsCompositor on the wl_display Qt itself uses, sending a sync request
 * and dispatching only a private event queue until its callback fires.
 */
#include "host/wayland/wayland_round_trip.h"

#include <wayland-client.h>

#include <cstdint>

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

namespace moyuan::host {

bool RoundTripWithQtsCompositor() {
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("wayland")) return false;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  auto* display = native != nullptr ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
                                    : nullptr;
  if (display == nullptr) return false;
  // A queue of our own: Qt reads its connection on a thread of its own too,
  // and the answer must not be dispatched to Qt's handlers.
  wl_event_queue* queue = wl_display_create_queue(display);
  // A wrapper proxy assigned to our queue makes the sync callback land there without changing the
  // queue of Qt's display object.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  if (queue == nullptr || wrapper == nullptr) {
    if (wrapper != nullptr) wl_proxy_wrapper_destroy(wrapper);
    if (queue != nullptr) wl_event_queue_destroy(queue);
    return false;
  }
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_callback* callback = wl_display_sync(wrapper);
  // The wrapper is needed only to create the callback, which keeps the queue.
  wl_proxy_wrapper_destroy(wrapper);
  bool done = false;
  static const wl_callback_listener kListener = {
      [](void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) { *static_cast<bool*>(data) = true; }};
  int result = 0;
  // Dispatch stops when the callback fires or dispatching fails (a negative result); done tells
  // which.
  if (callback != nullptr && wl_callback_add_listener(callback, &kListener, &done) == 0) {
    while (!done && result >= 0) result = wl_display_dispatch_queue(display, queue);
  }
  if (callback != nullptr) wl_callback_destroy(callback);
  wl_event_queue_destroy(queue);
  return done;
}

}  // namespace moyuan::host
