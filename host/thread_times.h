// Where the calling thread's time went: on a CPU, or runnable and waiting
// for one (the scheduler's run queue). The difference of two readings
// around some work splits its duration; what is left is time the thread
// was blocked (on a reply, a lock).
#pragma once

#include <optional>

namespace moyuan::host {

struct ThreadTimes {
  double cpuMs = 0;
  // None where the kernel does not keep it (no /proc/thread-self/schedstat).
  std::optional<double> runQueueMs;
};

ThreadTimes ThisThreadTimes();

}  // namespace moyuan::host
