// The platform of a scripted recording (moyuan --record): the same screen,
// pointer and timers as the window, but no windows. The edit boxes are plain
// strings, nothing asks the user anything (the driver saves to the path it
// was given), and the time of every tick and every capture is kept.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "app/recorder.h"
#include "host/qt/recorder_timers.h"
#include "app/screen_source.h"
#include "host/session/tick_stats.h"

namespace moyuan::host {

class HeadlessPlatform final : public app::Platform, public app::ScreenSource {
 public:
  explicit HeadlessPlatform(app::ScreenSource& screen);

  // What the recorder captures through: the backend's `screen`, each call
  // timed (Captures, WorstTick::steps) and the next tick asked for after
  // each capture tick.
  app::ScreenSource& Screen() { return *this; }

  // Timer ticks go to `recorder`; each tick of capture_timer is timed.
  void Bind(app::Recorder& recorder);

  const TickStats& Ticks() const { return ticks_; }
  const TickStats& Captures() const { return captures_; }
  // The ticks during which the hypervisor took no CPU time from the machine
  // (all of them where that is not known to happen).
  const TickStats& UnstolenTicks() const { return unstolen_ticks_; }
  // How the slowest tick's time was spent (see ThreadTimes); zeros before
  // the first tick.
  struct WorstTick {
    double ms = 0;
    double cpu_ms = 0;
    std::optional<double> run_queue_ms;
    std::optional<double> stolen_ms;  // by the hypervisor meanwhile, from all CPUs
    double capture_ms = 0;  // of it, the screen capture (waiting for the X server included)
    std::size_t number = 0;  // which tick, from 1
    // How far the tick had gone (wall and on-CPU ms from its start) when it
    // had the screen's size, the picture, the pointer, when the recorder's
    // handler returned and when the next tick's questions were asked.
    struct Step {
      const char* what = "";
      double wall_ms = 0;
      double cpu_ms = 0;
    };
    std::vector<Step> steps;
  };
  const WorstTick& Worst() const { return worst_; }
  // Called after each timed tick, with the tick's number from 1.
  void OnTickDone(std::function<void(std::size_t tick)> callback) { on_tick_done_ = std::move(callback); }
  // Called once, when capture_timer first starts: the capture has begun
  // (after the countdown, when there is one).
  void OnCaptureBegun(std::function<void()> callback) { on_capture_begun_ = std::move(callback); }
  // The countdown is counted on standard error, a line a second.
  void ShowCountdown(const app::ScreenRect& area, std::int32_t seconds) override;

  void LoadHelpWindow() override {}
  app::WindowRect MainWindowRect() override { return {}; }
  void MoveHelpWindow(std::int32_t, std::int32_t) override {}
  void SetMainWindowVisible(bool) override {}
  void SetHelpWindowVisible(bool) override {}
  std::int32_t RegisterHotKey(app::HotKey) override { return 0; }
  std::string BoxText(app::EditBox box) override;
  void SetBoxText(app::EditBox box, const std::string& text) override;
  void SetTimerPeriod(app::Timer timer, std::int32_t milliseconds) override;
  void MarkBox(app::EditBox, bool) override {}
  void ProcessPendingEvents() override;
  std::optional<std::string> AskSavePath(const app::SaveDialogSettings& settings) override;
  void ShowMessage(const std::string& title, const std::string& text) override;
  // A recording from the command line remembers nothing.
  bool RememberedChoice(app::Choice, bool fallback) override { return fallback; }
  void RememberChoice(app::Choice, bool) override {}
  std::string SpoolFolder() override;
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  // Nothing is given up unasked.
  app::SaveChoice AskSaveOrDiscard(const std::string&, const std::string&) override { return app::SaveChoice::kCancel; }
  void BringDialogForward() override {}
  // Progress on standard error when it is a terminal.
  void SaveProgress(std::size_t done, std::size_t total) override;

  // app::ScreenSource, through to the backend's.
  bool Open(std::string& reason) override { return screen_.Open(reason); }
  void Close() override { screen_.Close(); }
  app::Size ScreenSize() override {
    const app::Size size = screen_.ScreenSize();
    Step("screen size");
    return size;
  }
  app::ScreenRect PrimaryMonitor() override;
  Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  app::Point PointerPosition() override {
    const app::Point at = screen_.PointerPosition();
    Step("pointer");
    return at;
  }
  void PrepareCapture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override {
    screen_.PrepareCapture(x, y, width, height);
  }
  bool FramesNeedPointerPicture() override { return screen_.FramesNeedPointerPicture(); }
  std::uint32_t PointerButtons() override { return screen_.PointerButtons(); }
  bool KnowsPointerButtons() override { return screen_.KnowsPointerButtons(); }
  std::vector<app::KeyPress> KeysPressed() override { return screen_.KeysPressed(); }
  bool KnowsKeys() override { return screen_.KnowsKeys(); }
  std::optional<app::ScreenRect> WindowFrame(app::DesktopWindow window) override {
    const std::optional<app::ScreenRect> frame = screen_.WindowFrame(window);
    Step("window");
    return frame;
  }
  bool FollowsWindows() override { return screen_.FollowsWindows(); }

 private:
  // Notes where the tick under way has got to (WorstTick::steps).
  void Step(const char* what);

  app::ScreenSource& screen_;
  std::array<std::string, 5> boxes_;
  app::Recorder* recorder_ = nullptr;
  RecorderTimers timers_;
  TickStats ticks_;
  TickStats captures_;
  TickStats unstolen_ticks_;
  WorstTick worst_;
  bool in_tick_ = false;
  std::chrono::steady_clock::time_point tick_start_;
  double tick_start_cpu_ms_ = 0;
  std::vector<WorstTick::Step> steps_;  // of the tick under way
  double last_capture_ms_ = 0;
  std::function<void(std::size_t)> on_tick_done_;
  std::function<void()> on_capture_begun_;
};

// "saving: 40/300 frames (13%)" on standard error, updated in place, when
// it is a terminal; nothing otherwise.
void PrintSaveProgress(std::size_t done, std::size_t total);

}  // namespace moyuan::host
