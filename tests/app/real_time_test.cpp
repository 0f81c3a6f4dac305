// 按延时实时录制: a frame every delay instead of every 100 ms, and delays
// that add up to the time recorded however late the ticks come.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

using std::chrono::milliseconds;
using RealTime = RecorderTest;

std::string Scratch(const std::string& name) {
  static const moyuan::testing::TempDir kDir;
  return kDir.File("moyuan-real-time-" + name);
}

// The time recorded is 2 s 370 ms in all: ticks on time, late, missed for a
// while, and a pause of 4 s that does not count. Each frame's delay is how
// long it was the newest picture: from its tick to the next one, the pause
// or the stop.
TEST_F(RealTime, DelaysAddUpToTheTimeRecordedWithTheFrameThreadOrWithout) {
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "frames prepared on a thread" : "frames added on the tick");
    FakePlatform platform;
    Recorder recorder(platform, platform);
    if (threaded) recorder.PrepareFramesOnAThread();
    platform.remembered[Choice::kRealTime] = true;
    recorder.OnMainWindowCreated();
    ASSERT_TRUE(recorder.RealTime());
    platform.boxes[EditBox::kLeftEdge] = "0";
    platform.boxes[EditBox::kTopEdge] = "0";
    platform.boxes[EditBox::kRightEdge] = "40";
    platform.boxes[EditBox::kBottomEdge] = "30";
    platform.boxes[EditBox::kDelay] = "5";
    ASSERT_TRUE(recorder.StartRecording());
    EXPECT_EQ(platform.Period(Timer::kCapture), 50) << "a tick every delay";

    std::int64_t recorded_ms = 0;
    const auto tick_after = [&](int ms) {
      platform.now += milliseconds(ms);
      recorded_ms += ms;
      recorder.OnTimer(Timer::kCapture);
    };
    tick_after(50);   // frame 0, which stands from the start
    tick_after(50);   // frame 1
    tick_after(130);  // frame 2: ticks missed while frame 1 was the newest
    tick_after(52);   // frame 3
    tick_after(700);  // frame 4: the machine stalled
    tick_after(48);   // frame 5, then a pause 20 ms after its tick
    platform.now += milliseconds(20);
    recorded_ms += 20;
    ASSERT_TRUE(recorder.TogglePause());
    platform.now += milliseconds(4000);  // paused: not recorded
    ASSERT_TRUE(recorder.TogglePause());
    EXPECT_EQ(platform.Period(Timer::kCapture), 50) << "resumed at the same rhythm";
    tick_after(50);    // frame 6, which stands from the resume
    tick_after(1250);  // frame 7
    platform.now += milliseconds(20);
    recorded_ms += 20;
    tick_after(0);     // frame 8, taken as the stop comes

    const std::string out = Scratch(threaded ? "threaded.gif" : "on-tick.gif");
    platform.save_answers = {out};
    recorder.StopAndSave();
    const std::vector<int> delays = DelaysIn(out);
    EXPECT_EQ(delays, (std::vector<int>{10, 13, 5, 70, 5, 2, 130, 2, 1}));
    // The last frame was on the screen for no time at all: it gets the
    // least a GIF frame can have, the one hundredth beyond the time.
    EXPECT_EQ(std::accumulate(delays.begin(), delays.end() - 1, 0), recorded_ms / 10);
  }
}

// The sum is the time recorded to the hundredth however the ticks fall
// between hundredths: rounding does not add up over a long recording.
TEST_F(RealTime, OddTicksDoNotAddUpRoundingErrors) {
  platform_.remembered[Choice::kRealTime] = true;
  recorder_.OnMainWindowCreated();
  SetRect(0, 0, 8, 8);
  platform_.boxes[EditBox::kDelay] = "3";
  ASSERT_TRUE(recorder_.StartRecording());
  EXPECT_EQ(platform_.Period(Timer::kCapture), 30);
  std::int64_t recorded_us = 0;
  for (int i = 0; i < 400; ++i) {
    const int step_us = 30000 + (i % 7) * 1337;  // never a whole hundredth
    platform_.now += std::chrono::microseconds(step_us);
    recorded_us += step_us;
    recorder_.OnTimer(Timer::kCapture);
  }
  platform_.now += std::chrono::microseconds(15555);  // the stop, between ticks
  recorded_us += 15555;
  const std::string out = Scratch("odd.gif");
  platform_.save_answers = {out};
  recorder_.StopAndSave();
  const std::vector<int> delays = DelaysIn(out);
  ASSERT_EQ(delays.size(), 400u);
  const int sum = std::accumulate(delays.begin(), delays.end(), 0);
  EXPECT_NEAR(sum, static_cast<double>(recorded_us) / 10000, 1.0);
}

// The delays real time refuses, and what stays as it was without it.
TEST_F(RealTime, ShortestDelayAndTheCapturePeriod) {
  struct Case {
    const char* name;
    bool real_time;
    const char* delay;
    bool starts;
    std::int32_t period;
  };
  const Case cases[] = {
      {"real time, 0", true, "0", false, 0},
      {"real time, 1", true, "1", false, 0},
      {"real time, 2: fifty a second", true, "2", true, 20},
      {"real time, empty is 60", true, "", true, 600},
      {"real time, the longest", true, "65535", true, 655350},
      {"off, 0: every 100 ms as always", false, "0", true, 100},
      {"off, 5: every 100 ms as always", false, "5", true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    Recorder recorder(platform, platform);
    recorder.UseRealTime(c.real_time);
    platform.boxes[EditBox::kDelay] = c.delay;
    EXPECT_EQ(recorder.StartRecording(), c.starts);
    EXPECT_EQ(platform.Period(Timer::kCapture), c.period);
    EXPECT_EQ(platform.marked[EditBox::kDelay], !c.starts);
    if (!c.starts) {
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_NE(platform.messages[0].second.find(std::string("“") + c.delay + "”"), std::string::npos)
          << platform.messages[0].second;
      EXPECT_TRUE(platform.main_visible);
    }
  }
}

TEST_F(RealTime, TheChoiceIsRememberedAndOffByDefault) {
  recorder_.OnMainWindowCreated();
  EXPECT_FALSE(recorder_.RealTime());
  platform_.log.clear();
  recorder_.OnRealTimeChosen(true);
  EXPECT_EQ(platform_.log, (std::vector<std::string>{"RememberChoice RealTime on"}));
  FakePlatform next;
  next.remembered = platform_.remembered;
  Recorder again(next, next);
  again.OnMainWindowCreated();
  EXPECT_TRUE(again.RealTime());
}

}  // namespace
}  // namespace moyuan::app::testing
