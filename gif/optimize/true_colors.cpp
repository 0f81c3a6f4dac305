#include "gif/optimize/true_colors.h"

#include <cstdint>
#include <mutex>

namespace moyuan::detail {
namespace {

// Enough for the frames that threads prepare ahead of the one composed.
constexpr std::size_t kKeptScreens = 6;

struct Kept {
  std::mutex mutex;
  std::vector<TrueColorScreen> screens;  // all of one capacity
};

Kept& KeptScreens() {
  static Kept kept;
  return kept;
}

}  // namespace

void TakeScreen(TrueColorScreen& out, std::size_t pixels) {
  if (out.capacity() < pixels) {
    TrueColorScreen found;
    {
      Kept& kept = KeptScreens();
      const std::lock_guard<std::mutex> lock(kept.mutex);
      if (!kept.screens.empty() && kept.screens.back().capacity() >= pixels) {
        found.swap(kept.screens.back());
        kept.screens.pop_back();
      }
    }
    if (found.capacity() >= pixels) out.swap(found);
  }
  out.resize(pixels);
}

void KeepScreen(TrueColorScreen& screen) noexcept {
  TrueColorScreen taken;
  taken.swap(screen);
  if (taken.capacity() == 0) return;
  std::vector<TrueColorScreen> dropped;  // freed outside the lock
  Kept& kept = KeptScreens();
  const std::lock_guard<std::mutex> lock(kept.mutex);
  // Another size: the screens kept so far belong to another animation.
  if (!kept.screens.empty() && kept.screens.back().capacity() != taken.capacity()) dropped.swap(kept.screens);
  if (kept.screens.size() >= kKeptScreens) return;
  try {
    kept.screens.push_back(std::move(taken));
  } catch (...) {
  }
}

void ReleaseKeptScreens() noexcept {
  std::vector<TrueColorScreen> dropped;
  Kept& kept = KeptScreens();
  const std::lock_guard<std::mutex> lock(kept.mutex);
  dropped.swap(kept.screens);
}

}  // namespace moyuan::detail
