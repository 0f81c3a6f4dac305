// Picking the capture rectangle with the mouse: press, drag, release, move, F3.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"

namespace moyuan::app::testing {
namespace {

using Log = std::vector<std::string>;

class RegionPicking : public RecorderTest {
 protected:
  void SetUp() override {
    recorder.OnMainWindowCreated();
    platform.log.clear();
  }
  std::string Box(EditBox box) { return platform.boxes[box]; }
  void MoveAndTick(std::int32_t x, std::int32_t y) {
    platform.pointer = {x, y};
    TickRunningTimers();
  }
};

TEST_F(RegionPicking, PressDragReleaseMoveF3FillsTheFourEdges) {
  recorder.BeginFirstCorner();
  EXPECT_EQ(platform.log, (Log{"SetTimerPeriod first_corner_timer 10", "SetTimerPeriod second_corner_timer 0"}));
  MoveAndTick(30, 40);
  MoveAndTick(100, 80);
  EXPECT_EQ(Box(EditBox::LeftEdge), "100");
  EXPECT_EQ(Box(EditBox::TopEdge), "80");
  EXPECT_EQ(Box(EditBox::RightEdge), "");

  platform.log.clear();
  recorder.BeginSecondCorner();
  EXPECT_EQ(platform.log, (Log{"SetTimerPeriod first_corner_timer 0", "SetTimerPeriod second_corner_timer 10"}));
  MoveAndTick(300, 200);
  MoveAndTick(420, 320);
  recorder.OnHotKey(recorder.State().hot_key_freeze);
  MoveAndTick(500, 500);  // no tracker runs any more

  EXPECT_EQ(Box(EditBox::LeftEdge), "100");
  EXPECT_EQ(Box(EditBox::TopEdge), "80");
  EXPECT_EQ(Box(EditBox::RightEdge), "420");
  EXPECT_EQ(Box(EditBox::BottomEdge), "320");
  EXPECT_EQ(platform.Period(Timer::FirstCorner), 0);
  EXPECT_EQ(platform.Period(Timer::SecondCorner), 0);

  recorder.StartRecording();
  EXPECT_EQ(recorder.State().animation_settings.Width, 320);
  EXPECT_EQ(recorder.State().animation_settings.Depth, 240);
}

TEST_F(RegionPicking, EachCoordinateReadsThePointerAfresh) {
  platform.pointer = {-5, -1200};  // a monitor left of and above the primary one
  recorder.TrackFirstCorner();
  recorder.TrackSecondCorner();
  EXPECT_EQ(platform.log, (Log{"PointerPosition", "SetBoxText left_edge_box -5", "PointerPosition",
                               "SetBoxText top_edge_box -1200", "PointerPosition", "SetBoxText right_edge_box -5",
                               "PointerPosition", "SetBoxText bottom_edge_box -1200"}));
}

TEST_F(RegionPicking, ReleaseWithoutATickKeepsTheOldFirstCorner) {
  SetRect(1, 2, 3, 4);
  recorder.BeginFirstCorner();
  recorder.BeginSecondCorner();
  MoveAndTick(50, 60);
  EXPECT_EQ(Box(EditBox::LeftEdge), "1");
  EXPECT_EQ(Box(EditBox::TopEdge), "2");
  EXPECT_EQ(Box(EditBox::RightEdge), "50");
  EXPECT_EQ(Box(EditBox::BottomEdge), "60");
}

TEST_F(RegionPicking, F3WithoutASecondCornerTrackerChangesNothing) {
  SetRect(1, 2, 3, 4);
  const auto freeze = recorder.State().hot_key_freeze;
  recorder.OnHotKey(freeze);  // idle
  recorder.OnHotKey(freeze);  // twice
  EXPECT_EQ(platform.log, (Log{"SetTimerPeriod second_corner_timer 0", "SetTimerPeriod second_corner_timer 0"}));

  recorder.BeginFirstCorner();  // first corner: F3 leaves its tracker running
  recorder.OnHotKey(freeze);
  EXPECT_EQ(platform.Period(Timer::FirstCorner), 10);
  MoveAndTick(7, 8);
  EXPECT_EQ(Box(EditBox::LeftEdge), "7");
  EXPECT_EQ(Box(EditBox::RightEdge), "3");
  EXPECT_EQ(Box(EditBox::BottomEdge), "4");
}

// F1 while the second corner still follows the pointer: the frame size is
// fixed at the start, each capture uses the boxes' values of its tick.
TEST_F(RegionPicking, SecondCornerKeepsMovingDuringARecording) {
  SetRect(100, 100, 100, 100);
  recorder.BeginSecondCorner();
  MoveAndTick(300, 250);
  recorder.OnHotKey(recorder.State().hot_key_start);
  EXPECT_EQ(recorder.State().animation_settings.Width, 200);
  EXPECT_EQ(recorder.State().animation_settings.Depth, 150);

  platform.pointer = {250, 200};
  platform.log.clear();
  TickRunningTimers();  // capture_timer captures with 300,250; then second_corner_timer moves the corner
  EXPECT_EQ(platform.Calls("Capture"), Log{"Capture 100,100 200x150"});
  EXPECT_EQ(Box(EditBox::RightEdge), "250");

  platform.log.clear();
  TickRunningTimers();
  EXPECT_EQ(platform.Calls("Capture"), Log{"Capture 100,100 150x100"});
  EXPECT_EQ(ReadBmpInfo(Frame()).width, 200);
  EXPECT_EQ(ReadBmpInfo(Frame()).height, 150);
}

}  // namespace
}  // namespace moyuan::app::testing
