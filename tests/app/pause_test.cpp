// 暂停/继续 (F9): a paused recording makes no frames, resumes into the same
// animation and spool, and is stopped, saved or left alone as any other.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

using Pause = RecorderTest;

// A function-local static, so the temporary folder is made on the first call and lasts until the
// program exits; the prefix keeps these names apart from other tests' scratch files.
std::string Scratch(const std::string& name) {
  static const moyuan::testing::TempDir kDir;
  return kDir.File("moyuan-pause-" + name);
}

TEST_F(Pause, PauseThenResumeKeepsEveryFrameAndAddsNoneMeanwhile) {
  recorder_.OnMainWindowCreated();
  // The pause key as the recorder holds it once the main window exists; the test needs it nonzero
  // to send it through OnHotKey.
  const std::int32_t f9 = recorder_.State().hot_key_pause;
  ASSERT_NE(f9, 0);
  SetRect(0, 0, 40, 30);
  ASSERT_TRUE(recorder_.StartRecording());
  // TickRunningTimers runs only timers with a nonzero period, so three rounds give three capture
  // ticks and three frames.
  for (int i = 0; i < 3; ++i) TickRunningTimers();
  ASSERT_EQ(recorder_.State().maker.FrameCount(), 3u);
  // A copy of the outline before the pause, compared afterwards to show the pause leaves it as it
  // was.
  const auto outline = platform_.outline;
  ASSERT_TRUE(outline.has_value());

  platform_.log.clear();
  recorder_.OnHotKey(f9);
  EXPECT_TRUE(recorder_.Paused());
  EXPECT_TRUE(recorder_.Recording());
  // Pausing sets the capture period to 0 and then shows the paused mark, and makes no other
  // platform call.
  EXPECT_EQ(platform_.log, (std::vector<std::string>{"SetTimerPeriod capture_timer 0", "ShowPaused 1"}));
  EXPECT_EQ(platform_.outline, outline) << "the outline stays while paused";
  // With the capture period at 0, these rounds call no capture handler, so the direct OnTimer
  // below is what checks that the recorder itself ignores a late tick.
  for (int i = 0; i < 5; ++i) TickRunningTimers();
  recorder_.OnTimer(Timer::kCapture);  // a tick already waiting when the pause came
  EXPECT_EQ(recorder_.State().maker.FrameCount(), 3u) << "a frame made while paused";

  platform_.log.clear();
  recorder_.OnHotKey(f9);
  EXPECT_FALSE(recorder_.Paused());
  // Resuming restores the 100 ms period and clears the paused mark.
  EXPECT_EQ(platform_.log, (std::vector<std::string>{"SetTimerPeriod capture_timer 100", "ShowPaused 0"}));
  for (int i = 0; i < 2; ++i) TickRunningTimers();
  // 3 frames before the pause plus 2 after the resume gives 5.
  EXPECT_EQ(recorder_.State().maker.FrameCount(), 5u);

  // A second pause and resume work alike; the animation stays one.
  EXPECT_TRUE(recorder_.TogglePause());
  // Still paused here, so this round adds nothing; the round after the resume adds the sixth
  // frame.
  TickRunningTimers();
  EXPECT_TRUE(recorder_.TogglePause());
  TickRunningTimers();

  const std::string out = Scratch("resumed.gif");
  // The fake platform answers the save dialog with this path.
  platform_.save_answers = {out};
  recorder_.StopAndSave();
  // All frames from both resumed stretches end up in one GIF.
  EXPECT_EQ(FramesIn(out), 6);
}

// F2 while paused stops and saves as usual, with every frame; F1 while
// paused is ignored as during a recording: still paused, nothing added.
TEST_F(Pause, TheOtherKeysWhilePaused) {
  recorder_.OnMainWindowCreated();
  SetRect(0, 0, 40, 30);
  ASSERT_TRUE(recorder_.StartRecording());
  for (int i = 0; i < 4; ++i) TickRunningTimers();
  ASSERT_TRUE(recorder_.TogglePause());

  platform_.log.clear();
  // F1 while paused leaves the recording paused and under way, keeps the capture period at 0,
  // leaves the main window as it was, and only adds a note.
  recorder_.OnHotKey(recorder_.State().hot_key_start);
  EXPECT_TRUE(recorder_.Paused());
  EXPECT_TRUE(recorder_.Recording());
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0) << "F1 resumed the capture";
  EXPECT_TRUE(platform_.Calls("SetMainWindowVisible").empty());
  ASSERT_FALSE(platform_.notes.empty());
  EXPECT_NE(platform_.notes.back().find("start ignored"), std::string::npos) << platform_.notes.back();
  EXPECT_EQ(recorder_.State().maker.FrameCount(), 4u);

  const std::string out = Scratch("stopped-while-paused.gif");
  platform_.save_answers = {out};
  // F2 while paused stops and saves like any stop, and also clears the paused state.
  recorder_.OnHotKey(recorder_.State().hot_key_stop);
  EXPECT_FALSE(recorder_.Recording());
  EXPECT_FALSE(recorder_.Paused());
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
  EXPECT_FALSE(platform_.outline.has_value()) << "the stop takes the outline away";
  EXPECT_EQ(FramesIn(out), 4);

  // The next recording starts unpaused.
  platform_.save_answers.clear();
  // The new recording must start unpaused, with the capture timer back at 100 ms.
  ASSERT_TRUE(StartAfresh(recorder_, platform_));
  EXPECT_FALSE(recorder_.Paused());
  EXPECT_EQ(platform_.Period(Timer::kCapture), 100);
}

// Pause with no recording under way does nothing but say so, whatever came
// before it.
TEST_F(Pause, WithoutARecordingNothingHappens) {
  // Each case reaches a state with no recording under way by a different route before the pause is
  // tried.
  struct Case {
    const char* name;
    std::function<void(Recorder&, FakePlatform&)> before;
  };
  const Case cases[] = {
      {"never started", [](Recorder&, FakePlatform&) {}},
      {"stopped, save cancelled",
       [](Recorder& recorder, FakePlatform& platform) {
         recorder.StartRecording();
         recorder.CaptureFrame();
         platform.save_answers.clear();
         recorder.StopAndSave();
       }},
      {"stopped while paused",
       [](Recorder& recorder, FakePlatform& platform) {
         recorder.StartRecording();
         recorder.CaptureFrame();
         recorder.TogglePause();
         platform.save_answers.clear();
         recorder.StopAndSave();
       }},
      {"start refused",
       [](Recorder& recorder, FakePlatform& platform) {
         // A delay box holding "x" makes StartRecording refuse, so no recording begins.
         platform.boxes[EditBox::kDelay] = "x";
         recorder.StartRecording();
       }},
  };
  for (const Case& c : cases) {
    // A fresh platform and recorder for each case, so no case sees another's state.
    FakePlatform platform;
    Recorder recorder(platform, platform);
    // These edges make a valid 40 by 30 rectangle, so only the bad delay can refuse a start.
    platform.boxes[EditBox::kLeftEdge] = "0";
    platform.boxes[EditBox::kTopEdge] = "0";
    platform.boxes[EditBox::kRightEdge] = "40";
    platform.boxes[EditBox::kBottomEdge] = "30";
    c.before(recorder, platform);
    // The frames already made (one in the two stopped cases), so the check below can show that a
    // later tick adds none.
    const std::size_t frames = recorder.State().maker.FrameCount();
    platform.log.clear();
    platform.notes.clear();
    EXPECT_FALSE(recorder.TogglePause()) << c.name;
    EXPECT_FALSE(recorder.Paused()) << c.name;
    // On failure, the message also shows the first logged call.
    EXPECT_TRUE(platform.log.empty()) << c.name << ": " << (platform.log.empty() ? "" : platform.log.front());
    // The pause only writes a single note, with no platform call.
    EXPECT_EQ(platform.notes.size(), 1u) << c.name;
    // A stray capture tick must not make a frame either.
    recorder.OnTimer(Timer::kCapture);
    EXPECT_EQ(recorder.State().maker.FrameCount(), frames) << c.name;
  }
}

}  // namespace
}  // namespace moyuan::app::testing
