// Screen capture that must be opened for a recording (a desktop portal that
// asks the user): opened at every start before anything changes, closed at
// the stop, and a refusal told to the user instead of recording empty frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

using ScreenCapture = RecorderTest;

TEST_F(ScreenCapture, OpensAtEveryStartWhileTheWindowIsShownAndClosesAtTheStop) {
  SetRect(0, 0, 64, 48);
  StartAfresh(recorder_, platform_);
  EXPECT_EQ(platform_.capture_opens, 1);
  EXPECT_TRUE(platform_.main_visible_at_open) << "a consent dialog of the desktop may need the window";
  EXPECT_FALSE(platform_.main_visible);
  StartAfresh(recorder_, platform_);  // stopped, then opened again
  EXPECT_EQ(platform_.capture_opens, 2);
  EXPECT_EQ(platform_.capture_closes, 1);
  recorder_.StopAndSave();
  EXPECT_EQ(platform_.capture_closes, 2);
  EXPECT_TRUE(platform_.messages.empty());
}

TEST_F(ScreenCapture, RefusalIsToldAndChangesNothing) {
  // A first recording whose animation must survive the refused start.
  SetRect(0, 0, 64, 48);
  StartAfresh(recorder_, platform_);
  TickRunningTimers();
  TickRunningTimers();
  recorder_.StopAndSave();  // cancelled
  const Bytes last_frame = Frame();

  platform_.capture_refusal = "桌面没有提供屏幕录制门户";
  SetRect(0, 0, 320, 240);
  platform_.log.clear();
  StartAfresh(recorder_, platform_);
  ASSERT_EQ(platform_.messages.size(), 1u);
  EXPECT_EQ(platform_.messages[0].first, "墨鸢动画录制");
  EXPECT_EQ(platform_.messages[0].second, "无法录制屏幕：桌面没有提供屏幕录制门户");
  EXPECT_TRUE(platform_.main_visible);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
  EXPECT_EQ(platform_.log, (std::vector<std::string>{"BoxText delay_box",
                                                     "ShowMessage 墨鸢动画录制: 无法录制屏幕：桌面没有提供屏幕录制门户"}));
  EXPECT_EQ(recorder_.State().animation_settings.Width, 64);
  EXPECT_EQ(Frame(), last_frame);

  // The old animation can still be saved.
  const moyuan::testing::TempDir dir;
  const std::string path = dir.File("refused_start.gif");
  platform_.save_answers = {path};
  recorder_.StopAndSave();
  EXPECT_EQ(platform_.messages.size(), 1u) << "the save of the old frames failed";
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  std::filesystem::remove(path);
}

TEST_F(ScreenCapture, AnOpeningGivenUpForAStopShowsNothing) {
  platform_.capture_refusal = "";
  StartAfresh(recorder_, platform_);
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_TRUE(platform_.main_visible);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
}

TEST_F(ScreenCapture, PicturesWithTheDesktopsPointerGetNoPointerPictureOfOurs) {
  SetRect(100, 100, 420, 340);
  platform_.pointer = {150, 120};
  platform_.frames_need_pointer = false;
  StartAfresh(recorder_, platform_);
  recorder_.CaptureFrame();
  // Only the screen: no arrow anywhere in the frame.
  ExpectFrame(Frame(), 320, 240, [](std::int32_t x, std::int32_t y) { return ScreenPixel(100 + x, 100 + y); },
              {-1000, -1000});
}

// The source hears of the first tick's area before the clock starts, so
// that it can ask for that picture ahead as it does between ticks: the
// same area the tick then captures, clipped to the screen, none when the
// rectangle lies off it.
TEST_F(ScreenCapture, TheFirstTicksAreaIsToldBeforeTheClockStarts) {
  struct Case {
    const char* what;
    std::optional<CaptureRect> rect;  // none: the whole screen
    std::optional<ScreenRect> monitor;
    std::optional<std::string> area;  // none: nothing to capture
  };
  const std::vector<Case> cases = {
      {"a rectangle", CaptureRect{10, 20, 110, 70}, std::nullopt, "10,20 100x50"},
      {"a rectangle over the edge", CaptureRect{600, 400, 700, 500}, std::nullopt, "600,400 40x80"},
      {"a rectangle off the screen", CaptureRect{700, 500, 800, 600}, std::nullopt, std::nullopt},
      {"the whole screen", std::nullopt, std::nullopt, "0,0 640x480"},
      {"the primary monitor", std::nullopt, ScreenRect{320, 0, 320, 240}, "320,0 320x240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rect) {
      SetRect(c.rect->left, c.rect->top, c.rect->right, c.rect->bottom);
    } else {
      for (EditBox box : {EditBox::kRightEdge, EditBox::kLeftEdge, EditBox::kTopEdge, EditBox::kBottomEdge})
        platform_.boxes[box] = "";
    }
    platform_.monitor = c.monitor;
    platform_.log.clear();
    StartAfresh(recorder_, platform_);
    const std::vector<std::string> told = platform_.Calls("PrepareCapture");
    const std::vector<std::string> clock = platform_.Calls("SetTimerPeriod capture_timer");
    if (!c.area) {
      EXPECT_TRUE(told.empty());
    } else {
      ASSERT_EQ(told, std::vector<std::string>{"PrepareCapture " + *c.area});
      const auto at = [&](const std::string& line) {
        return std::find(platform_.log.begin(), platform_.log.end(), line) - platform_.log.begin();
      };
      ASSERT_EQ(clock.size(), 1u);
      EXPECT_LT(at(told[0]), at(clock[0]));
      platform_.log.clear();
      recorder_.CaptureFrame();
      EXPECT_EQ(platform_.Calls("Capture"), std::vector<std::string>{"Capture " + *c.area});
    }
    recorder_.StopAndSave();  // cancelled
  }
  EXPECT_TRUE(platform_.faults.empty());
}

}  // namespace
}  // namespace moyuan::app::testing
