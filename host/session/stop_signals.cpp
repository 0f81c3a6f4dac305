/*
 * Turns SIGINT and SIGTERM into calls on the event thread. The handler writes the signal number as
 * one byte into a non-blocking pipe. A QSocketNotifier on the read end drains the pipe and calls
 * on_signal_. The file-scope signal_pipe links the handler to the one live instance.
 */
#include "host/session/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QSocketNotifier>

namespace moyuan::host {
namespace {

// The pipe's end the handler writes to; -1 when no StopSignals lives.
volatile sig_atomic_t signal_pipe = -1;

void OnSignal(int signal_number) {
  // errno is saved and restored because write may change it under the code the signal interrupted.
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // A full pipe drops the byte: enough are waiting already.
  if (signal_pipe >= 0) (void)!::write(signal_pipe, &byte, 1);
  errno = saved_errno;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  // While another instance is active, this one does nothing and stays inactive. The non-blocking
  // pipe makes the drain loop stop at an empty pipe instead of waiting.
  if (signal_pipe >= 0 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1) {
      if (on_signal_) on_signal_(byte);
    }
  });
  // The write end is published before the handlers are installed, so the first signal already
  // finds the pipe.
  signal_pipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &old_int_);
  sigaction(SIGTERM, &action, &old_term_);
}

StopSignals::~StopSignals() {
  if (notifier_ == nullptr) return;
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGTERM, &old_term_, nullptr);
  // The old handlers come back before signal_pipe is cleared and the pipe is closed, so no handler
  // writes to a closed descriptor.
  signal_pipe = -1;
  notifier_.reset();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

// Any number other than SIGINT gives "SIGTERM". This matches only the two signals StopSignals
// installs.
const char* SignalName(int signal_number) { return signal_number == SIGINT ? "SIGINT" : "SIGTERM"; }

}  // namespace moyuan::host
