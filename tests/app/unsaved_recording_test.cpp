// A recording that waits to be saved is lost neither to another start nor
// to the window closing: while the save dialog is open F1 (and --start) are
// refused and a second stop brings that dialog forward; F1 during a
// recording is ignored; starting over an unsaved recording, or closing the
// window with one, asks whether to save it, and its spool stays on disk
// until the answer has been carried out.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/recorder_fixture.h"
#include "tests/support/giflib_decode.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

using Log = std::vector<std::string>;

constexpr const char* kWaitsToBeSaved = "上一段录制还在等待保存：请先在对话框里保存它或取消。";

class UnsavedRecording : public RecorderTest {
 protected:
  // A recording of 64 x 48 with `frames` frames, prepared on the frame
  // thread as the window does; still running.
  void Record(int frames) {
    recorder_.PrepareFramesOnAThread();
    recorder_.OnMainWindowCreated();
    SetRect(0, 0, 64, 48);
    ASSERT_TRUE(recorder_.StartRecording());
    for (int i = 0; i < frames; ++i) recorder_.CaptureFrame();
    spool_ = recorder_.State().maker.SpoolPath();
    ASSERT_FALSE(spool_.empty());
  }

  // Frames of a saved file as giflib reads them; 0 when it cannot.
  static std::size_t FramesIn(const std::string& gif) {
    const moyuan::testing::PeerGif peer = moyuan::testing::DecodeWithGiflib(gif);
    return peer.ok ? peer.frames.size() : 0;
  }

  std::string spool_;
  moyuan::testing::TempDir dir_;
};

// While the dialog is open: F1 and a start over the bus are refused and
// say why, a second stop opens no second dialog but brings the first one
// forward. Saved, the file holds the first recording; then F1 starts again.
TEST_F(UnsavedRecording, NothingStartsWhileTheSaveDialogIsOpen) {
  Record(3);
  const std::string path = dir_.File("first.gif");
  platform_.save_answers = {path};
  std::vector<std::string> refusals;
  platform_.on_save_dialog = [&] {
    if (!refusals.empty()) return;  // a second dialog: the check below fails
    refusals.push_back(recorder_.StartRefusal());
    platform_.log.clear();
    recorder_.OnHotKey(recorder_.State().hot_key_start);
    EXPECT_EQ(platform_.log, (Log{"ShowMessage 墨鸢动画录制: " + std::string(kWaitsToBeSaved), "BringDialogForward"}));
    EXPECT_FALSE(recorder_.StartRecording());  // --start
    recorder_.OnHotKey(recorder_.State().hot_key_stop);
    recorder_.StopAndSave();  // --stop
    EXPECT_EQ(platform_.Calls("BringDialogForward").size(), 4u);
    EXPECT_EQ(platform_.Calls("AskSavePath").size(), 0u) << "no second dialog";
    EXPECT_FALSE(recorder_.Recording());
    EXPECT_TRUE(platform_.main_visible);
  };
  recorder_.StopAndSave();
  EXPECT_EQ(refusals, std::vector<std::string>{kWaitsToBeSaved});
  EXPECT_EQ(platform_.dialogs.size(), 1u);
  EXPECT_EQ(FramesIn(path), 3u);
  EXPECT_FALSE(std::filesystem::exists(spool_)) << "saved: nothing to recover";
  EXPECT_FALSE(recorder_.HasUnsavedRecording());

  platform_.on_save_dialog = nullptr;
  EXPECT_EQ(recorder_.StartRefusal(), "");
  EXPECT_TRUE(recorder_.StartRecording());
  EXPECT_FALSE(platform_.main_visible);
}

// Closing asks only when frames would be lost.
TEST_F(UnsavedRecording, ClosingWithNothingUnsavedAsksNothing) {
  EXPECT_TRUE(recorder_.OnCloseRequested()) << "nothing recorded";
  Record(0);
  recorder_.StopAndSave();  // cancelled
  EXPECT_TRUE(recorder_.OnCloseRequested()) << "a recording without frames";
  Record(2);
  platform_.save_answers = {dir_.File("saved.gif")};
  recorder_.StopAndSave();
  EXPECT_TRUE(recorder_.OnCloseRequested()) << "saved";
  EXPECT_TRUE(platform_.Calls("AskSaveOrDiscard").empty());
}

// After the save dialog was cancelled the recording is still there: closing
// asks save / discard / cancel. Whatever the answer, the spool is on disk
// while the question is open (a crash then leaves it for --recover), and it
// goes only with a discard or a save that succeeded.
TEST_F(UnsavedRecording, ClosingAsksToSaveDiscardOrCancel) {
  const struct {
    const char* what;
    SaveChoice answer;
    std::optional<std::string> path;  // the save dialog's answer
    bool closes;
    bool spool_stays;
    std::size_t messages;
  } cases[] = {
      {"cancel", SaveChoice::kCancel, std::nullopt, false, true, 0},
      {"discard", SaveChoice::kDiscard, std::nullopt, true, false, 0},
      {"save", SaveChoice::kSave, "closing.gif", true, false, 0},
      {"save, then cancel the dialog", SaveChoice::kSave, std::nullopt, false, true, 0},
      {"save where it fails", SaveChoice::kSave, "no-such-folder/closing.gif", false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    Recorder recorder(platform, platform);
    recorder.PrepareFramesOnAThread();
    platform.boxes = {{EditBox::kLeftEdge, "0"}, {EditBox::kTopEdge, "0"}, {EditBox::kRightEdge, "64"},
                      {EditBox::kBottomEdge, "48"}};
    ASSERT_TRUE(recorder.StartRecording());
    for (int i = 0; i < 3; ++i) recorder.CaptureFrame();
    recorder.StopAndSave();  // cancelled
    const std::string spool = recorder.State().maker.SpoolPath();
    ASSERT_TRUE(std::filesystem::exists(spool));

    platform.save_or_discard_answers = {c.answer};
    if (c.path) platform.save_answers = {dir_.File(*c.path)};
    bool spool_while_asked = false;
    platform.on_question = [&] { spool_while_asked = std::filesystem::exists(spool); };
    EXPECT_EQ(recorder.OnCloseRequested(), c.closes);
    EXPECT_EQ(platform.Calls("AskSaveOrDiscard"), Log{"AskSaveOrDiscard 未保存的录制 - 墨鸢动画录制"});
    EXPECT_EQ(platform.questions, std::vector<std::string>{"刚才的录制还没有保存。关闭前要保存它吗？"});
    EXPECT_TRUE(spool_while_asked);
    EXPECT_EQ(std::filesystem::exists(spool), c.spool_stays);
    EXPECT_EQ(recorder.HasUnsavedRecording(), c.spool_stays);
    EXPECT_EQ(platform.messages.size(), c.messages);
    if (c.answer == SaveChoice::kSave && c.closes) {
      EXPECT_EQ(FramesIn(dir_.File(*c.path)), 3u);
    }
  }
}

// The window closed during a recording (it is hidden then, but a session
// can end): the recording stops, and is asked about like a stopped one.
TEST_F(UnsavedRecording, ClosingDuringARecordingStopsItFirst) {
  Record(2);
  platform_.log.clear();
  EXPECT_FALSE(recorder_.OnCloseRequested());  // cancelled
  EXPECT_FALSE(recorder_.Recording());
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
  EXPECT_TRUE(platform_.main_visible);
  EXPECT_EQ(platform_.Calls("AskSaveOrDiscard").size(), 1u);
  EXPECT_EQ(recorder_.State().maker.FrameCount(), 2u);
  EXPECT_TRUE(std::filesystem::exists(spool_));
}

// A close that comes while a dialog of ours is open brings that forward.
TEST_F(UnsavedRecording, ClosingWhileTheSaveDialogIsOpenBringsItForward) {
  Record(1);
  std::optional<bool> closes;
  platform_.on_save_dialog = [&] { closes = recorder_.OnCloseRequested(); };
  recorder_.StopAndSave();
  EXPECT_EQ(closes, false);
  EXPECT_EQ(platform_.Calls("BringDialogForward").size(), 1u);
  EXPECT_TRUE(platform_.Calls("AskSaveOrDiscard").empty());
}

// F1 (or --start) while a recording runs changes nothing: the recording
// goes on, and every frame, from before and after the key, is saved.
TEST_F(UnsavedRecording, StartDuringARecordingIsIgnored) {
  Record(3);
  platform_.log.clear();
  recorder_.OnHotKey(recorder_.State().hot_key_start);
  EXPECT_FALSE(recorder_.StartRecording());  // --start
  EXPECT_TRUE(platform_.log.empty()) << "no dialog, no timer, no window: " << platform_.log.front();
  EXPECT_EQ(platform_.notes.size(), 2u);
  EXPECT_TRUE(recorder_.Recording());
  EXPECT_FALSE(platform_.main_visible);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 100);
  for (int i = 0; i < 2; ++i) recorder_.CaptureFrame();
  const std::string path = dir_.File("whole.gif");
  platform_.save_answers = {path};
  recorder_.StopAndSave();
  EXPECT_EQ(FramesIn(path), 5u);
  EXPECT_TRUE(platform_.Calls("AskSaveOrDiscard").empty());
}

// F1 after the save dialog was cancelled asks, as closing does, whether
// to save the recording first, discard it, or not start. The new
// recording starts only once the old one is saved or given up; until then
// its spool stays on disk.
TEST_F(UnsavedRecording, StartingOverAnUnsavedRecordingAsksFirst) {
  const struct {
    const char* what;
    SaveChoice answer;
    std::optional<std::string> path;  // the save dialog's answer
    bool starts;
    std::size_t messages;
  } cases[] = {
      {"cancel", SaveChoice::kCancel, std::nullopt, false, 0},
      {"discard", SaveChoice::kDiscard, std::nullopt, true, 0},
      {"save", SaveChoice::kSave, "before.gif", true, 0},
      {"save, then cancel the dialog", SaveChoice::kSave, std::nullopt, false, 0},
      {"save where it fails", SaveChoice::kSave, "no-such-folder/before.gif", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    Recorder recorder(platform, platform);
    recorder.PrepareFramesOnAThread();
    recorder.OnMainWindowCreated();
    platform.boxes = {{EditBox::kLeftEdge, "0"}, {EditBox::kTopEdge, "0"}, {EditBox::kRightEdge, "64"},
                      {EditBox::kBottomEdge, "48"}};
    ASSERT_TRUE(recorder.StartRecording());
    for (int i = 0; i < 3; ++i) recorder.CaptureFrame();
    recorder.StopAndSave();  // cancelled
    const std::string spool = recorder.State().maker.SpoolPath();
    ASSERT_TRUE(std::filesystem::exists(spool));

    platform.save_or_discard_answers = {c.answer};
    if (c.path) platform.save_answers = {dir_.File(*c.path)};
    bool spool_while_asked = false;
    Log during_question;
    platform.on_question = [&] {
      spool_while_asked = std::filesystem::exists(spool);
      const std::size_t before = platform.log.size();
      recorder.OnHotKey(recorder.State().hot_key_start);  // a second F1 finds the question
      during_question.assign(platform.log.begin() + static_cast<std::ptrdiff_t>(before), platform.log.end());
    };
    recorder.OnHotKey(recorder.State().hot_key_start);
    EXPECT_EQ(recorder.Recording(), c.starts);
    EXPECT_EQ(platform.main_visible, !c.starts);
    EXPECT_EQ(platform.Calls("AskSaveOrDiscard"), Log{"AskSaveOrDiscard 未保存的录制 - 墨鸢动画录制"});
    EXPECT_EQ(platform.questions, std::vector<std::string>{"刚才的录制还没有保存。开始新的录制前要保存它吗？"});
    EXPECT_EQ(during_question,
              (Log{"ShowMessage 墨鸢动画录制: " + std::string(kWaitsToBeSaved), "BringDialogForward"}));
    EXPECT_TRUE(spool_while_asked);
    EXPECT_EQ(std::filesystem::exists(spool), !c.starts) << "kept until saved or discarded";
    EXPECT_EQ(platform.messages.size(), 1 + c.messages) << "the second F1's, and a failed save's";
    if (c.starts) {
      EXPECT_EQ(recorder.State().maker.FrameCount(), 0u) << "a new recording";
      EXPECT_FALSE(recorder.HasUnsavedRecording());
    } else {
      EXPECT_EQ(recorder.State().maker.FrameCount(), 3u) << "the old recording, untouched";
      EXPECT_TRUE(recorder.HasUnsavedRecording());
    }
    if (c.answer == SaveChoice::kSave && c.starts) {
      EXPECT_EQ(FramesIn(dir_.File(*c.path)), 3u);
    }
  }
}

// Starting over a recording that was saved, or that has no frames, asks
// nothing.
TEST_F(UnsavedRecording, StartingOverNothingUnsavedAsksNothing) {
  Record(0);
  recorder_.StopAndSave();  // cancelled, but there is nothing to lose
  EXPECT_TRUE(recorder_.StartRecording());
  for (int i = 0; i < 2; ++i) recorder_.CaptureFrame();
  platform_.save_answers = {dir_.File("saved.gif")};
  recorder_.StopAndSave();
  EXPECT_TRUE(recorder_.StartRecording());
  EXPECT_TRUE(platform_.Calls("AskSaveOrDiscard").empty());
}

}  // namespace
}  // namespace moyuan::app::testing
