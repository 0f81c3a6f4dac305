/*
 * Reads three sources on their own: the thread's CPU clock, its schedstat run-queue wait, and the
 * machine-wide steal from /proc/stat. A source that fails leaves its field at the default, 0 or
 * none.
 */
#include "host/session/thread_times.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace moyuan::host {

ThreadTimes ThisThreadTimes() {
  ThreadTimes times;
  timespec cpu{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0) {
    // For example, 2 s and 500000000 ns give 2500 ms.
    times.cpu_ms = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
  }
  // "on-CPU ns, run-queue ns, time slices"
  if (std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
    unsigned long long on_cpu = 0;
    unsigned long long waiting = 0;
    // Only the second number, nanoseconds spent waiting to run, is kept.
    if (std::fscanf(file, "%llu %llu", &on_cpu, &waiting) == 2) times.run_queue_ms = static_cast<double>(waiting) / 1e6;
    std::fclose(file);
  }
  // "cpu  user nice system idle iowait irq softirq steal ..."
  if (std::FILE* file = std::fopen("/proc/stat", "r")) {
    unsigned long long fields[8] = {};
    if (std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &fields[0], &fields[1], &fields[2],
                    &fields[3], &fields[4], &fields[5], &fields[6], &fields[7]) == 8) {
      // Steal is the eighth number, counted in clock ticks. At 100 ticks per second, 250 ticks
      // give 2500 ms. A tick rate of 0 or less leaves stolen_ms as none.
      const long ticks = sysconf(_SC_CLK_TCK);
      if (ticks > 0) times.stolen_ms = static_cast<double>(fields[7]) * 1e3 / static_cast<double>(ticks);
    }
    std::fclose(file);
  }
  return times;
}

}  // namespace moyuan::host
