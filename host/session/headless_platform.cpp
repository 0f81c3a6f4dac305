/*
 * Implements a windowless platform that passes every screen query through to a backend screen
 * source and measures the cost of each capture-timer tick. The timer callback built in the
 * constructor opens a tick by clearing steps_ and setting in_tick_. While that flag is set, the
 * wrapped ScreenSize, Capture, PointerPosition and WindowFrame calls each append a Step with wall
 * and thread-CPU milliseconds. When the tick closes, it feeds TickStats and keeps the slowest
 * tick's breakdown in worst_. Bind must come before the timers fire, since ticks that arrive while
 * recorder_ is null are dropped.
 */
#include "host/session/headless_platform.h"

#include <chrono>
#include <cstdio>

#include <time.h>
#include <unistd.h>

#include <QCoreApplication>

#include "app/recording_spool.h"
#include "host/session/thread_times.h"

namespace moyuan::host {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The EditBox value is used directly as an index into boxes_.
std::size_t IndexOf(app::EditBox box) { return static_cast<std::size_t>(box); }

}  // namespace

HeadlessPlatform::HeadlessPlatform(app::ScreenSource& screen)
    : screen_(screen),
      timers_([this](app::Timer timer) {
        if (recorder_ == nullptr) return;
        // Only the capture timer is timed; other timers go straight to the recorder.
        if (timer != app::Timer::kCapture) {
          recorder_->OnTimer(timer);
          return;
        }
        const Clock::time_point start = Clock::now();
        const ThreadTimes before = ThisThreadTimes();
        // Reset so that a tick without a capture reports 0 rather than the previous tick's capture
        // time.
        last_capture_ms_ = 0;
        in_tick_ = true;
        tick_start_ = start;
        tick_start_cpu_ms_ = before.cpu_ms;
        // Cleared per tick, so worst_.steps only ever holds the steps of the one tick it
        // describes.
        steps_.clear();
        recorder_->OnTimer(timer);
        Step("handler done");
        // Asked inside the tick, so its cost is counted in the tick's time.
        screen_.AskForNextTick();
        Step("next tick asked");
        in_tick_ = false;
        const double ms = MillisecondsSince(start);
        ticks_.Add(ms);
        const ThreadTimes after = ThisThreadTimes();
        // A tick counts as unstolen only when both readings exist and the stolen total did not
        // move during it.
        if (before.stolen_ms && after.stolen_ms && *after.stolen_ms == *before.stolen_ms) unstolen_ticks_.Add(ms);
        if (ms > worst_.ms) {
          worst_.ms = ms;
          worst_.cpu_ms = after.cpu_ms - before.cpu_ms;
          worst_.capture_ms = last_capture_ms_;
          // Count is read after Add, so the first tick is number 1.
          worst_.number = ticks_.Count();
          worst_.steps = steps_;
          // Reset first, so a tick lacking either reading does not keep an older tick's figure.
          worst_.run_queue_ms.reset();
          if (before.run_queue_ms && after.run_queue_ms) worst_.run_queue_ms = *after.run_queue_ms - *before.run_queue_ms;
          worst_.stolen_ms.reset();
          if (before.stolen_ms && after.stolen_ms) worst_.stolen_ms = *after.stolen_ms - *before.stolen_ms;
        }
        if (on_tick_done_) on_tick_done_(ticks_.Count());
      }) {}

void HeadlessPlatform::Bind(app::Recorder& recorder) { recorder_ = &recorder; }

// std::array::at throws std::out_of_range for an index of 5 or more.
std::string HeadlessPlatform::BoxText(app::EditBox box) { return boxes_.at(IndexOf(box)); }

void HeadlessPlatform::SetBoxText(app::EditBox box, const std::string& text) {
  boxes_.at(IndexOf(box)) = text;
}

void HeadlessPlatform::SetTimerPeriod(app::Timer timer, std::int32_t milliseconds) {
  timers_.SetPeriod(timer, milliseconds);
  if (timer == app::Timer::kCapture && milliseconds > 0 && on_capture_begun_) {
    // Moved out and cleared before the call, so it fires only once, even if the callback sets the
    // period again.
    const std::function<void()> begun = std::move(on_capture_begun_);
    on_capture_begun_ = nullptr;
    begun();
  }
}

void HeadlessPlatform::ShowCountdown(const app::ScreenRect& /*area*/, std::int32_t seconds) {
  std::fprintf(stderr, "moyuan: recording starts in %d s\n", static_cast<int>(seconds));
}

Bytes HeadlessPlatform::Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  const Clock::time_point start = Clock::now();
  Bytes bytes = screen_.Capture(x, y, width, height);
  // Overwritten on every capture, so a tick with several captures keeps only the last one's time.
  last_capture_ms_ = MillisecondsSince(start);
  captures_.Add(last_capture_ms_);
  Step("picture");
  return bytes;
}

void HeadlessPlatform::Step(const char* what) {
  // Calls outside a capture tick leave steps_ alone.
  if (!in_tick_) return;
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  // For example, tv_sec 2 and tv_nsec 500000 give 2000.5 ms.
  const double cpu_ms = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
  steps_.push_back({what, MillisecondsSince(tick_start_), cpu_ms - tick_start_cpu_ms_});
}

void HeadlessPlatform::ProcessPendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// No one to ask: a stop through the recorder's own path saves nothing.
std::optional<std::string> HeadlessPlatform::AskSavePath(const app::SaveDialogSettings&) {
  return std::nullopt;
}

void HeadlessPlatform::ShowMessage(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "moyuan: %s: %s\n", title.c_str(), text.c_str());
}

app::ScreenRect HeadlessPlatform::PrimaryMonitor() { return screen_.PrimaryMonitor(); }

std::string HeadlessPlatform::SpoolFolder() { return app::DefaultSpoolFolder(); }

void HeadlessPlatform::SaveProgress(std::size_t done, std::size_t total) { PrintSaveProgress(done, total); }

void PrintSaveProgress(std::size_t done, std::size_t total) {
  // Static, so the terminal check runs once per process.
  static const bool kTerminal = ::isatty(STDERR_FILENO) == 1;
  if (!kTerminal || total == 0) return;
  const std::size_t percent = done * 100 / total;
  const std::size_t before = (done - 1) * 100 / total;
  // Prints only when the whole percent changes, plus always on the first and last frame. With 300
  // frames, frame 40 gives 13 and frame 39 also 13, so it is skipped; frame 1 gives 0 like its
  // "before", but is printed anyway.
  if (done != 1 && done != total && percent == before) return;
  // The leading \r rewrites the same line, and the newline ends it only at the last frame.
  std::fprintf(stderr, "\rsaving: %zu/%zu frames (%zu%%)%s", done, total, percent, done == total ? "\n" : "");
  std::fflush(stderr);
}

}  // namespace moyuan::host
