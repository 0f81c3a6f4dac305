// A fine palette and the search it shares with the frames that use it.
#include "gif/color/nearest_search.h"

#include <mutex>

namespace moyuan::detail {

FinePalette::FinePalette() = default;
FinePalette::FinePalette(const Palette& palette) : colors(palette) {}
FinePalette::~FinePalette() = default;

// Not std::call_once: where its callable throws, libstdc++ (over some
// pthread_once implementations, ThreadSanitizer's among them) leaves the
// flag taken and every later caller waits for ever.
const NearestSearch& FinePalette::Search() const {
  if (const NearestSearch* search = built_.load(std::memory_order_acquire)) return *search;
  const std::lock_guard<std::mutex> lock(building_);
  if (search_ == nullptr) {
    search_ = std::make_unique<NearestSearch>(colors, true);
    built_.store(search_.get(), std::memory_order_release);
  }
  return *search_;
}

}  // namespace moyuan::detail
