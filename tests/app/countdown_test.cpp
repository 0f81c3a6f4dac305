// 倒计时: a start may count down before its first frame. The countdown is
// shown over the rectangle and gone from the screen before anything is
// captured; F2 or the window closing cancels it without a trace, and the
// other keys wait for the recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

using Countdown = RecorderTest;

std::string Scratch(const std::string& name) {
  static const moyuan::testing::TempDir kDir;
  return kDir.File("moyuan-countdown-" + name);
}

std::size_t FilesIn(const std::string& folder) {
  std::error_code error;
  const auto entries = std::filesystem::directory_iterator(folder, error);
  return error ? 0 : static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

// Index of the first log line starting with `prefix` at or after `from`;
// the log's size when there is none.
std::size_t Find(const std::vector<std::string>& log, const std::string& prefix, std::size_t from = 0) {
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].rfind(prefix, 0) == 0) return i;
  }
  return log.size();
}

// Runs the countdown's ticks as its timer would, each after the period the
// recorder set; the milliseconds from the start to the capture's start.
std::int32_t RunCountdown(Recorder& recorder, FakePlatform& platform) {
  std::int32_t elapsed = 0;
  for (int guard = 0; recorder.CountingDown() && guard < 100; ++guard) {
    elapsed += platform.Period(Timer::kCountdown);
    recorder.OnTimer(Timer::kCountdown);
  }
  return elapsed;
}

TEST_F(Countdown, CountsThenCapturesOnlyOnceTheNumberIsGone) {
  for (const std::int32_t seconds : {1, 3, 5}) {
    SCOPED_TRACE(seconds);
    FakePlatform platform;
    Recorder recorder(platform, platform);
    platform.remembered_numbers[Choice::kCountdown] = seconds;
    recorder.OnMainWindowCreated();
    platform.boxes[EditBox::kLeftEdge] = "10";
    platform.boxes[EditBox::kTopEdge] = "20";
    platform.boxes[EditBox::kRightEdge] = "110";
    platform.boxes[EditBox::kBottomEdge] = "70";
    platform.log.clear();

    ASSERT_TRUE(recorder.StartRecording());
    EXPECT_TRUE(recorder.CountingDown());
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(platform.main_visible) << "the window is hidden during the countdown";
    ASSERT_EQ(platform.countdown_shown, seconds);
    EXPECT_EQ(platform.countdown_area, (ScreenRect{10, 20, 100, 50})) << "over the rectangle";
    EXPECT_EQ(platform.outline, (ScreenRect{10, 20, 100, 50})) << "the outline shows what will be recorded";
    EXPECT_EQ(platform.Period(Timer::kCapture), 0);
    EXPECT_EQ(FilesIn(platform.spool_folder), 0u) << "nothing spooled before the first frame";

    // It lasts the seconds chosen, and the numbers count down one a second.
    EXPECT_EQ(RunCountdown(recorder, platform), seconds * 1000);
    EXPECT_TRUE(recorder.Recording());
    std::vector<std::string> shown;
    for (const std::string& line : platform.Calls("ShowCountdown ")) shown.push_back(line.substr(14));
    std::vector<std::string> expected;
    for (std::int32_t left = seconds; left >= 1; --left) expected.push_back(std::to_string(left));
    EXPECT_EQ(shown, expected);

    // Hidden before the first picture is even asked for, and never shown again.
    const std::size_t hidden = Find(platform.log, "HideCountdown");
    const std::size_t asked = Find(platform.log, "PrepareCapture");
    ASSERT_LT(asked, platform.log.size());
    EXPECT_LT(hidden, asked);
    EXPECT_EQ(Find(platform.log, "ShowCountdown", hidden), platform.log.size());
    EXPECT_EQ(platform.Period(Timer::kCountdown), 0);
    EXPECT_EQ(platform.Period(Timer::kCapture), 100);

    for (int i = 0; i < 3; ++i) recorder.OnTimer(Timer::kCapture);
    EXPECT_LT(hidden, Find(platform.log, "Capture "));
    const std::string out = Scratch("counted-" + std::to_string(seconds) + ".gif");
    platform.save_answers = {out};
    recorder.StopAndSave();
    EXPECT_EQ(FramesIn(out), 3);
  }
}

// The keys and the window during the countdown, case by case: what it does
// to the countdown, and whether the recording then comes.
TEST_F(Countdown, KeysAndClosingDuringTheCountdown) {
  struct Case {
    const char* name;
    std::function<void(Recorder&, FakePlatform&)> during;
    bool cancels;
  };
  const Case cases[] = {
      {"F1 is ignored", [](Recorder& r, FakePlatform&) { r.OnHotKey(r.State().hot_key_start); }, false},
      {"F9 is ignored", [](Recorder& r, FakePlatform&) { r.OnHotKey(r.State().hot_key_pause); }, false},
      {"F3 is ignored", [](Recorder& r, FakePlatform&) { r.OnHotKey(r.State().hot_key_freeze); }, false},
      {"F2 cancels", [](Recorder& r, FakePlatform&) { r.OnHotKey(r.State().hot_key_stop); }, true},
      {"closing cancels", [](Recorder& r, FakePlatform&) { EXPECT_TRUE(r.OnCloseRequested()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    Recorder recorder(platform, platform);
    platform.remembered_numbers[Choice::kCountdown] = 3;
    recorder.OnMainWindowCreated();
    platform.boxes[EditBox::kLeftEdge] = "0";
    platform.boxes[EditBox::kTopEdge] = "0";
    platform.boxes[EditBox::kRightEdge] = "40";
    platform.boxes[EditBox::kBottomEdge] = "30";
    ASSERT_TRUE(recorder.StartRecording());
    recorder.OnTimer(Timer::kCountdown);  // "2" is up
    platform.log.clear();

    c.during(recorder, platform);
    EXPECT_FALSE(recorder.Paused());
    if (!c.cancels) {
      EXPECT_TRUE(recorder.CountingDown());
      EXPECT_EQ(platform.countdown_shown, 2) << "the countdown went on where it was";
      EXPECT_TRUE(platform.Calls("ShowCountdown").empty());
      EXPECT_FALSE(platform.main_visible);
      EXPECT_EQ(platform.Period(Timer::kCountdown), 1000);
      EXPECT_FALSE(platform.notes.empty());
      RunCountdown(recorder, platform);
      ASSERT_TRUE(recorder.Recording());
      recorder.OnTimer(Timer::kCapture);
      recorder.OnTimer(Timer::kCapture);
      const std::string out = Scratch(std::string("after-") + c.name + ".gif");
      platform.save_answers = {out};
      recorder.StopAndSave();
      EXPECT_EQ(FramesIn(out), 2);
      continue;
    }
    // Undone: the window back, nothing shown, open, asked, spooled or recorded.
    EXPECT_FALSE(recorder.CountingDown());
    EXPECT_FALSE(recorder.Recording());
    EXPECT_TRUE(platform.main_visible);
    EXPECT_FALSE(platform.countdown_shown.has_value());
    EXPECT_FALSE(platform.outline.has_value());
    EXPECT_EQ(platform.capture_closes, platform.capture_opens);
    EXPECT_EQ(platform.Period(Timer::kCountdown), 0);
    EXPECT_EQ(platform.Period(Timer::kCapture), 0);
    EXPECT_TRUE(platform.dialogs.empty()) << "a save dialog for nothing";
    EXPECT_TRUE(platform.questions.empty());
    EXPECT_TRUE(platform.Calls("PrepareCapture").empty());
    EXPECT_EQ(FilesIn(platform.spool_folder), 0u);
    // A tick that was already waiting changes nothing.
    recorder.OnTimer(Timer::kCountdown);
    recorder.OnTimer(Timer::kCapture);
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(recorder.State().maker.FrameCount(), 0u);
    EXPECT_FALSE(recorder.HasUnsavedRecording());
    // And F1 counts down afresh.
    platform.log.clear();
    ASSERT_TRUE(recorder.StartRecording());
    EXPECT_EQ(platform.countdown_shown, 3);
  }
}

// A recording saved before the countdown stays saveable when the countdown
// is cancelled: the new one never began.
TEST_F(Countdown, CancellingKeepsTheLastRecording) {
  recorder_.OnMainWindowCreated();
  SetRect(0, 0, 40, 30);
  ASSERT_TRUE(recorder_.StartRecording());
  for (int i = 0; i < 4; ++i) recorder_.OnTimer(Timer::kCapture);
  platform_.save_answers = {Scratch("kept.gif")};
  recorder_.StopAndSave();
  ASSERT_EQ(FramesIn(Scratch("kept.gif")), 4);

  recorder_.OnCountdownChosen(5);
  ASSERT_TRUE(recorder_.StartRecording());
  recorder_.StopAndSave();
  EXPECT_FALSE(recorder_.CountingDown());
  EXPECT_EQ(recorder_.State().maker.FrameCount(), 4u);
}

TEST_F(Countdown, TheChoiceIsRememberedAndNoneIsTheDefault) {
  recorder_.OnMainWindowCreated();
  EXPECT_EQ(recorder_.Countdown(), 0);
  SetRect(0, 0, 40, 30);
  // None: the capture starts at once, as it always has.
  platform_.log.clear();
  ASSERT_TRUE(recorder_.StartRecording());
  EXPECT_TRUE(recorder_.Recording());
  EXPECT_TRUE(platform_.Calls("ShowCountdown").empty());
  EXPECT_TRUE(platform_.Calls("SetTimerPeriod countdown_timer").empty());
  EXPECT_EQ(platform_.Period(Timer::kCapture), 100);

  platform_.log.clear();
  recorder_.OnCountdownChosen(3);
  EXPECT_EQ(platform_.log, (std::vector<std::string>{"RememberNumber Countdown 3"}));
  // Taken up by the next run's window; a number no menu offers is held to
  // what the recorder accepts.
  struct Case {
    std::int32_t remembered;
    std::int32_t used;
  };
  for (const Case c : {Case{3, 3}, Case{5, 5}, Case{0, 0}, Case{-4, 0}, Case{100000, Recorder::kMaxCountdown}}) {
    FakePlatform next;
    next.remembered_numbers[Choice::kCountdown] = c.remembered;
    Recorder again(next, next);
    again.OnMainWindowCreated();
    EXPECT_EQ(again.Countdown(), c.used) << c.remembered;
  }
}

}  // namespace
}  // namespace moyuan::app::testing
