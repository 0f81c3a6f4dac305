/*
 * Picks the capture backend: an explicit choice wins, then XDG_SESSION_TYPE equal to "wayland",
 * then a non-empty WAYLAND_DISPLAY; anything else, including both variables unset, means X11.
 */
#include "host/session/backend.h"

#include <cstdlib>
#include <cstring>

namespace moyuan::host {

Backend ChooseBackend(std::optional<Backend> chosen, const char* session_type, const char* wayland_display) {
  if (chosen) return *chosen;
  if (session_type != nullptr && std::strcmp(session_type, "wayland") == 0) return Backend::kWayland;
  if (wayland_display != nullptr && *wayland_display != '\0') return Backend::kWayland;
  return Backend::kX11;
}

Backend ChooseBackend(std::optional<Backend> chosen) {
  return ChooseBackend(chosen, std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
}

bool IsWaylandSession() { return ChooseBackend(std::nullopt) == Backend::kWayland; }

}  // namespace moyuan::host
