// Which desktop the recorder captures from: X11 (our own X connection) or a
// Wayland session (the screen-cast portal and PipeWire).
#pragma once

#include <optional>

namespace moyuan::host {

enum class Backend { kX11, kWayland };

// `chosen` (moyuan --backend) when given; else Wayland when the session is
// one (XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set), else X11.
// The two variables are passed in (null for unset).
Backend ChooseBackend(std::optional<Backend> chosen, const char* session_type, const char* wayland_display);
// The same, from this process's environment.
Backend ChooseBackend(std::optional<Backend> chosen);
// True in a Wayland session (XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set).
bool IsWaylandSession();

}  // namespace moyuan::host
