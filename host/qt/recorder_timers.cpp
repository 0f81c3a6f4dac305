/*
 * Makes one precise QTimer per app::Timer, in the order of kTimers, and has each call the shared
 * tick handler with its own app::Timer. SetPeriod and Period find a timer through IndexOf, so
 * IndexOf and kTimers must list the five kinds in the same order: slot i is read back as
 * kTimers[i].
 */
#include "host/qt/recorder_timers.h"

#include <QTimer>

namespace moyuan::host {
namespace {

std::size_t IndexOf(app::Timer timer) {
  switch (timer) {
    case app::Timer::kCapture:
      return 0;
    case app::Timer::kFirstCorner:
      return 1;
    case app::Timer::kSecondCorner:
      return 2;
    case app::Timer::kHotKeyRetry:
      return 3;
    case app::Timer::kCountdown:
      return 4;
  }
  // A value outside the five cases falls back to the capture timer's slot.
  return 0;
}

constexpr std::array<app::Timer, 5> kTimers = {app::Timer::kCapture, app::Timer::kFirstCorner,
                                               app::Timer::kSecondCorner, app::Timer::kHotKeyRetry,
                                               app::Timer::kCountdown};

}  // namespace

RecorderTimers::RecorderTimers(TickHandler on_tick) {
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    timers_[i] = std::make_unique<QTimer>();
    timers_[i]->setTimerType(Qt::PreciseTimer);
    const app::Timer which = kTimers[i];
    // The lambda holds its own copy of the handler and of `which`, so each timer reports its own
    // kind.
    QObject::connect(timers_[i].get(), &QTimer::timeout, [on_tick, which] { on_tick(which); });
  }
}

RecorderTimers::~RecorderTimers() = default;

void RecorderTimers::SetPeriod(app::Timer timer, std::int32_t milliseconds) {
  QTimer& t = *timers_[IndexOf(timer)];
  if (milliseconds <= 0) {
    t.stop();
  } else if (!t.isActive() || t.interval() != milliseconds) {
    t.start(milliseconds);
  }
}

std::int32_t RecorderTimers::Period(app::Timer timer) const {
  const QTimer& t = *timers_[IndexOf(timer)];
  return t.isActive() ? t.interval() : 0;
}

}  // namespace moyuan::host
