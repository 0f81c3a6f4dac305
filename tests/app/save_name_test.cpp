// The save dialog's suggestion: a name from the local date and time the
// recording began, in the folder the last recording was saved in.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/save_name.h"
#include "tests/app/recorder_fixture.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

constexpr std::int64_t kDecember13At0953Utc = 1797155580;  // 2026-12-13 09:53:00 UTC

// The process's time zone for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = ::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(SaveNameTest, LocalDateAndTimeToTheMinute) {
  struct Case {
    const char* zone;
    std::int64_t when;
    const char* name;
  };
  const Case cases[] = {
      {"UTC0", kDecember13At0953Utc, "墨鸢-2026-12-13-0953.gif"},
      {"UTC0", kDecember13At0953Utc + 59, "墨鸢-2026-12-13-0953.gif"},
      {"CST-8", kDecember13At0953Utc, "墨鸢-2026-12-13-1753.gif"},
      {"EST5", kDecember13At0953Utc - 10 * 3600, "墨鸢-2026-12-12-1853.gif"},  // the day before
  };
  for (const Case& c : cases) {
    const ScopedTimeZone zone(c.zone);
    EXPECT_EQ(SaveNameFor(c.when, ""), c.name) << c.zone << " " << c.when;
  }
}

// A file of that name in the folder (two recordings in one minute) is not
// offered for overwriting: the next free number is.
TEST(SaveNameTest, TakenNamesGetTheNextNumber) {
  const ScopedTimeZone zone("UTC0");
  const moyuan::testing::TempDir folder;
  EXPECT_EQ(SaveNameFor(kDecember13At0953Utc, folder.Path()), "墨鸢-2026-12-13-0953.gif");
  Touch(folder.File("墨鸢-2026-12-13-0953.gif"));
  EXPECT_EQ(SaveNameFor(kDecember13At0953Utc, folder.Path()), "墨鸢-2026-12-13-0953-2.gif");
  Touch(folder.File("墨鸢-2026-12-13-0953-2.gif"));
  EXPECT_EQ(SaveNameFor(kDecember13At0953Utc, folder.Path() + "/"), "墨鸢-2026-12-13-0953-3.gif");
  // Another minute is free again.
  EXPECT_EQ(SaveNameFor(kDecember13At0953Utc + 60, folder.Path()), "墨鸢-2026-12-13-0954.gif");
}

using SuggestedName = RecorderTest;

// The name is the recording's start, not the time of the stop; the folder
// is the one the last save went to, kept for the next run (the platform's
// remembered folder); a cancelled dialog remembers nothing.
TEST_F(SuggestedName, StartTimeInTheLastFolderSavedIn) {
  const ScopedTimeZone zone("UTC0");
  const moyuan::testing::TempDir folder;
  platform_.wall_clock = kDecember13At0953Utc;
  SetRect(0, 0, 16, 16);
  recorder_.StartRecording();
  recorder_.CaptureFrame();
  platform_.wall_clock += 5 * 60;
  recorder_.StopAndSave();  // cancelled
  ASSERT_EQ(platform_.dialogs.size(), 1u);
  EXPECT_EQ(platform_.dialogs[0].file_name, "墨鸢-2026-12-13-0953.gif");
  EXPECT_EQ(platform_.dialogs[0].folder, "");
  EXPECT_EQ(platform_.remembered_folder, "");

  const std::string saved = folder.File("墨鸢-2026-12-13-0953.gif");
  platform_.save_answers = {saved};
  recorder_.StopAndSave();
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(platform_.remembered_folder, folder.Path());

  // The next run: the same folder, where that name is taken now.
  FakePlatform next_run;
  next_run.remembered_folder = platform_.remembered_folder;
  next_run.wall_clock = kDecember13At0953Utc + 30;
  Recorder recorder(next_run, next_run);
  recorder.StartRecording();
  recorder.StopAndSave();
  ASSERT_EQ(next_run.dialogs.size(), 1u);
  EXPECT_EQ(next_run.dialogs[0].folder, folder.Path());
  EXPECT_EQ(next_run.dialogs[0].file_name, "墨鸢-2026-12-13-0953-2.gif");
}

// F2 before any recording: named after the time of the save.
TEST_F(SuggestedName, NoRecordingYetTakesTheTimeOfTheSave) {
  const ScopedTimeZone zone("UTC0");
  platform_.wall_clock = kDecember13At0953Utc;
  recorder_.StopAndSave();
  ASSERT_EQ(platform_.dialogs.size(), 1u);
  EXPECT_EQ(platform_.dialogs[0].file_name, "墨鸢-2026-12-13-0953.gif");
}

TEST(RememberSaveFolderTest, TheFolderOfThePathChosen) {
  struct Case {
    const char* path;
    const char* remembered;
  };
  const Case cases[] = {
      {"/home/user/Videos/a.gif", "/home/user/Videos"},
      {"/a.gif", "/"},
      {"a.gif", "(before)"},  // no folder: the remembered one stays
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.remembered_folder = "(before)";
    RememberSaveFolder(platform, c.path);
    EXPECT_EQ(platform.remembered_folder, c.remembered) << c.path;
  }
}

}  // namespace
}  // namespace moyuan::app::testing
