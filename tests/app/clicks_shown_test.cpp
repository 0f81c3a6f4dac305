// 显示鼠标点击: a ring at the pointer in the frames taken while a mouse
// button is held, one colour a button, and none in any other frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/click_ring.h"
#include "tests/app/recorder_fixture.h"

namespace moyuan::app::testing {
namespace {

using ClicksShown = RecorderTest;

Rgb Color(std::uint32_t button) {
  const RingColor c = ClickRingColor(button);
  return {c.r, c.g, c.b};
}

// The middle of the ring of `button`: this far from the pointer's pixel,
// straight left or straight up (where the arrow, which points up and to
// the left, covers nothing).
std::int32_t OnRing(std::uint32_t button) { return ClickRingRadius(button) - 1; }

TEST_F(ClicksShown, ARingWhileAButtonIsHeldOneColourAButton) {
  ASSERT_NE(Color(kLeftButton), Color(kRightButton));
  ASSERT_NE(Color(kLeftButton), Color(kMiddleButton));
  ASSERT_NE(Color(kRightButton), Color(kMiddleButton));
  recorder_.UseClicksShown(true);
  SetRect(100, 100, 200, 180);
  platform_.pointer = {150, 140};
  const Point tip{50, 40};
  ASSERT_TRUE(recorder_.StartRecording());

  struct Tick {
    const char* name;
    std::uint32_t held;
    std::vector<std::pair<std::int32_t, Rgb>> rings;  // distance from the tip, colour
  };
  const auto plain = [](std::int32_t x, std::int32_t y) { return ScreenPixel(100 + x, 100 + y); };
  const Tick ticks[] = {
      {"nothing held", 0, {}},
      {"left held", kLeftButton, {{OnRing(kLeftButton), Color(kLeftButton)}}},
      {"right held", kRightButton, {{OnRing(kRightButton), Color(kRightButton)}}},
      {"middle held", kMiddleButton, {{OnRing(kMiddleButton), Color(kMiddleButton)}}},
      {"left and right: the right ring inside the left",
       kLeftButton | kRightButton,
       {{OnRing(kLeftButton), Color(kLeftButton)}, {OnRing(kRightButton), Color(kRightButton)}}},
      {"all three, nested",
       kLeftButton | kRightButton | kMiddleButton,
       {{OnRing(kLeftButton), Color(kLeftButton)},
        {OnRing(kRightButton), Color(kRightButton)},
        {OnRing(kMiddleButton), Color(kMiddleButton)}}},
      {"released", 0, {}},
  };
  for (const Tick& t : ticks) {
    SCOPED_TRACE(t.name);
    platform_.buttons = t.held;
    recorder_.OnTimer(Timer::kCapture);
    const Bytes& frame = Frame();
    if (t.rings.empty()) {
      ExpectFrame(frame, 100, 80, plain, tip);
      continue;
    }
    for (const auto& [distance, color] : t.rings) {
      EXPECT_EQ(BmpPixel(frame, tip.x - distance, tip.y), color) << "left of the pointer";
      EXPECT_EQ(BmpPixel(frame, tip.x, tip.y - distance), color) << "above the pointer";
    }
    // Inside the innermost ring and beyond the outermost the screen shows.
    const std::int32_t inside = t.rings.back().first - kClickRingWidth - 1;
    EXPECT_EQ(BmpPixel(frame, tip.x - inside, tip.y), plain(tip.x - inside, tip.y));
    EXPECT_EQ(BmpPixel(frame, tip.x - kClickRingRadius - 1, tip.y), plain(tip.x - kClickRingRadius - 1, tip.y));
  }
}

TEST_F(ClicksShown, NoRingWithTheChoiceOff) {
  SetRect(100, 100, 200, 180);
  platform_.pointer = {150, 140};
  platform_.buttons = kLeftButton;
  ASSERT_TRUE(recorder_.StartRecording());
  recorder_.OnTimer(Timer::kCapture);
  ExpectFrame(Frame(), 100, 80, [](std::int32_t x, std::int32_t y) { return ScreenPixel(100 + x, 100 + y); },
              {50, 40});
}

// A pointer at the frame's edge, or just beyond it, shows the part of the
// ring that lies in the frame (the arrow left out: it would cover some).
TEST_F(ClicksShown, ARingAtTheFramesEdgeIsCut) {
  platform_.frames_need_pointer = false;
  recorder_.UseClicksShown(true);
  SetRect(100, 100, 200, 180);
  platform_.buttons = kRightButton;
  ASSERT_TRUE(recorder_.StartRecording());
  struct Case {
    const char* name;
    Point pointer;
    Point on_ring;  // a frame pixel the ring covers
  };
  const Case cases[] = {
      {"on the left edge", {100, 140}, {0, 40 - OnRing(kRightButton)}},
      {"beyond the right edge", {205, 140}, {205 - 100 - OnRing(kRightButton), 40}},
      {"beyond the top left corner", {97, 97}, {0, 97 - 100 + OnRing(kRightButton)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.pointer = c.pointer;
    recorder_.OnTimer(Timer::kCapture);
    EXPECT_EQ(ReadBmpInfo(Frame()).width, 100);
    EXPECT_EQ(BmpPixel(Frame(), c.on_ring.x, c.on_ring.y), Color(kRightButton));
  }
  EXPECT_TRUE(platform_.faults.empty());
}

}  // namespace
}  // namespace moyuan::app::testing
