// A fine palette and the search it shares with the frames that use it.
#include "gif/color/nearest_search.h"

#include <mutex>

namespace moyuan::detail {

FinePalette::FinePalette() = default;
FinePalette::FinePalette(const Palette& palette) : colors(palette) {}
FinePalette::~FinePalette() = default;

const NearestSearch& FinePalette::Search() const {
  std::call_once(built_, [this] { search_ = std::make_unique<NearestSearch>(colors, true); });
  return *search_;
}

}  // namespace moyuan::detail
