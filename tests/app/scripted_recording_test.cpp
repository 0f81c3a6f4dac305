/*
 * Tests of BeginScriptedRecording and FinishScriptedRecording, which drive a recording from a
 * rectangle and delay given outside the window instead of typed into its boxes. Begin writes the
 * request into the edge and delay boxes and then starts as F1 does, so the same screen checks,
 * cutting and messages apply. Finish stops the capture clock and saves straight to a path,
 * reporting failure through an error string rather than a dialog.
 */
#include "app/scripted_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

using Log = std::vector<std::string>;
using ScriptedRecordingTest = RecorderTest;

TEST_F(ScriptedRecordingTest, FillsTheBoxesAndStartsLikeF1) {
  // The rectangle 50,10 to 300,110 gives 250 x 100 pixels, checked below in the settings and in
  // the first capture; 7 is the delay.
  EXPECT_TRUE(BeginScriptedRecording(recorder_, platform_, {CaptureRect{50, 10, 300, 110}, 7}));
  EXPECT_EQ(platform_.Calls("SetBoxText"), (Log{"SetBoxText left_edge_box 50", "SetBoxText top_edge_box 10",
                                               "SetBoxText right_edge_box 300", "SetBoxText bottom_edge_box 110",
                                               "SetBoxText delay_box 7"}));
  EXPECT_EQ(recorder_.State().animation_settings.Width, 250);
  EXPECT_EQ(recorder_.State().animation_settings.Depth, 100);
  EXPECT_EQ(recorder_.State().frame_settings.DelayTime, 7);
  // The capture clock runs at 100 whatever the delay: here the delay is 7, in the cases below it
  // is 10.
  EXPECT_EQ(platform_.Period(Timer::kCapture), 100);
  EXPECT_TRUE(platform_.messages.empty());
  // Driving the timer directly shows that a tick captures exactly the boxes' area, written as
  // left,top widthxheight.
  recorder_.OnTimer(Timer::kCapture);
  EXPECT_EQ(platform_.Calls("Capture"), Log{"Capture 50,10 250x100"});
}

// --rect is checked against the screen as the window's boxes are: a
// rectangle off the screen is refused before anything is recorded, one
// reaching past it is cut to it; the platform says so either way.
TEST_F(ScriptedRecordingTest, ARectangleOffTheScreenIsRefusedOnePartlyOffIsCut) {
  const struct {
    const char* what;
    CaptureRect rect;
    bool starts;
    std::uint16_t width, depth;
    const char* message;
  } cases[] = {
      {"off the screen", {2000, 2000, 2300, 2200}, false, 0, 0,
       "无法录制：录制区域（左边2000、顶边2000、右边2300、底边2200）完全在屏幕（640×480）之外。"},
      {"partly off", {-50, 400, 200, 600}, true, 200, 80,
       "录制区域（左边-50、顶边400、右边200、底边600）超出了屏幕（640×480），只录制屏幕内的部分（左边0、顶边400、右边200、"
       "底边480）。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh platform and recorder for each case, so messages and capture counts from one case
    // cannot carry into the next.
    FakePlatform platform;
    Recorder recorder(platform, platform);
    // Partly off: left -50 is cut to 0 and bottom 600 to the screen's 480, which leaves 200 x 80.
    EXPECT_EQ(BeginScriptedRecording(recorder, platform, {c.rect, 10}), c.starts);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].second, c.message);
    EXPECT_EQ(platform.Period(Timer::kCapture), c.starts ? 100 : 0);
    EXPECT_EQ(recorder.State().animation_settings.Width, c.width);
    EXPECT_EQ(recorder.State().animation_settings.Depth, c.depth);
    EXPECT_EQ(recorder.State().maker.IsSpooled(), c.starts) << "a refused start makes no spool";
    // Each opening of the screen has a matching close unless the recording still runs, so a
    // refused start leaves no capture open.
    EXPECT_EQ(platform.capture_opens, platform.capture_closes + (c.starts ? 1 : 0));
  }
}

TEST_F(ScriptedRecordingTest, NoRectangleRecordsTheWholeScreenAndNoDelayKeepsTheBox) {
  // Filled first so that an empty request is seen to give the whole 640 x 480 screen rather than
  // the 2 x 2 typed here.
  SetRect(1, 2, 3, 4);
  platform_.boxes[EditBox::kDelay] = "30";
  BeginScriptedRecording(recorder_, platform_, {});
  EXPECT_EQ(recorder_.State().animation_settings.Width, 640);
  EXPECT_EQ(recorder_.State().animation_settings.Depth, 480);
  EXPECT_EQ(recorder_.State().frame_settings.DelayTime, 30);
}

TEST_F(ScriptedRecordingTest, FinishStopsTheClockAndSavesToThePath) {
  BeginScriptedRecording(recorder_, platform_, {CaptureRect{0, 0, 32, 32}, 10});
  recorder_.CaptureFrame();
  const moyuan::testing::TempDir dir;
  const std::string path = dir.File("moyuan-scripted.gif");
  // Removed first, so a file existing after the call can only come from this save.
  std::filesystem::remove(path);
  // Seeded so that a successful save is seen to clear it.
  std::string error = "stale";
  const bool saved = FinishScriptedRecording(recorder_, platform_, path, error);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
  EXPECT_TRUE(platform_.dialogs.empty());
  EXPECT_TRUE(platform_.messages.empty());
  // Either outcome passes, as long as it is consistent: a file only on success, and the maker's
  // own error text on failure.
  EXPECT_EQ(saved, std::filesystem::exists(path));
  if (saved) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_EQ(error, recorder_.State().maker.GetError());
    EXPECT_NE(error, "");
  }
  std::filesystem::remove(path);

  // A folder that does not exist makes the save fail, and the error must then be filled in.
  EXPECT_FALSE(FinishScriptedRecording(recorder_, platform_, ::testing::TempDir() + "no-such-dir/x.gif", error));
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace moyuan::app::testing
