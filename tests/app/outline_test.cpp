// The outline of the capture rectangle: where its bars go (outside the
// rectangle, only where the screen has room) and when the recorder shows,
// moves and hides it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/outline.h"
#include "tests/app/recorder_fixture.h"

namespace moyuan::app {

void PrintTo(const ScreenRect& rect, std::ostream* out) {
  *out << rect.left << "," << rect.top << " " << rect.width << "x" << rect.height;
}

namespace testing {
namespace {

using Outlines = std::vector<std::optional<ScreenRect>>;

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
  return std::int64_t{a.left} < std::int64_t{b.left} + b.width && std::int64_t{b.left} < std::int64_t{a.left} + a.width &&
         std::int64_t{a.top} < std::int64_t{b.top} + b.height && std::int64_t{b.top} < std::int64_t{a.top} + a.height;
}

TEST(OutlineBarsTest, LieOutsideTheAreaAndOnTheScreen) {
  constexpr std::int32_t kMax = 2147483647;
  struct Case {
    const char* name;
    ScreenRect area;
    std::vector<ScreenRect> bars;  // top, bottom, left, right
  };
  const Case cases[] = {
      {"in the middle", {100, 80, 320, 240}, {{98, 78, 324, 2}, {98, 320, 324, 2}, {98, 80, 2, 240}, {420, 80, 2, 240}}},
      {"at the top-left corner", {0, 0, 320, 240}, {{0, 240, 322, 2}, {320, 0, 2, 240}}},
      {"at the bottom-right corner", {320, 240, 320, 240}, {{318, 238, 322, 2}, {318, 240, 2, 240}}},
      {"one pixel from the left edge", {1, 50, 100, 100}, {{0, 48, 103, 2}, {0, 150, 103, 2}, {0, 50, 1, 100}, {101, 50, 2, 100}}},
      {"the whole screen", {0, 0, 640, 480}, {}},
      {"as wide as the screen", {0, 100, 640, 50}, {{0, 98, 640, 2}, {0, 150, 640, 2}}},
      {"empty", {10, 10, 0, 5}, {}},
      {"off the screen", {700, 10, 50, 50}, {}},
      {"at the end of the coordinates", {kMax - 10, kMax - 10, 10, 10}, {}},
  };
  const Size screen{640, 480};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ScreenRect> bars = OutlineBars(c.area, screen);
    EXPECT_EQ(bars, c.bars);
    for (const ScreenRect& bar : bars) {
      EXPECT_FALSE(Overlap(bar, c.area)) << ::testing::PrintToString(bar);
      EXPECT_TRUE(bar.left >= 0 && bar.top >= 0 && bar.left + bar.width <= screen.width &&
                  bar.top + bar.height <= screen.height)
          << ::testing::PrintToString(bar);
    }
  }
}

class Outline : public RecorderTest {
 protected:
  void SetUp() override {
    recorder_.OnMainWindowCreated();
    platform_.log.clear();
  }
  void MoveAndTick(std::int32_t x, std::int32_t y) {
    platform_.pointer = {x, y};
    TickRunningTimers();
  }
};

// It follows the second corner, once per change, and goes when the corner
// is frozen or a new first corner is picked.
TEST_F(Outline, FollowsTheRectangleWhilePicking) {
  recorder_.BeginFirstCorner();
  MoveAndTick(100, 80);
  EXPECT_EQ(platform_.outlines, Outlines{}) << "a first corner alone is no rectangle";
  recorder_.BeginSecondCorner();
  MoveAndTick(300, 200);
  MoveAndTick(300, 200);
  MoveAndTick(50, 60);    // reversed: nothing to capture
  MoveAndTick(700, 500);  // past the screen's corner: cut to it
  MoveAndTick(420, 320);
  EXPECT_EQ(platform_.outline, (ScreenRect{100, 80, 320, 240}));
  recorder_.OnHotKey(recorder_.State().hot_key_freeze);
  EXPECT_EQ(platform_.outlines, (Outlines{ScreenRect{100, 80, 200, 120}, std::nullopt, ScreenRect{100, 80, 540, 400},
                                          ScreenRect{100, 80, 320, 240}, std::nullopt}));

  recorder_.BeginSecondCorner();
  MoveAndTick(200, 200);
  recorder_.BeginFirstCorner();
  EXPECT_EQ(platform_.outline, std::nullopt);
}

// A recording of a rectangle shows it from the start to the stop (gone
// before the save dialog opens); a whole-screen recording shows none.
TEST_F(Outline, ShowsTheRecordedRectangleUntilTheStop) {
  struct Case {
    const char* name;
    std::vector<std::string> edges;  // left, top, right, bottom
    std::optional<ScreenRect> shown;
  };
  const Case cases[] = {
      {"a rectangle", {"100", "100", "420", "340"}, ScreenRect{100, 100, 320, 240}},
      {"partly off the screen", {"-50", "400", "200", "600"}, ScreenRect{0, 400, 200, 80}},
      {"the whole screen", {"", "", "", ""}, std::nullopt},
      {"three boxes: the whole screen", {"10", "20", "", "40"}, std::nullopt},
      {"wholly off the screen", {"700", "10", "800", "50"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.outlines.clear();
    SetEdges(c.edges[0], c.edges[1], c.edges[2], c.edges[3]);
    StartAfresh(recorder_, platform_);
    EXPECT_EQ(platform_.outline, c.shown);
    TickRunningTimers();
    TickRunningTimers();
    EXPECT_EQ(platform_.outline, c.shown);
    std::optional<ScreenRect> at_dialog{ScreenRect{-1, -1, -1, -1}};
    platform_.on_save_dialog = [&] { at_dialog = platform_.outline; };
    recorder_.StopAndSave();
    EXPECT_EQ(at_dialog, std::nullopt);
    EXPECT_EQ(platform_.outline, std::nullopt);
    EXPECT_EQ(platform_.outlines, c.shown ? (Outlines{c.shown, std::nullopt}) : Outlines{});
  }
}

// F3 during a recording ends the picking, not the recording's outline; a
// start the desktop refuses shows none.
TEST_F(Outline, FreezingDuringARecordingKeepsItsOutline) {
  SetRect(100, 100, 100, 100);
  recorder_.BeginSecondCorner();
  MoveAndTick(300, 250);
  recorder_.OnHotKey(recorder_.State().hot_key_start);
  MoveAndTick(320, 260);
  EXPECT_EQ(platform_.outline, (ScreenRect{100, 100, 220, 160}));
  recorder_.OnHotKey(recorder_.State().hot_key_freeze);
  EXPECT_EQ(platform_.outline, (ScreenRect{100, 100, 220, 160}));
  recorder_.StopAndSave();
  EXPECT_EQ(platform_.outline, std::nullopt);

  platform_.outlines.clear();
  platform_.capture_refusal = "没有门户";
  StartAfresh(recorder_, platform_);
  EXPECT_EQ(platform_.outlines, Outlines{});
}

}  // namespace
}  // namespace testing
}  // namespace moyuan::app
