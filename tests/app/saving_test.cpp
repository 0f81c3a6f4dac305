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
  recorder_.StartRecording();
  platform_.log.clear();
  recorder_.StopAndSave();  // cancelled: no answer queued
  EXPECT_EQ(platform_.log, (Log{"SetMainWindowVisible 1", "SetTimerPeriod capture_timer 0", "ProcessPendingEvents",
                               "AskSavePath"}));
  ASSERT_EQ(platform_.dialogs.size(), 1u);
  const SaveDialogSettings& dialog = platform_.dialogs[0];
  EXPECT_EQ(dialog.title, "保存录象图片");
  EXPECT_EQ(dialog.filter, "GIF图片(*.gif)|*.gif");
  EXPECT_EQ(dialog.default_extension, "gif");
  EXPECT_TRUE(dialog.prompt_overwrite);
  EXPECT_TRUE(dialog.folder_must_exist);
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_TRUE(platform_.main_visible);
}

// A save that fails after the user chose a path says why; nothing else
// shows a message.
TEST_F(Saving, FailedSaveShowsItsReason) {
  const std::string path = ::testing::TempDir() + "moyuan-no-such-folder/out.gif";
  platform_.save_answers = {path};
  recorder_.StopAndSave();  // no recording yet: maker holds nothing
  ASSERT_EQ(platform_.messages.size(), 1u);
  EXPECT_EQ(platform_.messages[0].first, "保存录象图片");
  EXPECT_EQ(platform_.messages[0].second, "保存失败：" + recorder_.State().maker.GetError());
  EXPECT_NE(recorder_.State().maker.GetError(), "");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Saving, CancelSavesNothingAndSaysNothing) {
  recorder_.StartRecording();
  recorder_.CaptureFrame();
  const Bytes last = Frame();
  platform_.save_answers = {std::nullopt};
  recorder_.StopAndSave();
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_EQ(Frame(), last);
  EXPECT_EQ(platform_.Calls("AskSavePath").size(), 1u);
}

// Events run inside the stop handler: F1 there starts a new recording before
// the dialog opens, and the stop carries on with the dialog.
TEST_F(Saving, HandlersRunningInsideTheStopAreSafe) {
  recorder_.OnMainWindowCreated();
  recorder_.StartRecording();
  platform_.on_pending_events = [&] { recorder_.OnHotKey(recorder_.State().hot_key_start); };
  platform_.on_save_dialog = [&] {
    recorder_.OnTimer(Timer::kCapture);
    recorder_.OnHotKey(recorder_.State().hot_key_freeze);
  };
  recorder_.StopAndSave();
  EXPECT_EQ(platform_.Calls("AskSavePath").size(), 1u);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 100);
  EXPECT_FALSE(platform_.main_visible);
  EXPECT_EQ(ReadBmpInfo(Frame()).width, 640);
}

}  // namespace
}  // namespace moyuan::app::testing
