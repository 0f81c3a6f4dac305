// Stopping and saving: the order of the stop, the dialog, cancel, and the
// message of a failed save.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"

namespace moyuan::app::testing {
namespace {

using Log = std::vector<std::string>;

using Saving = RecorderTest;

TEST_F(Saving, StopShowsTheWindowStopsTheClockLetsEventsRunThenAsks) {
  recorder.StartRecording();
  platform.log.clear();
  recorder.StopAndSave();  // cancelled: no answer queued
  EXPECT_EQ(platform.log, (Log{"SetMainWindowVisible 1", "SetTimerPeriod capture_timer 0", "ProcessPendingEvents",
                               "AskSavePath"}));
  ASSERT_EQ(platform.dialogs.size(), 1u);
  const SaveDialogSettings& dialog = platform.dialogs[0];
  EXPECT_EQ(dialog.title, "保存录象图片");
  EXPECT_EQ(dialog.filter, "GIF图片(*.gif)|*.gif");
  EXPECT_EQ(dialog.default_extension, "gif");
  EXPECT_TRUE(dialog.prompt_overwrite);
  EXPECT_TRUE(dialog.folder_must_exist);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(platform.mainVisible);
}

// A save that fails after the user chose a path says why; nothing else
// shows a message.
TEST_F(Saving, FailedSaveShowsItsReason) {
  const std::string path = ::testing::TempDir() + "moyuan-no-such-folder/out.gif";
  platform.saveAnswers = {path};
  recorder.StopAndSave();  // no recording yet: maker holds nothing
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].first, "保存录象图片");
  EXPECT_EQ(platform.messages[0].second, "保存失败：" + recorder.State().maker.GetError());
  EXPECT_NE(recorder.State().maker.GetError(), "");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Saving, CancelSavesNothingAndSaysNothing) {
  recorder.StartRecording();
  recorder.CaptureFrame();
  const Bytes last = Frame();
  platform.saveAnswers = {std::nullopt};
  recorder.StopAndSave();
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(Frame(), last);
  EXPECT_EQ(platform.Calls("AskSavePath").size(), 1u);
}

// Events run inside the stop handler: F1 there starts a new recording before
// the dialog opens, and the stop carries on with the dialog.
TEST_F(Saving, HandlersRunningInsideTheStopAreSafe) {
  recorder.OnMainWindowCreated();
  recorder.StartRecording();
  platform.onPendingEvents = [&] { recorder.OnHotKey(recorder.State().hot_key_start); };
  platform.onSaveDialog = [&] {
    recorder.OnTimer(Timer::Capture);
    recorder.OnHotKey(recorder.State().hot_key_freeze);
  };
  recorder.StopAndSave();
  EXPECT_EQ(platform.Calls("AskSavePath").size(), 1u);
  EXPECT_EQ(platform.Period(Timer::Capture), 100);
  EXPECT_FALSE(platform.mainVisible);
  EXPECT_EQ(ReadBmpInfo(Frame()).width, 640);
}

}  // namespace
}  // namespace moyuan::app::testing
