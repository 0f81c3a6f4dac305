/*
 * Tests how the capture rectangle is read from the four edge boxes and fitted to the screen, using
 * a FakePlatform whose boxes map supplies the box texts and whose log records each BoxText read.
 * HasRegion checks the boxes one by one and stops early. ReadCaptureRect parses all four into a
 * CaptureRect. ClipToScreen turns that rectangle into a ScreenArea of origin and size, or nothing.
 * FitToScreen sorts it into inside, clipped, empty or off-screen.
 */
#include "app/region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/fake_platform.h"

namespace moyuan::app {
namespace {

using testing::FakePlatform;

// Only the empty string counts as empty, so a lone space passes; the log must show the boxes read
// only up to and including the first empty one.
TEST(HasRegion, NeedsAllFourEdgeBoxesNonEmpty) {
  struct Case {
    std::vector<std::string> texts;  // left_edge_box, top_edge_box, right_edge_box, bottom_edge_box
    bool has_region;
    int boxes_read;  // the test stops at the first empty box
  };
  const Case cases[] = {
      {{"", "", "", ""}, false, 1},
      {{"1", "2", "3", "4"}, true, 4},
      {{" ", " ", " ", " "}, true, 4},  // a space is filled
      {{"1", "", "3", "4"}, false, 2},
      {{"1", "2", "3", ""}, false, 4},
      {{"abc", "x", "y", "z"}, true, 4},
  };
  // The order in which HasRegion reads the boxes; the expected log is built from a prefix of it.
  const EditBox order[] = {EditBox::kLeftEdge, EditBox::kTopEdge, EditBox::kRightEdge, EditBox::kBottomEdge};
  for (const auto& c : cases) {
    FakePlatform platform;
    // A fresh platform per case keeps each case's log apart.
    for (int i = 0; i < 4; ++i) platform.boxes[order[i]] = c.texts[i];
    EXPECT_EQ(HasRegion(platform), c.has_region) << ::testing::PrintToString(c.texts);
    std::vector<std::string> expected;
    for (int i = 0; i < c.boxes_read; ++i) expected.push_back("BoxText " + testing::Name(order[i]));
    EXPECT_EQ(platform.log, expected) << ::testing::PrintToString(c.texts);
  }
}

// The texts expected to parse: a sign is kept, full-width digits read as 10, trailing letters are
// dropped ("200x" is 200), and empty gives 0; all four boxes are still read.
TEST(ReadCaptureRect, ReadsLeftTopRightBottomInThatOrder) {
  FakePlatform platform;
  platform.boxes = {{EditBox::kLeftEdge, "-50"}, {EditBox::kTopEdge, "１０"}, {EditBox::kRightEdge, "200x"},
                    {EditBox::kBottomEdge, ""}};
  const CaptureRect rect = ReadCaptureRect(platform);
  EXPECT_EQ(rect.left, -50);
  EXPECT_EQ(rect.top, 10);
  EXPECT_EQ(rect.right, 200);
  EXPECT_EQ(rect.bottom, 0);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"BoxText left_edge_box", "BoxText top_edge_box", "BoxText right_edge_box",
                                                    "BoxText bottom_edge_box"}));
}

// Right and bottom are exclusive, so width is right minus left after clipping, e.g. {600, 400,
// 700, 500} on 640 by 480 is cut to 640 and 480, giving 40 by 80.
TEST(ClipToScreen, CutsTheRectangleToTheScreen) {
  // The int32 limits check that the widest possible rectangle still clips to the whole screen, and
  // that a left edge near the maximum yields nothing.
  constexpr std::int32_t kMax = 2147483647;
  constexpr std::int32_t kMin = -kMax - 1;
  struct Case {
    CaptureRect rect;
    std::optional<ScreenArea> area;
  };
  const Size screen{640, 480};
  const Case cases[] = {
      {{100, 100, 420, 340}, ScreenArea{100, 100, 320, 240}},
      {{0, 0, 640, 480}, ScreenArea{0, 0, 640, 480}},
      {{-50, 0, 200, 100}, ScreenArea{0, 0, 200, 100}},    // negative left edge
      {{0, -30, 10, 20}, ScreenArea{0, 0, 10, 20}},        // negative top edge
      {{600, 400, 700, 500}, ScreenArea{600, 400, 40, 80}},  // beyond right and bottom
      {{-10, -10, 1000, 1000}, ScreenArea{0, 0, 640, 480}},
      {{639, 479, 640, 480}, ScreenArea{639, 479, 1, 1}},
      {{10, 10, 10, 20}, std::nullopt},    // right == left
      {{10, 10, 5, 20}, std::nullopt},     // right < left
      {{10, 20, 30, 20}, std::nullopt},    // bottom == top
      {{640, 0, 700, 10}, std::nullopt},   // wholly right of the screen
      {{0, 480, 10, 500}, std::nullopt},   // wholly below
      {{-100, 0, -1, 10}, std::nullopt},   // wholly left
      {{-100, 0, 0, 10}, std::nullopt},
      {{0, -100, 10, -5}, std::nullopt},   // wholly above
      {{kMin, kMin, kMax, kMax}, ScreenArea{0, 0, 640, 480}},
      {{kMax - 1, 0, kMax, 10}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto area = ClipToScreen(c.rect, screen);
    const std::string label = std::to_string(c.rect.left) + "," + std::to_string(c.rect.top) + "," +
                              std::to_string(c.rect.right) + "," + std::to_string(c.rect.bottom);
    // ASSERT stops here on a mismatch, so that the fields of an empty optional are never read.
    ASSERT_EQ(area.has_value(), c.area.has_value()) << label;
    if (!area) continue;
    EXPECT_EQ(area->x, c.area->x) << label;
    EXPECT_EQ(area->y, c.area->y) << label;
    EXPECT_EQ(area->width, c.area->width) << label;
    EXPECT_EQ(area->height, c.area->height) << label;
  }
  // A screen of zero size leaves no area, even for a rectangle at the origin.
  EXPECT_FALSE(ClipToScreen({0, 0, 10, 10}, Size{0, 0}).has_value());
}

// Empty is decided from right <= left or bottom <= top alone; a rectangle that only touches a
// screen edge from outside, such as {640, 0, 700, 10}, is off-screen, because the far edges are
// exclusive.
TEST(FitToScreen, TellsInsideCutEmptyAndOffScreenApart) {
  constexpr std::int32_t kMax = 2147483647;
  constexpr std::int32_t kMin = -kMax - 1;
  const struct {
    CaptureRect rect;
    RegionFit fit;
  } cases[] = {
      {{100, 100, 420, 340}, RegionFit::kInside},
      {{0, 0, 640, 480}, RegionFit::kInside},
      {{639, 479, 640, 480}, RegionFit::kInside},
      {{-1, 0, 10, 10}, RegionFit::kClipped},
      {{0, -1, 10, 10}, RegionFit::kClipped},
      {{630, 0, 641, 10}, RegionFit::kClipped},
      {{0, 470, 10, 481}, RegionFit::kClipped},
      {{kMin, kMin, kMax, kMax}, RegionFit::kClipped},
      {{10, 10, 10, 20}, RegionFit::kEmpty},
      {{600, 100, 100, 500}, RegionFit::kEmpty},
      {{100, 500, 600, 100}, RegionFit::kEmpty},
      {{0, 0, 0, 0}, RegionFit::kEmpty},
      {{2000, 2000, 2300, 2200}, RegionFit::kOffScreen},
      {{640, 0, 700, 10}, RegionFit::kOffScreen},
      {{-100, 0, 0, 10}, RegionFit::kOffScreen},
      {{0, -100, 10, 0}, RegionFit::kOffScreen},
      {{kMax - 1, 0, kMax, 10}, RegionFit::kOffScreen},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitToScreen(c.rect, Size{640, 480}), c.fit)
        << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
  }
}

}  // namespace
}  // namespace moyuan::app
