#include "host/session/record_mode.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QTimer>

#include "app/recorder.h"
#include "gif/util/error_text.h"
#include "host/qt/language.h"
#include "app/scripted_recording.h"
#include "host/session/headless_platform.h"
#include "host/session/backend_factory.h"
#include "host/session/staged_output.h"
#include "host/session/stop_signals.h"

namespace moyuan::host {
namespace {

// Resident memory of this process in bytes; 0 when it cannot be read.
long long ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  }
  return 0;
}

// What --verbose adds: the frames captured, what a tick cost and how the
// slowest was spent, and the memory a frame holds.
void PrintTickFigures(std::FILE* out, const HeadlessPlatform& platform, const app::RecorderState& state,
                      long long resident_after_first, long long resident_at_end) {
  const int width = state.animation_settings.Width;
  const int height = state.animation_settings.Depth;
  const TickStats& ticks = platform.Ticks();
  const TickStats& captures = platform.Captures();
  std::fprintf(out, "frames captured: %zu\n", ticks.Count() - std::min(ticks.Count(), state.ticks_skipped));
  if (state.ticks_skipped != 0) {
    std::fprintf(out, "ticks skipped while the frame thread was behind (the frame before held longer): %zu\n",
                 state.ticks_skipped);
  }
  std::fprintf(out, "frame size: %dx%d\n", width, height);
  std::fprintf(out, "tick cost (capture + compose; frames prepared on a thread): median %.2f ms, worst %.2f ms\n",
               ticks.Median(), ticks.Worst());
  std::fprintf(out, "capture alone: median %.2f ms, worst %.2f ms\n", captures.Median(), captures.Worst());
  // The slowest tick split: working, waiting for a CPU the machine's other
  // programs held, and the rest blocked (the X server's reply, the frame
  // thread's queue).
  const HeadlessPlatform::WorstTick& worst = platform.Worst();
  if (ticks.Count() > 0 && worst.run_queue_ms) {
    std::fprintf(out,
                 "worst tick: %.2f ms = %.2f on a CPU + %.2f waiting for one + %.2f blocked; its capture %.2f ms; "
                 "tick %zu",
                 worst.ms, worst.cpu_ms, *worst.run_queue_ms, worst.ms - worst.cpu_ms - *worst.run_queue_ms,
                 worst.capture_ms, worst.number);
    // Where the machine is virtual, its host may take the CPUs away for a
    // while: that shows in the thread's figures, so it is said beside them.
    if (worst.stolen_ms) {
      std::fprintf(out, "; meanwhile the hypervisor took %.0f ms of the machine's CPUs", *worst.stolen_ms);
    }
    std::fprintf(out, "\n");
    if (!worst.steps.empty()) {
      std::fprintf(out, "worst tick's steps (ms from its start, wall/on a CPU):");
      for (const HeadlessPlatform::WorstTick::Step& step : worst.steps)
        std::fprintf(out, " %s %.1f/%.1f;", step.what, step.wall_ms, step.cpu_ms);
      std::fprintf(out, "\n");
    }
    if (worst.stolen_ms) {
      const TickStats& unstolen = platform.UnstolenTicks();
      std::fprintf(out, "ticks the hypervisor took no CPU from: %zu of %zu, median %.2f ms, worst %.2f ms\n",
                   unstolen.Count(), ticks.Count(), unstolen.Median(), unstolen.Worst());
    }
  }
  if (ticks.Count() >= 2 && resident_after_first > 0 && resident_at_end > 0) {
    const long long per_frame =
        (resident_at_end - resident_after_first) / static_cast<long long>(ticks.Count() - 1);
    std::fprintf(out, "memory per frame: about %lld bytes (width x height = %lld)\n", per_frame,
                 static_cast<long long>(width) * height);
  }
}

}  // namespace

int RunScriptedRecording(int argc, char** argv, const RecordOptions& options,
                         std::optional<Backend> backend) {
  // -o -: the GIF goes to standard output once whole, and what is said goes
  // to standard error.
  const bool to_standard_output = options.output == "-";
  std::FILE* const report = to_standard_output ? stderr : stdout;
  StagedOutput staged;
  std::string error;
  if (to_standard_output && ::isatty(STDOUT_FILENO) != 0) {
    std::fprintf(stderr, "moyuan: standard output is a terminal; send the GIF to a file or a pipe\n");
    return 1;
  }
  if (to_standard_output && !staged.Make(error)) {
    std::fprintf(stderr, "moyuan: cannot make a folder for the GIF: %s\n", error.c_str());
    return 1;
  }
  const std::string target = to_standard_output ? staged.File() : options.output;
  const std::string output_name = to_standard_output ? "standard output" : options.output;
  const std::unique_ptr<CaptureBackend> backend_of_run = MakeBackend(ChooseBackend(backend), RunMode::kRecord, error);
  if (!backend_of_run) {
    std::fprintf(stderr, "moyuan: %s\n", error.c_str());
    return 1;
  }
  QCoreApplication app(argc, argv);
  // What it prints is English, whatever the locale.
  Speak(app, app::Language::kEnglish);
  const std::unique_ptr<app::ScreenSource> screen = backend_of_run->MakeScreenSource();
  if (options.show_keys && !screen->KnowsKeys()) {
    std::fprintf(stderr, "moyuan: --show-keys works on X11 only: the keys typed cannot be read here\n");
    return 1;
  }
  // Asked before the clock starts, so that a refusal ends the run at once.
  if (std::string reason; !screen->Open(reason)) {
    std::fprintf(stderr, "moyuan: cannot capture the screen: %s\n", reason.c_str());
    return 1;
  }
  if (const std::string pointer = backend_of_run->PointerNote(); options.verbose && !pointer.empty()) {
    std::fprintf(report, "pointer: %s\n", pointer.c_str());
  }
  HeadlessPlatform platform(*screen);
  app::Recorder recorder(platform, platform.Screen());
  platform.Bind(recorder);
  recorder.PrepareFramesOnAThread();

  app::ScriptedRecording script;
  if (options.rect) {
    const auto& r = *options.rect;
    script.rect = app::CaptureRect{r[0], r[1], r[2], r[3]};
  }
  script.delay = options.delay;
  script.dither = options.dither;
  script.fine_colors = options.fine_colors;
  script.optimize = options.optimize;
  script.countdown = options.countdown;
  script.real_time = options.real_time;
  script.window = options.window;
  script.show_clicks = options.show_clicks;
  script.show_keys = options.show_keys;

  // Memory held per frame: what resident memory grows by from the first
  // frame (after the one-off allocations) to the last.
  long long resident_after_first = 0;
  long long resident_at_end = 0;
  bool saved = false;
  bool finished = false;
  std::chrono::steady_clock::time_point began;
  std::chrono::steady_clock::duration recorded_for{};
  std::string save_error;
  std::string stopped_because;  // the spool could not be written
  const auto finish = [&] {
    if (finished) return;
    finished = true;
    resident_at_end = ResidentBytes();
    recorded_for = std::chrono::steady_clock::now() - began;
    saved = app::FinishScriptedRecording(recorder, platform, target, save_error);
    screen->Close();
    QCoreApplication::quit();
  };
  platform.OnTickDone([&](std::size_t tick) {
    if (tick == 1) resident_after_first = ResidentBytes();
    // A full disk (or the spool removed) stops the recording as F2 would;
    // what was captured before is saved to the output at once.
    if (recorder.StoppedForSpool() && stopped_because.empty()) {
      stopped_because = detail::InEnglish(recorder.State().maker.GetError());
      QTimer::singleShot(0, &app, finish);
    }
    // The window recorded was closed: the recording has stopped (and said
    // so); what it holds is saved as at the end of its time.
    if (recorder.WindowGone()) QTimer::singleShot(0, &app, finish);
  });
  // The time asked for is recorded after the countdown, if any.
  platform.OnCaptureBegun([&] {
    began = std::chrono::steady_clock::now();
    QTimer::singleShot(static_cast<int>(options.seconds * 1000 + 0.5), &app, finish);
  });
  bool cancelled = false;  // Ctrl+C during the countdown
  // A rectangle empty or off the screen is refused before a frame is taken
  // (the platform has said why); nothing is written.
  if (!app::BeginScriptedRecording(recorder, platform, script)) {
    screen->Close();
    return 1;
  }
  // Ctrl+C or SIGTERM ends the recording as its time running out does: what
  // was recorded is saved to the output (or, failing that, kept for --recover).
  const StopSignals stop_signals([&](int signal_number) {
    if (finished || cancelled) return;  // the save is under way
    if (recorder.CountingDown()) {
      // Nothing recorded yet: nothing to save.
      std::fprintf(stderr, "moyuan: %s: the countdown is cancelled\n", SignalName(signal_number));
      cancelled = true;
      recorder.StopAndSave();
      QTimer::singleShot(0, &app, [] { QCoreApplication::quit(); });
      return;
    }
    std::fprintf(stderr, "moyuan: %s: the recording stops and is saved\n", SignalName(signal_number));
    QTimer::singleShot(0, &app, finish);
  });
  app.exec();
  if (cancelled) {
    screen->Close();
    return 1;
  }

  if (options.verbose) PrintTickFigures(report, platform, recorder.State(), resident_after_first, resident_at_end);

  if (!saved) {
    std::fprintf(stderr, "moyuan: cannot save %s: %s\n", output_name.c_str(), detail::InEnglish(save_error).c_str());
    GifMaker& maker = recorder.State().maker;
    if (maker.IsSpooled() && maker.FrameCount() > 0) {
      maker.KeepSpoolFile();
      std::fprintf(stderr, "moyuan: the recording is kept in %s; moyuan --recover -o OUT.gif saves it\n",
                   maker.SpoolPath().c_str());
    }
    return 1;
  }
  // The frames the save wrote (reading a long recording's file back would
  // take as much memory as the file is large).
  const int in_file = static_cast<int>(recorder.State().maker.FrameCount());
  if (to_standard_output && !staged.Send(error)) {
    std::fprintf(stderr, "moyuan: cannot write standard output: %s; the GIF is kept in %s\n", error.c_str(),
                 staged.File().c_str());
    return 1;
  }
  std::fprintf(report, "saved %d frames (%.1f seconds) to %s\n", in_file,
               std::chrono::duration<double>(recorded_for).count(), output_name.c_str());
  std::fflush(report);
  if (!stopped_because.empty()) {
    std::fprintf(stderr, "moyuan: the recording stopped early (%s); the %d frames before were saved to %s\n",
                 stopped_because.c_str(), in_file, output_name.c_str());
    return 1;
  }
  return 0;
}

}  // namespace moyuan::host
