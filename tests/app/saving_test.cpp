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

// Events run inside the stop handler: F1 there, or while the dialog is
// open, starts nothing (it would throw the recording away and film the
// dialog); it says why and brings the dialog forward. The stop carries on
// with its one dialog.
TEST_F(Saving, HandlersRunningInsideTheStopStartNothing) {
  recorder_.OnMainWindowCreated();
  recorder_.StartRecording();
  recorder_.CaptureFrame();
  platform_.on_pending_events = [&] { recorder_.OnHotKey(recorder_.State().hot_key_start); };
  platform_.on_save_dialog = [&] {
    platform_.on_pending_events = nullptr;
    recorder_.OnTimer(Timer::kCapture);
    recorder_.OnHotKey(recorder_.State().hot_key_freeze);
    recorder_.OnHotKey(recorder_.State().hot_key_start);
  };
  recorder_.StopAndSave();
  EXPECT_EQ(platform_.Calls("AskSavePath").size(), 1u);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
  EXPECT_TRUE(platform_.main_visible);
  EXPECT_FALSE(recorder_.Recording());
  EXPECT_EQ(platform_.capture_opens, 1);
  const std::string refusal = "上一段录制还在等待保存：请先在对话框里保存它或取消。";
  EXPECT_EQ(platform_.messages, (std::vector<std::pair<std::string, std::string>>{{"墨鸢动画录制", refusal},
                                                                                  {"墨鸢动画录制", refusal}}));
  EXPECT_EQ(platform_.Calls("BringDialogForward").size(), 2u);
  EXPECT_EQ(recorder_.State().maker.FrameCount(), 1u) << "the recording is still there to be saved";
}

}  // namespace
}  // namespace moyuan::app::testing
