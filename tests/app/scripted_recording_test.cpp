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
  BeginScriptedRecording(recorder, platform, {CaptureRect{-50, 10, 200, 110}, 7});
  EXPECT_EQ(platform.Calls("SetBoxText"), (Log{"SetBoxText left_edge_box -50", "SetBoxText top_edge_box 10",
                                               "SetBoxText right_edge_box 200", "SetBoxText bottom_edge_box 110",
                                               "SetBoxText delay_box 7"}));
  EXPECT_EQ(recorder.State().animation_settings.Width, 250);
  EXPECT_EQ(recorder.State().animation_settings.Depth, 100);
  EXPECT_EQ(recorder.State().frame_settings.DelayTime, 7);
  EXPECT_EQ(platform.Period(Timer::Capture), 100);
  recorder.OnTimer(Timer::Capture);
  EXPECT_EQ(platform.Calls("Capture"), Log{"Capture 0,10 200x100"});
}

TEST_F(ScriptedRecordingTest, NoRectangleRecordsTheWholeScreenAndNoDelayKeepsTheBox) {
  SetRect(1, 2, 3, 4);
  platform.boxes[EditBox::Delay] = "30";
  BeginScriptedRecording(recorder, platform, {});
  EXPECT_EQ(recorder.State().animation_settings.Width, 640);
  EXPECT_EQ(recorder.State().animation_settings.Depth, 480);
  EXPECT_EQ(recorder.State().frame_settings.DelayTime, 30);
}

TEST_F(ScriptedRecordingTest, FinishStopsTheClockAndSavesToThePath) {
  BeginScriptedRecording(recorder, platform, {CaptureRect{0, 0, 32, 32}, 10});
  recorder.CaptureFrame();
  const moyuan::testing::TempDir dir;
  const std::string path = dir.File("moyuan-scripted.gif");
  std::filesystem::remove(path);
  std::string error = "stale";
  const bool saved = FinishScriptedRecording(recorder, platform, path, error);
  EXPECT_EQ(platform.Period(Timer::Capture), 0);
  EXPECT_TRUE(platform.dialogs.empty());
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(saved, std::filesystem::exists(path));
  if (saved) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_EQ(error, recorder.State().maker.GetError());
    EXPECT_NE(error, "");
  }
  std::filesystem::remove(path);

  EXPECT_FALSE(FinishScriptedRecording(recorder, platform, ::testing::TempDir() + "no-such-dir/x.gif", error));
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace moyuan::app::testing
