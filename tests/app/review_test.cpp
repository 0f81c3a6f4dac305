// Looking before saving: off, F2 asks where to save as always; on, it opens
// the review window on the recording written privately into the cache
// folder. The window's files are those the settings make, the size it shows
// is the size saved, 放弃 asks first, and closing it keeps the recording.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/recording_spool.h"
#include "app/review.h"
#include "moyuan/gif_reader.h"
#include "tests/app/recorder_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

using moyuan::testing::ReadFile;

constexpr int kFrames = 6;

// The mode bits of a file; -1 when it is not there.
int ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Width and height of a GIF's logical screen.
std::pair<int, int> SizeOf(const std::string& gif) {
  GifReader reader;
  if (!reader.Create() || !reader.LoadGif(gif)) return {-1, -1};
  const AnimationInfo info = reader.GetGifInfo();
  return {info.Width, info.Depth};
}

// Files in `folder` whose names start with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  }
  return found;
}

// Waits for the first file a ReviewWriter reports.
class WrittenWait {
 public:
  void operator()(const ReviewWriter::Written& written) {
    const std::lock_guard lock(mutex_);
    written_ = written;
    done_.notify_all();
  }
  ReviewWriter::Written Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return written_.has_value(); });
    return *written_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<ReviewWriter::Written> written_;
};

// A recording of 64 x 48, 10 hundredths a frame, whose frames all differ
// (the screen changes with each), prepared on the frame thread as the
// window does, with looking before saving chosen or not; still running.
// Its spool.
std::string Record(Recorder& recorder, FakePlatform& platform, bool review) {
  recorder.PrepareFramesOnAThread();
  recorder.OnMainWindowCreated();
  recorder.OnReviewChosen(review);
  platform.boxes[EditBox::kLeftEdge] = "0";
  platform.boxes[EditBox::kTopEdge] = "0";
  platform.boxes[EditBox::kRightEdge] = "64";
  platform.boxes[EditBox::kBottomEdge] = "48";
  platform.boxes[EditBox::kDelay] = "10";
  EXPECT_TRUE(recorder.StartRecording());
  for (int i = 0; i < kFrames; ++i) {
    platform.pixel = [i](std::int32_t x, std::int32_t y) {
      return Rgb{static_cast<std::uint8_t>(x * 4 + i * 40), static_cast<std::uint8_t>(y * 4), 0};
    };
    recorder.CaptureFrame();
  }
  EXPECT_FALSE(recorder.State().maker.SpoolPath().empty());
  return recorder.State().maker.SpoolPath();
}

class Review : public RecorderTest {
 protected:
  void Record(bool review) { spool_ = testing::Record(recorder_, platform_, review); }

  std::string spool_;
  moyuan::testing::TempDir dir_;
};

TEST_F(Review, OffByDefaultF2AsksWhereToSaveAsBefore) {
  Record(false);
  EXPECT_FALSE(platform_.remembered[Choice::kReview]);
  platform_.save_answers = {dir_.File("plain.gif")};
  recorder_.StopAndSave();
  EXPECT_TRUE(platform_.Calls("ShowReview").empty());
  EXPECT_EQ(platform_.Calls("AskSavePath").size(), 1u);
  EXPECT_EQ(FramesIn(dir_.File("plain.gif")), kFrames);
}

TEST_F(Review, TheChoiceIsRememberedForTheNextRun) {
  recorder_.OnReviewChosen(true);
  EXPECT_TRUE(platform_.remembered[Choice::kReview]);
  Recorder next_run(platform_, platform_);
  next_run.OnMainWindowCreated();
  EXPECT_TRUE(next_run.Review());
}

// On, F2 opens the window instead of the dialog, on the recording written
// privately into the cache folder; closed, the recording stays for a save
// later or for recovery, and the file written for the window goes.
TEST_F(Review, F2OpensTheWindowAndClosingItKeepsTheRecording) {
  Record(true);
  std::string recording;
  platform_.on_review = [&](ReviewSession& session) {
    recording = session.Recording();
    EXPECT_EQ(session.Folder(), platform_.SpoolFolder());
    EXPECT_EQ(std::filesystem::path(recording).parent_path(), std::filesystem::path(platform_.SpoolFolder()));
    EXPECT_EQ(ModeOf(recording), 0600);
    EXPECT_EQ(FramesIn(recording), kFrames);
  };
  recorder_.StopAndSave();
  EXPECT_EQ(platform_.Calls("ShowReview").size(), 1u);
  EXPECT_TRUE(platform_.Calls("AskSavePath").empty());
  ASSERT_FALSE(recording.empty());
  EXPECT_FALSE(std::filesystem::exists(recording));
  EXPECT_TRUE(std::filesystem::exists(spool_));
  EXPECT_TRUE(recorder_.HasUnsavedRecording());

  // A recorder that dies now leaves the recording to be found.
  recorder_.State().maker.KeepSpoolFile();
  recorder_.State().maker.Clear();
  const LeftoverSearch search = FindLeftovers(platform_.SpoolFolder());
  ASSERT_EQ(search.recordings.size(), 1u);
  EXPECT_EQ(search.recordings[0].path, spool_);
}

// Closed, the window opens again at the next F2 on the same frames, also
// when the recording is saved optimised (whose last frame waits for a save).
TEST(ReviewAgain, F2OpensTheWindowAgainOnTheSameFrames) {
  for (const bool optimized : {false, true}) {
    SCOPED_TRACE(optimized ? "optimised" : "plain");
    FakePlatform platform;
    Recorder recorder(platform, platform);
    platform.remembered[Choice::kOptimizedSaving] = optimized;
    Record(recorder, platform, true);
    std::vector<Bytes> shown;
    platform.on_review = [&](ReviewSession& session) { shown.push_back(ReadFile(session.Recording())); };
    recorder.StopAndSave();
    recorder.StopAndSave();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], shown[1]);
    moyuan::testing::TempDir dir;
    const std::string path = dir.File("shown.gif");
    moyuan::testing::WriteFile(path, shown[0]);
    EXPECT_EQ(DelaysIn(path), std::vector<int>(kFrames, 10));
    EXPECT_TRUE(recorder.HasUnsavedRecording());
  }
}

// 放弃 asks first; no keeps everything, yes throws the recording and its
// spool away.
TEST(ReviewDiscard, AsksFirst) {
  struct Case {
    const char* name;
    bool answer;
  };
  for (const Case& c : {Case{"no", false}, Case{"yes", true}}) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    Recorder recorder(platform, platform);
    const std::string spool = Record(recorder, platform, true);
    platform.yes_no_answers = {c.answer};
    bool discarded = !c.answer;
    platform.on_review = [&](ReviewSession& session) { discarded = session.Discard(); };
    recorder.StopAndSave();
    EXPECT_EQ(discarded, c.answer);
    ASSERT_EQ(platform.questions.size(), 1u);
    EXPECT_EQ(platform.questions[0], "要放弃这段录制吗？放弃后无法恢复。");
    EXPECT_EQ(std::filesystem::exists(spool), !c.answer);
    EXPECT_EQ(recorder.HasUnsavedRecording(), !c.answer);
  }
}

// The size the writer measures is the size 保存… saves, byte for byte; the
// save goes through the same dialog and ends the recording's spool.
TEST_F(Review, SaveWritesTheFileWhoseSizeWasShown) {
  Record(true);
  const std::string path = dir_.File("review.gif");
  platform_.save_answers = {path};
  const ReviewSettings settings{2, 5, 2000, 50};
  ReviewWriter::Written measured;
  bool saved = false;
  platform_.on_review = [&](ReviewSession& session) {
    WrittenWait wait;
    ReviewWriter writer(session.Recording(), session.Folder(), [&wait](const ReviewWriter::Written& w) { wait(w); });
    writer.Request(settings);
    measured = wait.Wait();
    ASSERT_EQ(measured.error, "");
    EXPECT_EQ(ModeOf(measured.path), 0600);
    saved = session.Save(settings, measured.path);
  };
  recorder_.StopAndSave();
  ASSERT_TRUE(saved);
  ASSERT_EQ(platform_.dialogs.size(), 1u);
  EXPECT_EQ(platform_.dialogs[0].title, "保存录象图片");
  EXPECT_EQ(std::filesystem::file_size(path), measured.size);
  EXPECT_EQ(SizeOf(path), std::make_pair(32, 24));
  EXPECT_FALSE(std::filesystem::exists(spool_));
  EXPECT_FALSE(recorder_.HasUnsavedRecording());
  EXPECT_TRUE(FilesStartingWith(platform_.SpoolFolder(), "review-").empty()) << "the window's files are gone";
}

// 复制 keeps a private copy in the cache folder until the next recording
// starts (in this run or a later one); a second copy replaces the first.
TEST_F(Review, CopyIsKeptUntilTheNextRecording) {
  Record(true);
  std::vector<std::string> copies;
  platform_.on_review = [&](ReviewSession& session) {
    for (const std::int32_t scale : {100, 50}) {
      copies.push_back(session.Copy(ReviewSettings{1, 0, 1000, scale}, ""));
    }
  };
  recorder_.StopAndSave();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(copies[0]));
  ASSERT_TRUE(std::filesystem::exists(copies[1]));
  EXPECT_EQ(ModeOf(copies[1]), 0600);
  EXPECT_EQ(SizeOf(copies[1]), std::make_pair(32, 24));
  EXPECT_TRUE(recorder_.HasUnsavedRecording()) << "a copy is no save";
  // An earlier run's copy goes too; files of other names stay, and so does
  // a link named like a copy (and what it points to).
  const std::string folder = platform_.SpoolFolder();
  for (const char* name : {"copied-Xy12Zq.gif", "copied-notes.txt", "saved.gif"}) {
    moyuan::testing::WriteFile(folder + "/" + name, Bytes{'G', 'I', 'F'});
  }
  moyuan::testing::WriteFile(dir_.File("elsewhere.gif"), Bytes{'G', 'I', 'F'});
  std::filesystem::create_symlink(dir_.File("elsewhere.gif"), folder + "/copied-link.gif");
  platform_.yes_no_answers = {};
  platform_.save_or_discard_answers = {SaveChoice::kDiscard};
  ASSERT_TRUE(recorder_.StartRecording());
  EXPECT_FALSE(std::filesystem::exists(copies[1]));
  EXPECT_FALSE(std::filesystem::exists(folder + "/copied-Xy12Zq.gif"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/copied-notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/saved.gif"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/copied-link.gif"));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("elsewhere.gif")));
}

// What each setting makes of a recording of six frames of 10 hundredths.
TEST_F(Review, SettingsMakeTheirFile) {
  Record(true);
  struct Case {
    const char* name;
    ReviewSettings settings;
    std::vector<int> delays;
    std::pair<int, int> size;
  };
  const Case cases[] = {
      {"everything as recorded", {1, 0, 1000, 100}, {10, 10, 10, 10, 10, 10}, {64, 48}},
      {"frames 2 to 4", {2, 4, 1000, 100}, {10, 10, 10}, {64, 48}},
      {"twice as fast", {1, 6, 2000, 100}, {5, 5, 5, 5, 5, 5}, {64, 48}},
      {"half as fast", {1, 0, 500, 100}, {20, 20, 20, 20, 20, 20}, {64, 48}},
      {"a third of the size", {1, 0, 1000, 33}, {10, 10, 10, 10, 10, 10}, {21, 16}},
      {"all at once", {3, 6, 3000, 75}, {3, 4, 3, 3}, {48, 36}},
  };
  platform_.on_review = [&](ReviewSession& session) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = dir_.File("made.gif");
      std::string error;
      ASSERT_TRUE(WriteReviewed(session.Recording(), c.settings, path, error)) << error;
      EXPECT_EQ(DelaysIn(path), c.delays);
      EXPECT_EQ(SizeOf(path), c.size);
      // Saved without the writer's file, the same bytes.
      const std::string again = dir_.File("again.gif");
      ASSERT_TRUE(SaveReviewed(session.Recording(), c.settings, "", again, error)) << error;
      EXPECT_EQ(ReadFile(again), ReadFile(path));
    }
    std::string error;
    ASSERT_TRUE(WriteReviewed(session.Recording(), cases[0].settings, dir_.File("whole.gif"), error));
    EXPECT_EQ(ReadFile(dir_.File("whole.gif")), ReadFile(session.Recording())) << "copied as it is";
  };
  recorder_.StopAndSave();
}

// A write asked to stop ends at its next frame, whatever it was making:
// the target keeps what it held and no file of its own is left.
TEST_F(Review, ACancelledWriteLeavesNothing) {
  Record(true);
  platform_.on_review = [&](ReviewSession& session) {
    for (const ReviewSettings& settings :
         {ReviewSettings{2, 5, 1000, 100}, ReviewSettings{1, 0, 1000, 50}, ReviewSettings{2, 5, 1500, 33}}) {
      const std::string path = dir_.File("target.gif");
      moyuan::testing::WriteFile(path, Bytes{'o', 'l', 'd'});
      int asked = 0;
      std::string error;
      EXPECT_FALSE(WriteReviewed(session.Recording(), settings, path, error, [&asked] { return ++asked >= 2; }));
      EXPECT_EQ(error, "cancelled");
      EXPECT_EQ(asked, 2) << "stopped at the frame after it was asked to";
      EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'}));
      EXPECT_EQ(FilesStartingWith(session.Folder(), kReviewPrefix), std::vector<std::string>{session.Recording()});
    }
  };
  recorder_.StopAndSave();
  EXPECT_EQ(platform_.Calls("ShowReview").size(), 1u);
}

// Asked again while it writes, the writer reports only the newest
// settings' file, and keeps no other.
TEST_F(Review, TheWriterAnswersTheNewestSettingsOnly) {
  Record(true);
  platform_.on_review = [&](ReviewSession& session) {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<ReviewWriter::Written> reported;
    const ReviewSettings newest{2, 3, 1500, 50};
    {
      ReviewWriter writer(session.Recording(), session.Folder(), [&](const ReviewWriter::Written& written) {
        const std::lock_guard lock(mutex);
        reported.push_back(written);
        done.notify_all();
      });
      for (const std::int32_t scale : {75, 33, 100}) writer.Request(ReviewSettings{1, 0, 1000, scale});
      writer.Request(newest);
      std::unique_lock lock(mutex);
      done.wait(lock, [&] { return !reported.empty() && reported.back().settings == newest; });
      lock.unlock();
      const std::optional<ReviewWriter::Written> current = writer.Current();
      ASSERT_TRUE(current.has_value());
      EXPECT_EQ(current->path, reported.back().path);
      EXPECT_EQ(std::filesystem::file_size(current->path), current->size);
      EXPECT_EQ(FilesStartingWith(session.Folder(), "review-").size(), 2u) << "the recording and the newest file";
      // Never the file of settings no longer the newest (it may be done
      // already: the whole recording is a copy).
      writer.Request(ReviewSettings{});
      const std::optional<ReviewWriter::Written> after = writer.Current();
      EXPECT_TRUE(!after || after->settings == ReviewSettings{});
    }
    EXPECT_EQ(FilesStartingWith(session.Folder(), "review-"), std::vector<std::string>{session.Recording()});
  };
  recorder_.StopAndSave();
}

}  // namespace
}  // namespace moyuan::app::testing
