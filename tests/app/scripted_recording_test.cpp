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
  BeginScriptedRecording(recorder_, platform_, {CaptureRect{-50, 10, 200, 110}, 7});
  EXPECT_EQ(platform_.Calls("SetBoxText"), (Log{"SetBoxText left_edge_box -50", "SetBoxText top_edge_box 10",
                                               "SetBoxText right_edge_box 200", "SetBoxText bottom_edge_box 110",
                                               "SetBoxText delay_box 7"}));
  EXPECT_EQ(recorder_.State().animation_settings.Width, 250);
  EXPECT_EQ(recorder_.State().animation_settings.Depth, 100);
  EXPECT_EQ(recorder_.State().frame_settings.DelayTime, 7);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 100);
  recorder_.OnTimer(Timer::kCapture);
  EXPECT_EQ(platform_.Calls("Capture"), Log{"Capture 0,10 200x100"});
}

TEST_F(ScriptedRecordingTest, NoRectangleRecordsTheWholeScreenAndNoDelayKeepsTheBox) {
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
  std::filesystem::remove(path);
  std::string error = "stale";
  const bool saved = FinishScriptedRecording(recorder_, platform_, path, error);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
  EXPECT_TRUE(platform_.dialogs.empty());
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_EQ(saved, std::filesystem::exists(path));
  if (saved) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_EQ(error, recorder_.State().maker.GetError());
    EXPECT_NE(error, "");
  }
  std::filesystem::remove(path);

  EXPECT_FALSE(FinishScriptedRecording(recorder_, platform_, ::testing::TempDir() + "no-such-dir/x.gif", error));
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace moyuan::app::testing
