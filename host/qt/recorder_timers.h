// capture_timer, first_corner_timer, second_corner_timer, hot_key_retry_timer,
// countdown_timer: five timers whose period is set in milliseconds, 0 meaning stopped. A tick
// that falls due while a handler still runs is not queued: the next one
// simply comes later.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/platform.h"

class QTimer;

namespace moyuan::host {

class RecorderTimers {
 public:
  using TickHandler = std::function<void(app::Timer timer)>;

  explicit RecorderTimers(TickHandler on_tick);
  ~RecorderTimers();
  RecorderTimers(const RecorderTimers&) = delete;
  RecorderTimers& operator=(const RecorderTimers&) = delete;

  // A running timer keeps its rhythm when given the period it already has.
  void SetPeriod(app::Timer timer, std::int32_t milliseconds);
  std::int32_t Period(app::Timer timer) const;  // 0 while stopped

 private:
  std::array<std::unique_ptr<QTimer>, 5> timers_;
};

}  // namespace moyuan::host
