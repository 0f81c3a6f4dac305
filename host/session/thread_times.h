// Where the calling thread's time went: on a CPU, or runnable and waiting
// for one (the scheduler's run queue). The difference of two readings
// around some work splits its duration; what is left is time the thread
// was blocked (on a reply, a lock).
#pragma once

#include <optional>

namespace moyuan::host {

struct ThreadTimes {
  double cpu_ms = 0;
  // None where the kernel does not keep it (no /proc/thread-self/schedstat).
  std::optional<double> run_queue_ms;
  // CPU time the machine's hypervisor took from all of this machine's
  // CPUs so far ("steal" in /proc/stat, in steps of the kernel's clock
  // tick, usually 10 ms); none where it is not known. In a virtual machine
  // a stolen CPU looks to the thread like time on a CPU or waiting for one.
  std::optional<double> stolen_ms;
};

ThreadTimes ThisThreadTimes();

}  // namespace moyuan::host
