// Recordings wait on disk: one spool per recording in the platform's spool
// folder, gone once saved or replaced; a spool that cannot be written stops
// the recording as F2 does; no folder means memory, said once; leftovers of
// a recorder that died are offered at start; saves report progress. The
// folder is the user's own and private or not used at all; looking for
// leftovers reads only the user's own regular files and removes nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/recording_spool.h"
#include "app/save_name.h"
#include "tests/app/recorder_fixture.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

using RecordingSpool = RecorderTest;

std::vector<std::string> SpoolsIn(const std::string& folder) {
  std::vector<std::string> found;
  if (!std::filesystem::is_directory(folder)) return found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().string());
  return found;
}

std::string Scratch(const std::string& name) {
  static const moyuan::testing::TempDir kDir;
  return kDir.File("moyuan-spool-" + name);
}

TEST_F(RecordingSpool, EachRecordingHasItsOwnPrivateSpoolThatGoesOnceSaved) {
  platform_.spool_folder += "/cache/moyuan";  // made when missing
  SetRect(0, 0, 40, 30);
  StartAfresh(recorder_, platform_);
  const std::vector<std::string> first = SpoolsIn(platform_.spool_folder);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(std::filesystem::path(first[0]).filename().string().rfind("recording-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(first[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (int i = 0; i < 3; ++i) recorder_.CaptureFrame();
  EXPECT_GT(std::filesystem::file_size(first[0]), 3u * 768);

  // The next start replaces the spool.
  StartAfresh(recorder_, platform_);
  const std::vector<std::string> second = SpoolsIn(platform_.spool_folder);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0], first[0]);
  for (int i = 0; i < 4; ++i) recorder_.CaptureFrame();

  const std::string out = Scratch("saved.gif");
  platform_.save_answers = {out, Scratch("again.gif")};
  recorder_.StopAndSave();
  EXPECT_EQ(FramesIn(out), 4);
  EXPECT_TRUE(SpoolsIn(platform_.spool_folder).empty()) << "saved: nothing to recover";
  ASSERT_EQ(platform_.progress.size(), 4u);
  EXPECT_EQ(platform_.progress.back(), (std::pair<std::size_t, std::size_t>{4, 4}));
  // The frames stay for another save.
  recorder_.StopAndSave();
  EXPECT_EQ(FramesIn(Scratch("again.gif")), 4);
  EXPECT_TRUE(platform_.messages.empty());
  std::filesystem::remove(out);
  std::filesystem::remove(Scratch("again.gif"));
}

TEST_F(RecordingSpool, NoSpoolFolderKeepsFramesInMemoryAndSaysSoOnce) {
  const std::string file = Scratch("a-file");
  std::ofstream(file) << "x";
  platform_.spool_folder = file + "/moyuan";  // under a file: cannot be made
  SetRect(0, 0, 20, 20);
  for (int round = 0; round < 2; ++round) {
    StartAfresh(recorder_, platform_);
    recorder_.CaptureFrame();
    recorder_.CaptureFrame();
  }
  ASSERT_EQ(platform_.messages.size(), 1u);
  EXPECT_NE(platform_.messages[0].second.find("内存"), std::string::npos) << platform_.messages[0].second;
  EXPECT_NE(platform_.messages[0].second.find(platform_.spool_folder), std::string::npos);
  platform_.save_answers = {Scratch("memory.gif")};
  recorder_.StopAndSave();
  EXPECT_EQ(FramesIn(Scratch("memory.gif")), 2);
  std::filesystem::remove(file);
  std::filesystem::remove(Scratch("memory.gif"));
}

TEST_F(RecordingSpool, ASpoolThatCannotBeWrittenStopsTheRecordingAndKeepsItsFrames) {
  SetRect(0, 0, 30, 20);
  StartAfresh(recorder_, platform_);
  recorder_.CaptureFrame();
  recorder_.CaptureFrame();
  // The folder removed under the recording.
  std::filesystem::remove_all(platform_.spool_folder);
  platform_.save_answers = {Scratch("elsewhere.gif")};
  platform_.log.clear();
  recorder_.CaptureFrame();
  EXPECT_TRUE(platform_.main_visible);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
  ASSERT_EQ(platform_.messages.size(), 1u);
  EXPECT_NE(platform_.messages[0].second.find("录制已停止"), std::string::npos) << platform_.messages[0].second;
  EXPECT_NE(platform_.messages[0].second.find("录制缓存文件已被删除"), std::string::npos);
  const std::vector<std::string> calls = platform_.Calls("AskSavePath");
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(FramesIn(Scratch("elsewhere.gif")), 2);
  std::filesystem::remove(Scratch("elsewhere.gif"));
}

// Leaves in `folder` a recording of `frames` frames, as a recorder that
// died would.
void LeaveRecording(const std::string& folder, int frames) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    GifMaker maker;
    bool ok = maker.Create({}) && maker.SpoolInFolder(folder, kRecordingPrefix);
    const Bytes bmp = MakeBmp24(8, 8, [](std::int32_t x, std::int32_t y) { return Rgb{std::uint8_t(x * 30), 9, std::uint8_t(y)}; });
    for (int i = 0; ok && i < frames; ++i) ok = maker.AddFrame({}, std::nullopt, ByteView(bmp));
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RecordingSpool, LeftoversAreOfferedAtStartSavedOrDeleted) {
  const std::string folder = platform_.spool_folder;
  // A live recording of this process is never offered.
  SetRect(0, 0, 10, 10);
  StartAfresh(recorder_, platform_);
  recorder_.CaptureFrame();
  FakePlatform other;
  other.spool_folder = folder;
  Recorder second(other, other);
  second.OfferLeftoverRecordings();
  EXPECT_TRUE(other.questions.empty());
  recorder_.StopAndSave();  // cancelled

  struct Case {
    std::string name;
    std::vector<bool> answers;
    std::optional<std::string> save;
    bool saved;
    bool kept;
  };
  const Case cases[] = {
      {"yes, then saved", {true}, Scratch("left.gif"), true, false},
      {"yes, then cancelled", {true}, std::nullopt, false, true},
      {"no: deleted", {false}, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fresh;
    fresh.spool_folder = folder;
    LeaveRecording(folder, 3);
    std::vector<std::string> before = SpoolsIn(folder);
    before.erase(std::remove(before.begin(), before.end(), recorder_.State().maker.SpoolPath()), before.end());
    ASSERT_EQ(before.size(), 1u);
    SpoolInfo left;
    std::string error;
    ASSERT_TRUE(InspectSpool(before[0], left, error)) << error;
    fresh.yes_no_answers = {c.answers.begin(), c.answers.end()};
    fresh.save_answers = {c.save};
    Recorder starting(fresh, fresh);
    starting.OfferLeftoverRecordings();
    ASSERT_EQ(fresh.questions.size(), 1u);
    EXPECT_NE(fresh.questions[0].find("3 帧"), std::string::npos) << fresh.questions[0];
    EXPECT_EQ(fresh.Calls("AskSavePath").size(), c.answers[0] ? 1u : 0u);
    if (c.answers[0]) {
      EXPECT_EQ(fresh.dialogs[0].title, "保存录象图片");
      // Named after the time the recording began, not the time of the offer.
      EXPECT_EQ(fresh.dialogs[0].file_name, SaveNameFor(left.created, ""));
    }
    if (c.saved) {
      EXPECT_EQ(FramesIn(*c.save), 3);
    }
    EXPECT_EQ(std::filesystem::exists(before[0]), c.kept);
    if (c.kept) std::filesystem::remove(before[0]);
  }
  std::filesystem::remove(Scratch("left.gif"));
}

TEST_F(RecordingSpool, HotKeysWaitWhileASaveRuns) {
  recorder_.OnMainWindowCreated();
  SetRect(0, 0, 16, 16);
  StartAfresh(recorder_, platform_);
  for (int i = 0; i < 3; ++i) recorder_.CaptureFrame();
  platform_.save_answers = {Scratch("busy.gif")};
  platform_.on_save_progress = [&](std::size_t, std::size_t) {
    recorder_.OnHotKey(recorder_.State().hot_key_start);
    recorder_.OnHotKey(recorder_.State().hot_key_stop);
    recorder_.OnTimer(Timer::kCapture);
  };
  recorder_.StopAndSave();
  EXPECT_EQ(FramesIn(Scratch("busy.gif")), 3);
  EXPECT_EQ(platform_.Period(Timer::kCapture), 0);
  EXPECT_EQ(platform_.Calls("AskSavePath").size(), 1u);
  EXPECT_EQ(recorder_.State().maker.FrameCount(), 3u);
  std::filesystem::remove(Scratch("busy.gif"));
}

// Frames prepared on a thread make the very file that adding them in each
// tick makes, plain or saved optimised (where the thread prepares true
// colours for the optimiser instead of compressing), and a save waits for
// the ones still under way.
TEST(RecordingThread, FramesPreparedOnAThreadMakeTheSameFile) {
  for (const bool optimized : {false, true}) {
    SCOPED_TRACE(optimized ? "optimised" : "plain");
    Bytes files[2];
    for (int threaded = 0; threaded < 2; ++threaded) {
      FakePlatform platform;
      Recorder recorder(platform, platform);
      recorder.OnOptimizedSavingChosen(optimized);
      if (threaded == 1) recorder.PrepareFramesOnAThread();
      platform.boxes[EditBox::kLeftEdge] = "5";
      platform.boxes[EditBox::kTopEdge] = "7";
      platform.boxes[EditBox::kRightEdge] = "205";
      platform.boxes[EditBox::kBottomEdge] = "107";
      StartAfresh(recorder, platform);
      ASSERT_EQ(recorder.State().maker.IsOptimized(), optimized);
      for (int i = 0; i < 12; ++i) {
        platform.pointer = {10 * i, 3 * i};
        recorder.CaptureFrame();
      }
      const std::string out = Scratch("threaded" + std::to_string(threaded) + ".gif");
      platform.save_answers = {out};
      recorder.StopAndSave();
      EXPECT_EQ(FramesIn(out), 12) << threaded;
      std::ifstream in(out, std::ios::binary);
      files[threaded].assign(std::istreambuf_iterator<char>(in), {});
      std::filesystem::remove(out);
    }
    EXPECT_FALSE(files[0].empty());
    EXPECT_TRUE(files[0] == files[1]);
  }
}

// Complete frames in the spool at `path` as a recovery would find them now
// (read from a copy: the live one is locked by its recorder).
std::size_t FramesOnDisk(const std::string& path) {
  const std::string copy = Scratch("copy.spool");
  std::error_code ignored;
  if (!std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ignored)) return 0;
  SpoolInfo info;
  std::string error;
  const bool read = InspectSpool(copy, info, error);
  std::filesystem::remove(copy);
  return read ? info.frames : 0;
}

// Waits up to 10 s for `done`.
template <typename Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// A recording of the rectangle (0, 0)-(right, bottom) with its frames
// prepared on a thread, and its spool.
struct ThreadedRecording {
  FakePlatform platform;
  Recorder recorder{platform, platform};
  std::string spool;

  ThreadedRecording(int right, int bottom) {
    recorder.PrepareFramesOnAThread();
    platform.boxes[EditBox::kLeftEdge] = "0";
    platform.boxes[EditBox::kTopEdge] = "0";
    platform.boxes[EditBox::kRightEdge] = std::to_string(right);
    platform.boxes[EditBox::kBottomEdge] = std::to_string(bottom);
    StartAfresh(recorder, platform);
    const std::vector<std::string> spools = SpoolsIn(platform.spool_folder);
    EXPECT_EQ(spools.size(), 1u);
    if (!spools.empty()) spool = spools[0];
  }
};

// With frames prepared on a thread, that thread also writes them to the
// spool as each is done: a recorder killed after its last tick has every
// frame but the one under way on disk, without waiting for another tick.
TEST(RecordingThread, EachFrameReachesTheSpoolWithoutAnotherTick) {
  ThreadedRecording recording(64, 48);
  FakePlatform& platform = recording.platform;
  Recorder& recorder = recording.recorder;
  const std::string& spool = recording.spool;
  for (int i = 0; i < 6; ++i) {
    platform.pointer = {5 * i, 2 * i};
    recorder.CaptureFrame();
  }
  EXPECT_TRUE(WaitFor([&] { return FramesOnDisk(spool) == 6; })) << FramesOnDisk(spool);
  recorder.StopAndSave();  // cancelled
  EXPECT_EQ(recorder.State().maker.FrameCount(), 6u);
}

// A pause makes the spool durable at once, with every frame taken before
// it, however long the sync period: a recorder killed while paused (or the
// power lost) is recovered whole.
TEST(RecordingThread, APauseMakesTheSpoolDurableWithEveryFrame) {
  FakePlatform platform;
  Recorder recorder(platform, platform);
  recorder.PrepareFramesOnAThread(std::chrono::hours(1));
  platform.boxes[EditBox::kLeftEdge] = "0";
  platform.boxes[EditBox::kTopEdge] = "0";
  platform.boxes[EditBox::kRightEdge] = "64";
  platform.boxes[EditBox::kBottomEdge] = "48";
  ASSERT_TRUE(StartAfresh(recorder, platform));
  const std::vector<std::string> spools = SpoolsIn(platform.spool_folder);
  ASSERT_EQ(spools.size(), 1u);
  const std::string& spool = spools[0];
  recorder.CaptureFrame();
  ASSERT_TRUE(WaitFor([&] { return platform.Syncs().size() == 1; })) << "the first frame is synced at once";
  for (int i = 1; i < 6; ++i) {
    platform.pointer = {4 * i, 3 * i};
    recorder.CaptureFrame();
  }
  ASSERT_TRUE(recorder.TogglePause());
  EXPECT_EQ(recorder.State().maker.FrameCount(), 6u) << "every frame handed over is in the animation";
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<FakePlatform::Synced> syncs = platform.Syncs();
    return syncs.size() == 2 && syncs.back().size == std::filesystem::file_size(spool);
  })) << "not synced at the pause: " << platform.Syncs().size() << " syncs";
  EXPECT_EQ(FramesOnDisk(spool), 6u);
  for (const FakePlatform::Synced& sync : platform.Syncs()) EXPECT_NE(sync.thread, std::this_thread::get_id());

  // Resumed, the same spool goes on.
  ASSERT_TRUE(recorder.TogglePause());
  recorder.CaptureFrame();
  EXPECT_TRUE(WaitFor([&] { return FramesOnDisk(spool) == 7; })) << FramesOnDisk(spool);
  EXPECT_EQ(SpoolsIn(platform.spool_folder), spools);
  recorder.StopAndSave();  // cancelled
  EXPECT_EQ(recorder.State().maker.FrameCount(), 7u);
}

// A spool that fails on the frame thread stops the recording at the next
// tick, as F2 does; every frame written before the failure can be saved.
TEST(RecordingThread, ASpoolFailureOnTheFrameThreadStopsAtTheNextTick) {
  ThreadedRecording recording(30, 20);
  FakePlatform& platform = recording.platform;
  Recorder& recorder = recording.recorder;
  const std::string& spool = recording.spool;
  for (int i = 0; i < 3; ++i) recorder.CaptureFrame();
  ASSERT_TRUE(WaitFor([&] { return FramesOnDisk(spool) == 3; }));
  std::filesystem::remove_all(platform.spool_folder);  // the folder removed under the recording
  recorder.CaptureFrame();
  ASSERT_TRUE(WaitFor([&] { return recorder.SpoolFailed(); }));
  EXPECT_FALSE(platform.main_visible);
  EXPECT_TRUE(platform.messages.empty());
  platform.save_answers = {Scratch("thread-elsewhere.gif")};
  recorder.CaptureFrame();
  EXPECT_TRUE(platform.main_visible);
  EXPECT_EQ(platform.Period(Timer::kCapture), 0);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].second.find("录制已停止"), std::string::npos) << platform.messages[0].second;
  EXPECT_EQ(FramesIn(Scratch("thread-elsewhere.gif")), 3);
  std::filesystem::remove(Scratch("thread-elsewhere.gif"));
}

// Nice values of this process's threads, from /proc/self/task/*/stat.
std::vector<int> ThreadNiceValues() {
  std::vector<int> values;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const std::size_t end = stat.rfind(')');  // the name may hold spaces
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    // After the name: state is field 3, nice field 19.
    for (int i = 3; i <= 19 && fields >> field; ++i)
      if (i == 19) values.push_back(std::stoi(field));
  }
  return values;
}

// Where the frame thread and the capture ticks want the same CPU, the
// ticks go first: the frame thread is nicer than the rest of the process.
TEST(RecordingThread, TheFrameThreadYieldsToTheTicks) {
  const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  const std::vector<int> before = ThreadNiceValues();
  FakePlatform platform;
  Recorder recorder(platform, platform);
  recorder.PrepareFramesOnAThread();
  std::vector<int> after;
  EXPECT_TRUE(WaitFor([&] {
    after = ThreadNiceValues();
    return std::count(after.begin(), after.end(), std::min(own + 5, 19)) >
           std::count(before.begin(), before.end(), std::min(own + 5, 19));
  })) << "no thread nicer by 5 than the event thread (" << own << ")";
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), own);
}

// The frame thread makes the spool durable: only after frames were written,
// at most once a period, never on the event thread, the spool's own file,
// and in the end with every frame in it. A recording kept in memory has
// nothing to sync.
TEST(RecordingThread, TheSpoolIsMadeDurableOnTheFrameThread) {
  using namespace std::chrono_literals;
  constexpr auto kPeriod = 60ms;
  FakePlatform platform;
  Recorder recorder(platform, platform);
  recorder.PrepareFramesOnAThread(kPeriod);
  platform.boxes[EditBox::kLeftEdge] = "0";
  platform.boxes[EditBox::kTopEdge] = "0";
  platform.boxes[EditBox::kRightEdge] = "64";
  platform.boxes[EditBox::kBottomEdge] = "48";
  StartAfresh(recorder, platform);
  std::this_thread::sleep_for(3 * kPeriod);
  EXPECT_TRUE(platform.Syncs().empty()) << "nothing written yet";

  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 30; ++i) {
    platform.pointer = {i, i};
    recorder.CaptureFrame();
    std::this_thread::sleep_for(10ms);
  }
  recorder.StopAndSave();  // cancelled: the recording stays, and its last frames go to the spool
  const auto stopped = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(3 * kPeriod);

  const std::vector<std::string> spools = SpoolsIn(platform.spool_folder);
  ASSERT_EQ(spools.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(spools[0].c_str(), &st), 0);
  const std::vector<FakePlatform::Synced> syncs = platform.Syncs();
  ASSERT_FALSE(syncs.empty());
  const double periods = std::chrono::duration<double>(stopped - started) / kPeriod;
  EXPECT_LE(static_cast<double>(syncs.size()), periods + 2) << "at most one sync a period";
  EXPECT_GE(syncs.size(), 2u) << "synced while recording, not only at the end";
  for (const FakePlatform::Synced& sync : syncs) {
    EXPECT_NE(sync.thread, std::this_thread::get_id()) << "synced on the event thread";
    EXPECT_EQ(sync.device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(sync.inode, static_cast<std::uint64_t>(st.st_ino));
  }
  EXPECT_EQ(syncs.back().size, static_cast<std::uint64_t>(st.st_size)) << "the last frames were not synced";
  EXPECT_EQ(recorder.State().maker.FrameCount(), 30u);

  // Nothing written since: no more syncs. In memory: none at all.
  std::this_thread::sleep_for(3 * kPeriod);
  EXPECT_EQ(platform.Syncs().size(), syncs.size());
  platform.spool_folder = "/proc/no-spool-here";
  StartAfresh(recorder, platform);
  for (int i = 0; i < 5; ++i) recorder.CaptureFrame();
  recorder.StopAndSave();
  std::this_thread::sleep_for(3 * kPeriod);
  EXPECT_EQ(platform.Syncs().size(), syncs.size());
  EXPECT_EQ(recorder.State().maker.FrameCount(), 5u);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

uid_t OwnerOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// Recordings wait only in a real folder of the user's own, made private to
// them (0700). A link (to the user's own folder or to another user's open
// one) and another user's folder are refused with the reason, left as they
// were and never written in; the frames then stay in memory and are saved
// all the same.
TEST(RecordingSpoolFolder, RecordingsWaitOnlyInTheUsersOwnPrivateFolder) {
  moyuan::testing::TempDir places;
  const auto folder = [&](const std::string& name, mode_t mode, bool theirs) {
    const std::string path = places.File(name);
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    if (theirs) moyuan::testing::GiveToOtherUser(path);
    return path;
  };
  const auto link = [&](const std::string& name, const std::string& target) {
    EXPECT_EQ(::symlink(target.c_str(), places.File(name).c_str()), 0);
    return places.File(name);
  };
  struct Case {
    std::string name;
    std::string spool_folder;
    std::string lands_in;  // where the spool would be written
    const char* refusal;   // nullptr: used
    mode_t mode_after;     // of lands_in
  };
  const std::string own_target = folder("own-target", 0700, false);
  const std::string open_theirs = folder("open-theirs", 0777, true);
  const Case cases[] = {
      {"missing: made private", places.File("made/cache/moyuan"), places.File("made/cache/moyuan"), nullptr, 0700},
      {"the user's own, open to all: made private", folder("open-own", 0777, false), places.File("open-own"),
       nullptr, 0700},
      {"the user's own, readable by all: made private", folder("readable-own", 0755, false),
       places.File("readable-own"), nullptr, 0700},
      {"a link to the user's own folder", link("link-own", own_target), own_target, "符号链接", 0700},
      {"a link to another user's folder open to all", link("link-theirs", open_theirs), open_theirs, "符号链接",
       0777},
      {"another user's folder open to all", folder("theirs-open", 0777, true), places.File("theirs-open"),
       "另一个用户", 0777},
      {"another user's private folder", folder("theirs-private", 0700, true), places.File("theirs-private"),
       "另一个用户", 0700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uid_t owner_before = OwnerOf(c.lands_in);
    FakePlatform platform;
    platform.spool_folder = c.spool_folder;
    Recorder recorder(platform, platform);
    platform.boxes[EditBox::kLeftEdge] = "0";
    platform.boxes[EditBox::kTopEdge] = "0";
    platform.boxes[EditBox::kRightEdge] = "24";
    platform.boxes[EditBox::kBottomEdge] = "16";
    StartAfresh(recorder, platform);
    recorder.CaptureFrame();
    recorder.CaptureFrame();
    if (c.refusal == nullptr) {
      EXPECT_TRUE(platform.messages.empty());
      EXPECT_EQ(SpoolsIn(c.lands_in).size(), 1u);
      EXPECT_TRUE(recorder.State().maker.IsSpooled());
    } else {
      ASSERT_EQ(platform.messages.size(), 1u);
      const std::string& message = platform.messages[0].second;
      EXPECT_NE(message.find("内存"), std::string::npos) << message;
      EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
      EXPECT_NE(message.find(c.spool_folder), std::string::npos) << message;
      EXPECT_FALSE(recorder.State().maker.IsSpooled());
      EXPECT_TRUE(SpoolsIn(c.lands_in).empty()) << "written in a folder that was refused";
      EXPECT_EQ(OwnerOf(c.lands_in), owner_before);
    }
    EXPECT_EQ(ModeOf(c.lands_in), c.mode_after);
    const std::string out = Scratch("folder-case.gif");
    platform.save_answers = {out};
    recorder.StopAndSave();
    EXPECT_EQ(FramesIn(out), 2);
    std::filesystem::remove(out);
  }

  // As another user: its own open folder is made private; the tests' user's
  // open folder is that of another user and stays as it was.
  ASSERT_EQ(::chmod(places.Path().c_str(), 0755), 0);
  const std::string theirs = folder("nobodys", 0777, true);
  const std::string ours = folder("roots", 0777, false);
  EXPECT_TRUE(moyuan::testing::InChildProcess(
      [&] {
        std::string error;
        return MakeFolder(theirs, error) && ModeOf(theirs) == 0700 && !MakeFolder(ours, error) &&
               error.find("另一个用户") != std::string::npos && ModeOf(ours) == 0777;
      },
      true));
  EXPECT_EQ(ModeOf(theirs), 0700u);
  EXPECT_EQ(ModeOf(ours), 0777u);
}

// Every name in `folder` with what it is: its mode and owner, a link's
// target, a file's bytes.
std::map<std::string, std::string> Listing(const std::string& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    struct stat st {};
    ::lstat(path.c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
    if (S_ISLNK(st.st_mode)) what += " -> " + std::filesystem::read_symlink(path).string();
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      what += " " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    found[entry.path().filename().string()] = what;
  }
  return found;
}

// A spool folder where others have been at work: a FIFO named like a
// recording (opening it for reading would wait for ever), a link to another
// user's spool, another user's spools (one read-only and without a complete
// frame), a file that is no spool, and the user's own leftover and spool
// without a complete frame. Looking at it finds the user's own two, notes
// each of the others on one line, and changes nothing; the window's start
// offers the one leftover, and its "no" removes that file alone.
TEST(RecordingSpoolFolder, LookingForLeftoversReadsOnlyTheUsersOwnFilesAndRemovesNothing) {
  moyuan::testing::TempDir places;
  const std::string folder = places.File("moyuan");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string elsewhere = places.File("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  LeaveRecording(elsewhere, 2);
  LeaveRecording(elsewhere, 0);
  std::vector<std::string> made = SpoolsIn(elsewhere);
  ASSERT_EQ(made.size(), 2u);
  std::sort(made.begin(), made.end(), [](const std::string& a, const std::string& b) {
    return std::filesystem::file_size(a) > std::filesystem::file_size(b);
  });
  const std::string with_frames = made[0];
  const std::string without = made[1];
  const auto plant = [&](const std::string& from, const std::string& name, bool theirs, mode_t mode) {
    const std::string path = folder + "/" + name;
    std::filesystem::copy_file(from, path);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    if (theirs) moyuan::testing::GiveToOtherUser(path);
    return path;
  };
  const std::string own = plant(with_frames, "recording-0000000000aa.spool", false, 0600);
  const std::string own_empty = plant(without, "recording-0000000000bb.spool", false, 0600);
  plant(with_frames, "recording-0000000000cc.spool", true, 0644);
  plant(without, "recording-0000000000dd.spool", true, 0444);
  plant(with_frames, "recording-garbage.spool", false, 0600);
  std::filesystem::resize_file(folder + "/recording-garbage.spool", 20);
  moyuan::testing::GiveToOtherUser(with_frames);
  ASSERT_EQ(::symlink(with_frames.c_str(), (folder + "/recording-0000000000ee.spool").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder + "/recording-000000000000.spool").c_str(), 0600), 0);
  const std::map<std::string, std::string> before = Listing(folder);
  ASSERT_EQ(before.size(), 7u);

  // In a child: looking must not wait on the FIFO.
  EXPECT_TRUE(moyuan::testing::InChildProcess([&] {
    const LeftoverSearch search = FindLeftovers(folder);
    bool ok = search.recordings.size() == 1 && search.recordings[0].path == own &&
              search.recordings[0].info.frames == 2 && search.empty.size() == 1 && search.empty[0].path == own_empty &&
              search.notes.size() == 5;
    for (const std::string& note : search.notes) {
      std::printf("note: %s\n", note.c_str());
      ok = ok && note.find('\n') == std::string::npos && note.rfind(folder + "/recording-", 0) == 0;
    }
    return ok;
  }));
  EXPECT_EQ(Listing(folder), before) << "looking changed the folder";

  // The window's start: one question, "no" removes that leftover alone.
  EXPECT_TRUE(moyuan::testing::InChildProcess([&] {
    FakePlatform platform;
    platform.spool_folder = folder;
    platform.yes_no_answers = {false};
    Recorder recorder(platform, platform);
    recorder.OfferLeftoverRecordings();
    for (const std::string& note : platform.notes) std::printf("note: %s\n", note.c_str());
    return platform.questions.size() == 1 && platform.questions[0].find("2 帧") != std::string::npos &&
           platform.notes.size() == 5 && platform.messages.empty();
  }));
  std::map<std::string, std::string> after = before;
  after.erase("recording-0000000000aa.spool");
  EXPECT_EQ(Listing(folder), after);
}

// Removing a leftover removes the user's own regular file by its own name,
// and nothing else: not a link nor what it points to, not a FIFO, not
// another user's file, not a spool a live recorder holds.
TEST(RecordingSpoolFolder, RemovingALeftoverRemovesOnlyTheUsersOwnFile) {
  moyuan::testing::TempDir places;
  const std::string folder = places.Path();
  LeaveRecording(folder, 1);
  const std::vector<std::string> left = SpoolsIn(folder);
  ASSERT_EQ(left.size(), 1u);
  const std::string own = left[0];
  const std::string theirs = places.File("theirs.spool");
  std::filesystem::copy_file(own, theirs);
  moyuan::testing::GiveToOtherUser(theirs);
  ASSERT_EQ(::symlink(own.c_str(), places.File("link-own.spool").c_str()), 0);
  ASSERT_EQ(::symlink(theirs.c_str(), places.File("link-theirs.spool").c_str()), 0);
  ASSERT_EQ(::mkfifo(places.File("fifo.spool").c_str(), 0600), 0);
  GifMaker live;
  ASSERT_TRUE(live.Create({}));
  ASSERT_TRUE(live.SpoolTo(places.File("live.spool")));
  const std::map<std::string, std::string> before = Listing(folder);

  for (const char* name : {"link-own.spool", "link-theirs.spool", "theirs.spool", "fifo.spool", "live.spool"}) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_TRUE(moyuan::testing::InChildProcess([&] { return !RemoveLeftover(places.File(name), error); }));
    EXPECT_FALSE(RemoveLeftover(places.File(name), error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(Listing(folder), before);
  std::string error;
  EXPECT_TRUE(RemoveLeftover(own, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::exists(theirs));
}

}  // namespace
}  // namespace moyuan::app::testing

