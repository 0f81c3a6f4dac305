/*
 * Picks the capture backend: an explicit choice wins; otherwise Wayland when XDG_SESSION_TYPE is
 * exactly "wayland" or WAYLAND_DISPLAY is set and not empty, else X11. A variable that is null or
 * empty counts as unset.
 */
#include "host/backend.h"

#include <cstdlib>
#include <cstring>

namespace moyuan::host {

Backend ChooseBackend(std::optional<Backend> chosen, const char* sessionType, const char* waylandDisplay) {
  if (chosen) return *chosen;
  if (sessionType != nullptr && std::strcmp(sessionType, "wayland") == 0) return Backend::kWayland;
  if (waylandDisplay != nullptr && *waylandDisplay != '\0') return Backend::kWayland;
  return Backend::kX11;
}

Backend ChooseBackend(std::optional<Backend> chosen) {
  return ChooseBackend(chosen, std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
}

}  // namespace moyuan::host
