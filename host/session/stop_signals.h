// SIGINT (Ctrl+C) and SIGTERM while `moyuan --record` runs: instead of
// ending the process on the spot, which would leave no file, each one
// reaches a handler on the event thread, so the recording can end as its
// time running out ends it.
#pragma once

#include <functional>
#include <memory>

#include <signal.h>

class QSocketNotifier;

namespace moyuan::host {

// While it lives, SIGINT and SIGTERM call `on_signal` with the signal's
// number on the event thread (through a pipe the handler writes to); the
// handlers that were there before come back when it goes. One at a time.
class StopSignals {
 public:
  explicit StopSignals(std::function<void(int)> on_signal);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // False when the pipe could not be made: the signals then end the
  // process as before.
  bool Active() const { return notifier_ != nullptr; }

 private:
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(int)> on_signal_;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// "SIGINT" or "SIGTERM", the signals StopSignals takes.
const char* SignalName(int signal_number);

}  // namespace moyuan::host
