// Starting a recording and capturing frames: what the handlers ask of the
// platform, the size they fix and the pixels of every frame.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/region.h"
#include "tests/app/recorder_fixture.h"

namespace moyuan::app::testing {
namespace {

using Log = std::vector<std::string>;

const Log kReadEdges = {"BoxText left_edge_box", "BoxText top_edge_box", "BoxText right_edge_box", "BoxText bottom_edge_box"};

Log Concat(std::initializer_list<Log> parts) {
  Log out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Rgb PatternB(std::int32_t x, std::int32_t y) {
  return {static_cast<std::uint8_t>(255 - x), 77, static_cast<std::uint8_t>(y * 3)};
}

using Recording = RecorderTest;

TEST_F(Recording, StartRunsItsStepsInOrder) {
  SetRect(100, 100, 420, 340);
  platform_.boxes[EditBox::kDelay] = "10";
  recorder_.State().frame_bytes = Bytes{1, 2, 3};
  EXPECT_TRUE(StartAfresh(recorder_, platform_));
  // The delay and the rectangle are checked against the screen while the
  // window still shows; before the clock starts, the source hears of the
  // area the first tick will capture (read as a tick reads it).
  EXPECT_EQ(platform_.log, Concat({{"BoxText delay_box"}, kReadEdges, kReadEdges, {"ScreenSize", "SetMainWindowVisible 0"},
                                  kReadEdges, kReadEdges,
                                  {"ScreenSize", "PrepareCapture 100,100 320x240", "SetTimerPeriod capture_timer 100"}}));
  const RecorderState& state = recorder_.State();
  ASSERT_TRUE(state.frame_bytes.has_value());
  EXPECT_TRUE(state.frame_bytes->empty());
  EXPECT_EQ(state.animation_settings.Width, 320);
  EXPECT_EQ(state.animation_settings.Depth, 240);
  EXPECT_EQ(recorder_.FrameCanvas().Width(), 320);
  EXPECT_EQ(recorder_.FrameCanvas().Height(), 240);
  EXPECT_EQ(state.frame_settings.DelayTime, 10);
  // Nothing else of the two records is ever written.
  EXPECT_TRUE(state.animation_settings.LOOP);
  EXPECT_EQ(state.animation_settings.LoopCount, 0);
  EXPECT_TRUE(state.animation_settings.exposition.empty());
  EXPECT_FALSE(state.animation_settings.Interlace);
  EXPECT_EQ(state.frame_settings.DisposalMethod, 0);
  EXPECT_FALSE(state.frame_settings.Transparency);
  EXPECT_FALSE(state.frame_settings.Dither);
  EXPECT_TRUE(state.frame_settings.exposition.empty());
  EXPECT_FALSE(platform_.main_visible);
}

TEST_F(Recording, FrameSizeComesFromTheBoxesOrTheScreen) {
  constexpr std::int32_t kMin = -2147483647 - 1;
  struct Case {
    std::vector<std::string> edges;  // left, top, right, bottom
    std::uint16_t width, depth;      // the 16-bit fields
  };
  // A rectangle reaching past the screen is cut to it.
  const Case cases[] = {
      {{"100", "100", "420", "340"}, 320, 240},
      {{"", "", "", ""}, 640, 480},           // whole screen
      {{"10", "20", "", "40"}, 640, 480},     // three boxes: whole screen
      {{"-50", "0", "200", "100"}, 200, 100},
      {{"0", "0", "70000", "10"}, 640, 10},   // no 16-bit wrap
      {{"0", "0", "40000", "10"}, 640, 10},
      {{std::to_string(kMin), "0", "2147483647", "5"}, 640, 5},  // no overflow
  };
  for (const auto& c : cases) {
    SetEdges(c.edges[0], c.edges[1], c.edges[2], c.edges[3]);
    const std::string label = ::testing::PrintToString(c.edges);
    EXPECT_TRUE(StartAfresh(recorder_, platform_)) << label;
    EXPECT_EQ(recorder_.State().animation_settings.Width, c.width) << label;
    EXPECT_EQ(recorder_.State().animation_settings.Depth, c.depth) << label;
    EXPECT_EQ(recorder_.FrameCanvas().Width(), c.width) << label;
    EXPECT_EQ(recorder_.FrameCanvas().Height(), c.depth) << label;
  }
  // A monitor wider than a signed 16-bit size: the file's field keeps its
  // width, the canvas stays empty.
  SetEdges("", "", "", "");
  platform_.monitor = ScreenRect{0, 0, 40000, 10};
  EXPECT_TRUE(StartAfresh(recorder_, platform_));
  EXPECT_EQ(recorder_.State().animation_settings.Width, 40000);
  EXPECT_EQ(recorder_.FrameCanvas().Width(), 0);
}

TEST_F(Recording, DelayComesFromTheDelayBox) {
  // The number the box holds; empty is the 60 its label promises.
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"", 60}, {"60", 60}, {"１０", 10}, {" 0 ", 0}, {"65535", 65535}};
  for (const auto& [text, delay] : cases) {
    platform_.boxes[EditBox::kDelay] = text;
    EXPECT_TRUE(StartAfresh(recorder_, platform_)) << '"' << text << '"';
    EXPECT_EQ(recorder_.State().frame_settings.DelayTime, delay) << '"' << text << '"';
  }
}

TEST_F(Recording, RegionFrameHoldsTheScreenAndThePointerAtItsPlaceInTheRectangle) {
  SetRect(100, 100, 420, 340);
  platform_.pointer = {150, 120};
  StartAfresh(recorder_, platform_);
  platform_.log.clear();
  recorder_.CaptureFrame();
  EXPECT_EQ(platform_.log, Concat({kReadEdges, kReadEdges,
                                  {"ScreenSize", "Capture 100,100 320x240", "PointerPosition"}}));
  ExpectFrame(Frame(), 320, 240, [](std::int32_t x, std::int32_t y) { return ScreenPixel(100 + x, 100 + y); },
              {50, 20});
  EXPECT_EQ(Frame(), recorder_.FrameCanvas().ReadBmp());
}

// The arrow's tip is drawn on the frame pixel the pointer is over: the
// pointer's screen position less the frame's corner, whatever the corner.
TEST_F(Recording, PointerTipLandsOnThePointersPlaceInTheFrame) {
  const auto arrow = LoadedPointer();
  ASSERT_TRUE(arrow) << "built without resources/pointer.cur";
  ASSERT_EQ(arrow->width, 32);
  ASSERT_EQ(arrow->height, 32);

  struct Case {
    const char* what;
    std::vector<std::string> edges;
    std::optional<ScreenRect> monitor;
    Point pointer;
    Point tip;  // in frame pixels
  };
  const Case cases[] = {
      {"a rectangle", {"100", "100", "420", "340"}, std::nullopt, {150, 120}, {50, 20}},
      // Unshifted, the arrow would fall outside this frame.
      {"a rectangle far from the corner", {"300", "200", "620", "440"}, std::nullopt, {500, 400}, {200, 200}},
      {"the whole screen", {"", "", "", ""}, std::nullopt, {40, 30}, {40, 30}},
      {"the primary monitor", {"", "", "", ""}, ScreenRect{200, 100, 320, 240}, {250, 150}, {50, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetEdges(c.edges[0], c.edges[1], c.edges[2], c.edges[3]);
    platform_.monitor = c.monitor;
    platform_.pointer = c.pointer;
    platform_.pixel = [](std::int32_t, std::int32_t) { return Rgb{1, 2, 3}; };
    StartAfresh(recorder_, platform_);
    recorder_.CaptureFrame();
    const std::size_t at = (static_cast<std::size_t>(arrow->hotspot_y) * 32 + arrow->hotspot_x) * 3;
    const Rgb tip_color{arrow->bgr[at + 2], arrow->bgr[at + 1], arrow->bgr[at]};
    EXPECT_EQ(BmpPixel(Frame(), c.tip.x, c.tip.y), tip_color);
    // Nothing of the arrow above the tip or left of it.
    EXPECT_EQ(BmpPixel(Frame(), c.tip.x, c.tip.y - 1), (Rgb{1, 2, 3}));
    EXPECT_EQ(BmpPixel(Frame(), c.tip.x - 1, c.tip.y), (Rgb{1, 2, 3}));
    recorder_.StopAndSave();  // cancelled
  }
}

TEST_F(Recording, WholeScreenFrameStillReadsAllFourBoxesEveryTick) {
  platform_.pointer = {630, 470};  // the pointer is cut off at the corner
  StartAfresh(recorder_, platform_);
  platform_.log.clear();
  recorder_.CaptureFrame();
  EXPECT_EQ(platform_.log, Concat({kReadEdges, {"BoxText left_edge_box", "ScreenSize", "PrimaryMonitor",
                                               "Capture 0,0 640x480", "PointerPosition"}}));
  ExpectFrame(Frame(), 640, 480, ScreenPixel, {630, 470});
}

// With several monitors the whole screen is the primary one: the frame has
// its size, shows its pixels, and the pointer is drawn where it is on it. A
// rectangle stays in the screen's own pixels.
TEST_F(Recording, WholeScreenIsThePrimaryMonitor) {
  struct Case {
    ScreenRect monitor;
    const char* capture;
    std::int32_t captured_width, captured_height;
  };
  const Case cases[] = {
      {{200, 100, 320, 240}, "Capture 200,100 320x240", 320, 240},
      {{0, 0, 640, 480}, "Capture 0,0 640x480", 640, 480},
      {{600, 400, 100, 100}, "Capture 600,400 40x80", 40, 80},  // reaches past the screen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    platform_.monitor = c.monitor;
    platform_.pointer = {c.monitor.left + 30, c.monitor.top + 20};
    platform_.pixel = PatternB;
    SetEdges("", "", "", "");
    StartAfresh(recorder_, platform_);
    EXPECT_EQ(recorder_.State().animation_settings.Width, c.monitor.width);
    EXPECT_EQ(recorder_.State().animation_settings.Depth, c.monitor.height);
    // What the canvas holds where the capture does not reach.
    const Bytes before = recorder_.FrameCanvas().ReadBmp();
    platform_.log.clear();
    recorder_.CaptureFrame();
    EXPECT_EQ(platform_.Calls("Capture"), Log{c.capture});
    EXPECT_TRUE(platform_.faults.empty());
    ExpectFrame(Frame(), c.monitor.width, c.monitor.height,
                [&](std::int32_t x, std::int32_t y) {
                  if (x < c.captured_width && y < c.captured_height) return PatternB(c.monitor.left + x, c.monitor.top + y);
                  return BmpPixel(before, x, y);
                },
                {30, 20});
  }
  // A rectangle is not moved onto the monitor: it and the pointer are in
  // the screen's pixels.
  platform_.monitor = ScreenRect{200, 100, 320, 240};
  platform_.pointer = {150, 120};
  SetRect(100, 100, 420, 340);
  StartAfresh(recorder_, platform_);
  recorder_.CaptureFrame();
  EXPECT_EQ(platform_.Calls("Capture").back(), "Capture 100,100 320x240");
  ExpectFrame(Frame(), 320, 240, [](std::int32_t x, std::int32_t y) { return PatternB(100 + x, 100 + y); },
              {50, 20});
}

TEST_F(Recording, ThreeFilledBoxesRecordTheWholeScreen) {
  SetEdges("10", "20", "30", "");
  StartAfresh(recorder_, platform_);
  recorder_.CaptureFrame();
  EXPECT_EQ(platform_.Calls("Capture"), Log{"Capture 0,0 640x480"});
  ExpectFrame(Frame(), 640, 480, ScreenPixel, {0, 0});
}

// Parts of the frame the capture does not cover keep what the canvas held:
// record one frame of the same size with screen A, then switch to screen B
// and make the screen smaller than it was when the recording started.
TEST_F(Recording, UncoveredPartsKeepThePreviousCanvas) {
  struct Case {
    CaptureRect rect;
    std::int32_t width, height;  // the frame
    std::int32_t captured_width, captured_height;
    const char* capture;
  };
  const Size shrunk{400, 300};
  const Case cases[] = {
      {{300, 200, 500, 300}, 200, 100, 100, 100, "Capture 300,200 100x100"},
      {{0, 0, 640, 480}, 640, 480, 400, 300, "Capture 0,0 400x300"},
      {{350, 250, 450, 350}, 100, 100, 50, 50, "Capture 350,250 50x50"},
      {{500, 0, 600, 50}, 100, 50, 0, 0, ""},  // wholly outside now: no capture at all
  };
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.rect.left) + "," + std::to_string(c.rect.top) + "," +
                              std::to_string(c.rect.right) + "," + std::to_string(c.rect.bottom);
    platform_.screen = {640, 480};
    platform_.pointer = {5000, 5000};  // off every frame
    platform_.pixel = ScreenPixel;
    SetRect(0, 0, c.width, c.height);
    ASSERT_TRUE(StartAfresh(recorder_, platform_)) << label;
    recorder_.CaptureFrame();

    SetRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
    platform_.pixel = PatternB;
    ASSERT_TRUE(StartAfresh(recorder_, platform_)) << label;
    platform_.screen = shrunk;
    platform_.log.clear();
    recorder_.CaptureFrame();
    EXPECT_EQ(platform_.Calls("Capture"), c.capture[0] ? Log{c.capture} : Log{}) << label;
    EXPECT_TRUE(platform_.faults.empty()) << label;
    SCOPED_TRACE(label);
    ExpectFrame(Frame(), c.width, c.height,
                [&](std::int32_t x, std::int32_t y) {
                  return x < c.captured_width && y < c.captured_height ? PatternB(c.rect.left + x, c.rect.top + y)
                                                                       : ScreenPixel(x, y);
                },
                platform_.pointer);
  }
}

// Every frame has the size fixed at the start, whatever the screen gives.
TEST_F(Recording, FrameSizeStaysFixedWhenTheScreenChanges) {
  StartAfresh(recorder_, platform_);  // whole screen, 640 x 480
  platform_.screen = {320, 200};
  recorder_.CaptureFrame();
  EXPECT_EQ(ReadBmpInfo(Frame()).width, 640);
  EXPECT_EQ(ReadBmpInfo(Frame()).height, 480);
  EXPECT_TRUE(platform_.faults.empty());
}

TEST_F(Recording, UnreadableCaptureLeavesTheCanvasAsItWas) {
  struct Broken : FakePlatform {
    Bytes answer;
    Bytes Capture(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { return answer; }
  };
  for (const Bytes& answer : {Bytes{}, Bytes{'B', 'M', 1}, Bytes(60, 0xFF)}) {
    Broken broken;
    broken.answer = answer;
    broken.pointer = {-100, -100};
    Recorder r(broken, broken);
    StartAfresh(r, broken);
    r.CaptureFrame();
    ASSERT_TRUE(r.State().frame_bytes);
    EXPECT_EQ(*r.State().frame_bytes, r.FrameCanvas().ReadBmp());
    EXPECT_EQ(ReadBmpInfo(*r.State().frame_bytes).width, 640);
  }
}

TEST_F(Recording, AStartAfterAStopStartsOver) {
  SetRect(0, 0, 100, 50);
  platform_.boxes[EditBox::kDelay] = "10";
  StartAfresh(recorder_, platform_);
  recorder_.CaptureFrame();
  ASSERT_FALSE(Frame().empty());

  SetRect(0, 0, 60, 30);
  platform_.boxes[EditBox::kDelay] = "20";
  platform_.log.clear();
  StartAfresh(recorder_, platform_);
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(recorder_.State().animation_settings.Width, 60);
  EXPECT_EQ(recorder_.State().animation_settings.Depth, 30);
  EXPECT_EQ(recorder_.State().frame_settings.DelayTime, 20);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 100);
  EXPECT_FALSE(platform_.main_visible);
  recorder_.CaptureFrame();
  EXPECT_EQ(ReadBmpInfo(Frame()).width, 60);
}

}  // namespace
}  // namespace moyuan::app::testing
