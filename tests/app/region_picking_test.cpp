// Picking the capture rectangle with the mouse: press, drag, release, move, F3.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"

namespace moyuan::app::testing {
namespace {

using Log = std::vector<std::string>;

// RegionPicking's SetUp runs OnMainWindowCreated and then clears the log, so each test's log holds
// only what the test itself triggers.
class RegionPicking : public RecorderTest {
 protected:
  void SetUp() override {
    recorder_.OnMainWindowCreated();
    platform_.log.clear();
  }
  std::string Box(EditBox box) { return platform_.boxes[box]; }
  // Moves the fake pointer, then fires every running timer, so only trackers started by a Begin
  // call follow the pointer.
  void MoveAndTick(std::int32_t x, std::int32_t y) {
    platform_.pointer = {x, y};
    TickRunningTimers();
  }
};

TEST_F(RegionPicking, PressDragReleaseMoveF3FillsTheFourEdges) {
  recorder_.BeginFirstCorner();
  // Beginning the first corner gives its timer period 10 and sets the second corner's timer to 0,
  // in that order.
  EXPECT_EQ(platform_.log, (Log{"SetTimerPeriod first_corner_timer 10", "SetTimerPeriod second_corner_timer 0"}));
  MoveAndTick(30, 40);
  MoveAndTick(100, 80);
  // After two ticks the first-corner boxes hold the last position, 100,80, and the right edge is
  // still empty.
  EXPECT_EQ(Box(EditBox::kLeftEdge), "100");
  EXPECT_EQ(Box(EditBox::kTopEdge), "80");
  EXPECT_EQ(Box(EditBox::kRightEdge), "");

  platform_.log.clear();
  recorder_.BeginSecondCorner();
  EXPECT_EQ(platform_.log, (Log{"SetTimerPeriod first_corner_timer 0", "SetTimerPeriod second_corner_timer 10"}));
  MoveAndTick(300, 200);
  MoveAndTick(420, 320);
  // hot_key_freeze stops the second-corner tracker, so the move to 500,500 changes no box.
  recorder_.OnHotKey(recorder_.State().hot_key_freeze);
  MoveAndTick(500, 500);  // no tracker runs any more

  EXPECT_EQ(Box(EditBox::kLeftEdge), "100");
  EXPECT_EQ(Box(EditBox::kTopEdge), "80");
  EXPECT_EQ(Box(EditBox::kRightEdge), "420");
  EXPECT_EQ(Box(EditBox::kBottomEdge), "320");
  EXPECT_EQ(platform_.Period(Timer::kFirstCorner), 0);
  EXPECT_EQ(platform_.Period(Timer::kSecondCorner), 0);

  // The picked boxes give a size of 420 - 100 = 320 by 320 - 80 = 240.
  recorder_.StartRecording();
  EXPECT_EQ(recorder_.State().animation_settings.Width, 320);
  EXPECT_EQ(recorder_.State().animation_settings.Depth, 240);
}

TEST_F(RegionPicking, EachCoordinateReadsThePointerAfresh) {
  platform_.pointer = {-5, -1200};  // a monitor left of and above the primary one
  recorder_.TrackFirstCorner();
  recorder_.TrackSecondCorner();
  // Each coordinate gets its own PointerPosition call before its box is written, four reads in
  // all; negative values are written unchanged.
  EXPECT_EQ(platform_.log, (Log{"PointerPosition", "SetBoxText left_edge_box -5", "PointerPosition",
                               "SetBoxText top_edge_box -1200", "PointerPosition", "SetBoxText right_edge_box -5",
                               "PointerPosition", "SetBoxText bottom_edge_box -1200"}));
}

TEST_F(RegionPicking, ReleaseWithoutATickKeepsTheOldFirstCorner) {
  SetRect(1, 2, 3, 4);
  recorder_.BeginFirstCorner();
  recorder_.BeginSecondCorner();
  // BeginSecondCorner stops the first-corner timer before it ever ticks, so left and top keep 1
  // and 2.
  MoveAndTick(50, 60);
  EXPECT_EQ(Box(EditBox::kLeftEdge), "1");
  EXPECT_EQ(Box(EditBox::kTopEdge), "2");
  EXPECT_EQ(Box(EditBox::kRightEdge), "50");
  EXPECT_EQ(Box(EditBox::kBottomEdge), "60");
}

TEST_F(RegionPicking, F3WithoutASecondCornerTrackerChangesNothing) {
  SetRect(1, 2, 3, 4);
  const auto freeze = recorder_.State().hot_key_freeze;
  recorder_.OnHotKey(freeze);  // idle
  recorder_.OnHotKey(freeze);  // twice
  // The freeze key sets the second-corner period to 0 even when nothing runs, and it does so again
  // on each press.
  EXPECT_EQ(platform_.log, (Log{"SetTimerPeriod second_corner_timer 0", "SetTimerPeriod second_corner_timer 0"}));

  // The freeze key only stops the second-corner timer, so the first-corner timer keeps period 10.
  recorder_.BeginFirstCorner();  // first corner: F3 leaves its tracker running
  recorder_.OnHotKey(freeze);
  EXPECT_EQ(platform_.Period(Timer::kFirstCorner), 10);
  MoveAndTick(7, 8);
  EXPECT_EQ(Box(EditBox::kLeftEdge), "7");
  EXPECT_EQ(Box(EditBox::kRightEdge), "3");
  EXPECT_EQ(Box(EditBox::kBottomEdge), "4");
}

// F1 while the second corner still follows the pointer: the frame size is
// fixed at the start, each capture uses the boxes' values of its tick.
TEST_F(RegionPicking, SecondCornerKeepsMovingDuringARecording) {
  SetRect(100, 100, 100, 100);
  recorder_.BeginSecondCorner();
  MoveAndTick(300, 250);
  // The start key fixes the size from the boxes: 300 - 100 = 200 by 250 - 100 = 150.
  recorder_.OnHotKey(recorder_.State().hot_key_start);
  EXPECT_EQ(recorder_.State().animation_settings.Width, 200);
  EXPECT_EQ(recorder_.State().animation_settings.Depth, 150);

  platform_.pointer = {250, 200};
  platform_.log.clear();
  TickRunningTimers();  // capture_timer captures with 300,250; then second_corner_timer moves the corner
  EXPECT_EQ(platform_.Calls("Capture"), Log{"Capture 100,100 200x150"});
  EXPECT_EQ(Box(EditBox::kRightEdge), "250");

  platform_.log.clear();
  TickRunningTimers();
  // The corner is now 250,200, so the capture is 150x100, but the frame keeps the 200x150 fixed at
  // the start.
  EXPECT_EQ(platform_.Calls("Capture"), Log{"Capture 100,100 150x100"});
  EXPECT_EQ(ReadBmpInfo(Frame()).width, 200);
  EXPECT_EQ(ReadBmpInfo(Frame()).height, 150);
}

}  // namespace
}  // namespace moyuan::app::testing
