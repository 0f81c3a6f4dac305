/*
 * Median sorts a copy, so the samples keep the order they were added in. Worst scans for the
 * largest sample.
 */
#include "host/session/tick_stats.h"

#include <algorithm>

namespace moyuan::host {

double TickStats::Median() const {
  if (samples_.empty()) return 0;
  std::vector<double> sorted = samples_;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t mid = sorted.size() / 2;
  // For example, {4, 1, 3, 2} sorts to {1, 2, 3, 4} with mid 2, which gives (2 + 3) / 2 = 2.5.
  return sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

double TickStats::Worst() const {
  return samples_.empty() ? 0 : *std::max_element(samples_.begin(), samples_.end());
}

}  // namespace moyuan::host
