// 显示按键: the keys typed during a recording in a caption at the frames'
// bottom-left corner, each for a moment after its key, and in no frame
// with the choice off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/key_caption.h"
#include "tests/app/recorder_fixture.h"

namespace moyuan::app::testing {
namespace {

using KeysShown = RecorderTest;

// Each case is one key press and the caption text expected for it: modifier names come first in
// the order Ctrl, Alt, Super, Shift whatever order the flags were combined in, and a lower-case
// letter with a modifier comes out upper-case.
TEST(KeyCaptionText, ModifiersBeforeTheKeyInAFixedOrder) {
  struct Case {
    const char* name;
    KeyPress key;
    const char* text;
  };
  const Case cases[] = {
      {"a letter alone stays as typed", {0, "a"}, "a"},
      {"a named key", {0, "Return"}, "Return"},
      {"Ctrl+Shift+T: the letter upper-case", {kCtrlKey | kShiftKey, "t"}, "Ctrl+Shift+T"},
      {"a shifted letter already upper-case", {kShiftKey, "T"}, "Shift+T"},
      {"all four in order, whatever the flags' order", {kShiftKey | kSuperKey | kAltKey | kCtrlKey, "x"},
       "Ctrl+Alt+Super+Shift+X"},
      {"a named key with a modifier stays as named", {kAltKey, "F4"}, "Alt+F4"},
      {"a digit", {kCtrlKey, "1"}, "Ctrl+1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCaptionText(c.key), c.text) << c.name;
  }
}

TEST(KeyCaption, TheLastFewKeysEachUntilItsTimeIsOver) {
  KeyCaption caption;
  // Add takes a key and the time it was typed in centiseconds; Text asks what shows at a given
  // time and joins the keys still shown with two spaces.
  EXPECT_EQ(caption.Text(0), "");
  caption.Add({0, "a"}, 0);
  caption.Add({kCtrlKey, "c"}, 50);
  EXPECT_EQ(caption.Text(100), "a  Ctrl+C");
  EXPECT_EQ(caption.Text(kKeyShownCentiseconds - 1), "a  Ctrl+C");
  // "a" was typed at 0, so its time ends exactly at kKeyShownCentiseconds, while "Ctrl+C" from 50
  // lasts until 50 + kKeyShownCentiseconds.
  EXPECT_EQ(caption.Text(kKeyShownCentiseconds), "Ctrl+C") << "the first key's time is over";
  EXPECT_EQ(caption.Text(50 + kKeyShownCentiseconds), "");

  // Six keys at one moment: only the newest kKeysShownAtOnce are kept, so "1" and "2" drop out.
  for (const char* key : {"1", "2", "3", "4", "5", "6"}) caption.Add({0, key}, 1000);
  static_assert(kKeysShownAtOnce == 4);
  EXPECT_EQ(caption.Text(1000), "3  4  5  6") << "only the last few";
}

TEST(KeyCaptionPicture, LightTextOnADarkBoxWithRoundedCorners) {
  // An empty text gives a picture with no width.
  EXPECT_EQ(KeyCaptionPicture("").width, 0);
  const CanvasPicture one = KeyCaptionPicture("T");
  const CanvasPicture three = KeyCaptionPicture("TTT");
  EXPECT_GT(three.width, one.width) << "longer text, wider box";
  EXPECT_EQ(three.height, one.height);
  // transparent holds one byte per pixel, nonzero where the pixel is cut away; bgr holds three
  // bytes per pixel.
  ASSERT_EQ(three.transparent.size(), static_cast<std::size_t>(three.width * three.height));
  EXPECT_NE(three.transparent.front(), 0) << "the top-left corner is cut round";
  EXPECT_NE(three.transparent.back(), 0) << "the bottom-right corner too";
  int dark = 0;
  int light = 0;
  for (std::size_t i = 0; i < three.transparent.size(); ++i) {
    if (three.transparent[i] != 0) continue;
    // The first byte of a pixel stands for its gray. Below 0x60 counts as box and anything else
    // must be at least 0xc0, so no pixel falls in between.
    const std::uint8_t gray = three.bgr[i * 3];
    (gray < 0x60 ? dark : light) += 1;
    if (gray >= 0x60) {
      EXPECT_GE(gray, 0xc0) << "text is light, box is dark: nothing between";
    }
  }
  EXPECT_GT(light, 0) << "the letters show";
  EXPECT_GT(dark, light) << "on a box around them";
}

// The frame at frame pixel (x, y) where the caption of `text` lies at the
// bottom-left corner of a frame `height` pixels high; none outside it or
// where the caption is transparent.
std::optional<Rgb> CaptionPixel(const CanvasPicture& caption, std::int32_t height, std::int32_t x, std::int32_t y) {
  const std::int32_t left = kKeyCaptionMargin;
  // The caption's bottom sits kKeyCaptionMargin above the frame's bottom. For a frame 120 high
  // this gives top = 120 - kKeyCaptionMargin - caption.height.
  const std::int32_t top = height - kKeyCaptionMargin - caption.height;
  if (x < left || y < top || x >= left + caption.width || y >= top + caption.height) return std::nullopt;
  const auto at = static_cast<std::size_t>((y - top) * caption.width + (x - left));
  if (caption.transparent[at] != 0) return std::nullopt;
  // bgr stores blue first, so the bytes are read in reverse into Rgb.
  return Rgb{caption.bgr[at * 3 + 2], caption.bgr[at * 3 + 1], caption.bgr[at * 3]};
}

TEST_F(KeysShown, TheCaptionAtTheBottomLeftUntilItsTimeIsOver) {
  recorder_.UseKeysShown(true);
  // A rectangle from (100, 100) to (400, 220) gives 300 by 120 frames, and the pointer at (350,
  // 120) puts its tip at (250, 20) in the frame.
  SetRect(100, 100, 400, 220);
  platform_.pointer = {350, 120};
  const Point tip{250, 20};
  const auto plain = [](std::int32_t x, std::int32_t y) { return ScreenPixel(100 + x, 100 + y); };
  ASSERT_TRUE(recorder_.StartRecording());
  recorder_.OnTimer(Timer::kCapture);
  ExpectFrame(Frame(), 300, 120, plain, tip);

  platform_.keys = {{kCtrlKey | kShiftKey, "t"}};
  platform_.now += std::chrono::milliseconds(100);
  const CanvasPicture caption = KeyCaptionPicture("Ctrl+Shift+T");
  // With the caption clear of the pointer's tip, each expected pixel is either the caption's or
  // the plain screen's.
  ASSERT_LT(caption.width + kKeyCaptionMargin, 250) << "the caption stays clear of the pointer";
  // The key is read at the tick with ms 0. It still shows 1400 ms later and is gone at 1600 ms.
  for (const int ms : {0, 1400}) {
    SCOPED_TRACE(ms);
    platform_.now += std::chrono::milliseconds(ms);
    recorder_.OnTimer(Timer::kCapture);
    ExpectFrame(Frame(), 300, 120,
                [&](std::int32_t x, std::int32_t y) { return CaptionPixel(caption, 120, x, y).value_or(plain(x, y)); },
                tip);
  }
  platform_.now += std::chrono::milliseconds(200);
  recorder_.OnTimer(Timer::kCapture);
  ExpectFrame(Frame(), 300, 120, plain, tip);
}

TEST_F(KeysShown, KeysTypedWhilePausedAreNeverShown) {
  recorder_.UseKeysShown(true);
  SetRect(100, 100, 400, 220);
  platform_.pointer = {350, 120};
  ASSERT_TRUE(recorder_.StartRecording());
  recorder_.OnTimer(Timer::kCapture);
  // Keys pressed between the two toggles arrive while paused.
  ASSERT_TRUE(recorder_.TogglePause());
  platform_.keys = {{0, "p"}, {0, "w"}};
  ASSERT_TRUE(recorder_.TogglePause());
  platform_.now += std::chrono::milliseconds(100);
  recorder_.OnTimer(Timer::kCapture);
  ExpectFrame(Frame(), 300, 120, [](std::int32_t x, std::int32_t y) { return ScreenPixel(100 + x, 100 + y); },
              {250, 20});
  // The keys were read and dropped, so no caption appears after the pause.
  EXPECT_TRUE(platform_.keys.empty());
}

TEST_F(KeysShown, NoCaptionAndNoKeysAskedForWithTheChoiceOff) {
  SetRect(100, 100, 300, 220);
  platform_.pointer = {250, 120};
  ASSERT_TRUE(recorder_.StartRecording());
  platform_.keys = {{0, "a"}};
  recorder_.OnTimer(Timer::kCapture);
  ExpectFrame(Frame(), 200, 120, [](std::int32_t x, std::int32_t y) { return ScreenPixel(100 + x, 100 + y); },
              {150, 20});
  // With the choice off, KeysPressed is never called, and that call is what would empty the
  // vector.
  EXPECT_EQ(platform_.keys.size(), 1u) << "the keys are not even read";
}

}  // namespace
}  // namespace moyuan::app::testing
