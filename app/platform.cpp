// What a Platform does by default: a desktop without windows (no outline),
// remembering nothing, on the system's clock.
#include "app/platform.h"

#include <ctime>

namespace moyuan::app {

void Platform::ShowOutline(const ScreenRect& /*area*/) {}

void Platform::HideOutline() {}

std::string Platform::RememberedFolder() { return {}; }

void Platform::RememberFolder(const std::string& /*folder*/) {}

void Platform::ShowPaused(bool /*paused*/) {}

std::int32_t Platform::RememberedNumber(Choice /*choice*/, std::int32_t fallback) { return fallback; }

void Platform::RememberNumber(Choice /*choice*/, std::int32_t /*value*/) {}

void Platform::ShowCountdown(const ScreenRect& /*area*/, std::int32_t /*seconds*/) {}

void Platform::HideCountdown() {}

void Platform::ShowReview(ReviewSession& /*session*/) {}

std::chrono::steady_clock::time_point Platform::Now() { return std::chrono::steady_clock::now(); }

std::int64_t Platform::WallClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace moyuan::app
