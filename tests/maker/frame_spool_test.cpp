// Frames kept in a spool file: the saved GIF is the one kept in memory would
// give, a spool left behind by a process that died gives back every
// complete frame (and no more when it is cut short or damaged), a full disk
// refuses the frame without losing the ones before, and the file is private
// to its owner, locked while in use and removed on release. Only the
// user's own regular files are opened (never through a link, never waiting
// on a FIFO); what a spool claims is held to what its images can show; a
// spool opened to be saved takes no more frames.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gif/format/le_bytes.h"
#include "gif/maker/frame_spool.h"
#include "gif/maker/maker_object.h"
#include "gif/util/object_access.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_maker.h"
#include "tests/support/maker_support.h"
#include "tests/support/other_user.h"

namespace moyuan {
namespace {

using gif_test::ReadFile;
using gif_test::TempDir;

struct Composition {
  std::string name;
  AnimationInfo animation;
  std::vector<std::pair<FrameInfo, Bytes>> frames;
};

// The worked examples of the writer's tests and a busier animation.
std::vector<Composition> Compositions() {
  const Bytes black = gif_test::MakeFlatBmp(1, 1, {0, 0, 0});
  std::vector<Composition> all;
  all.push_back({"one pixel", {}, {{FrameInfo{}, black}}});
  all.push_back({"two pixels looping", {}, {{FrameInfo{}, black}, {FrameInfo{}, black}}});

  Composition busy{"settings and sizes", {}, {}};
  busy.animation.Width = 90;
  busy.animation.LoopCount = 3;
  busy.animation.exposition = std::string(300, 'a');
  const std::vector<detail::Rgb> few = {{0, 0, 0}, {250, 250, 250}, {30, 90, 200}};
  for (std::uint32_t i = 0; i < 7; ++i) {
    FrameInfo frame;
    frame.DelayTime = static_cast<std::uint16_t>(3 * i - 5);
    frame.Left = static_cast<std::uint16_t>(i);
    frame.Top = static_cast<std::uint16_t>(-static_cast<int>(i));
    frame.DisposalMethod = static_cast<std::uint8_t>(i % 4);
    frame.Transparency = i % 2 == 1;
    frame.Dither = i % 3 == 1;
    if (i % 2 == 0) frame.exposition = std::string(100 * i, 'c');
    busy.frames.push_back(
        {frame, gif_test::MakeRandomBmp(20 + 13 * i, 9 + 7 * i, i, i % 3 == 2 ? few : std::vector<detail::Rgb>{})});
  }
  all.push_back(busy);
  Composition interlaced = busy;
  interlaced.name = "interlaced";
  interlaced.animation.Interlace = true;
  interlaced.animation.LOOP = false;
  all.push_back(interlaced);
  return all;
}

// Composes `c` (the first `count` frames) and saves it; `spool` empty keeps
// the frames in memory.
Bytes Compose(const Composition& c, const std::string& spool, const std::string& gif, std::size_t count = SIZE_MAX) {
  GifMaker maker;
  EXPECT_TRUE(maker.Create(c.animation));
  if (!spool.empty()) {
    EXPECT_TRUE(maker.SpoolTo(spool)) << maker.GetError();
  }
  for (std::size_t i = 0; i < c.frames.size() && i < count; ++i) {
    EXPECT_TRUE(maker.AddFrame(c.frames[i].first, std::nullopt, ByteView(c.frames[i].second))) << maker.GetError();
  }
  if (!spool.empty()) {
    for (const detail::StoredFrame& frame : moyuan::detail::ObjectOf(maker)->frames) EXPECT_TRUE(frame.image.empty());
  }
  EXPECT_TRUE(maker.SaveGif(gif)) << maker.GetError();
  return ReadFile(gif);
}

// Runs `work` in a child process that ends without releasing anything, as
// a killed one would; the child's exit status is its result.
void InDyingProcess(const std::function<bool()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Leaves at `spool` a spool of the first `count` frames of `c`.
void LeaveSpool(const Composition& c, const std::string& spool, std::size_t count = SIZE_MAX) {
  InDyingProcess([&] {
    GifMaker maker;
    if (!maker.Create(c.animation) || !maker.SpoolTo(spool)) return false;
    for (std::size_t i = 0; i < c.frames.size() && i < count; ++i)
      if (!maker.AddFrame(c.frames[i].first, std::nullopt, ByteView(c.frames[i].second))) return false;
    ::_exit(0);  // no destructor runs: the file stays, as after a kill
  });
}

TEST(FrameSpool, SavesTheBytesThatFramesInMemorySaveAndRecoversThemAfterADeath) {
  TempDir dir;
  for (const Composition& c : Compositions()) {
    SCOPED_TRACE(c.name);
    const Bytes in_memory = Compose(c, "", dir.File("memory.gif"));
    EXPECT_EQ(Compose(c, dir.File("live.spool"), dir.File("spooled.gif")), in_memory);
    EXPECT_FALSE(std::ifstream(dir.File("live.spool")).good()) << "released with the maker";

    LeaveSpool(c, dir.File("left.spool"));
    SpoolInfo info;
    std::string error;
    ASSERT_TRUE(RecoverSpool(dir.File("left.spool"), dir.File("recovered.gif"), info, error)) << error;
    EXPECT_EQ(info.frames, c.frames.size());
    EXPECT_FALSE(info.damaged);
    EXPECT_EQ(ReadFile(dir.File("recovered.gif")), in_memory);
    EXPECT_TRUE(std::ifstream(dir.File("left.spool")).good()) << "recovery leaves the spool to its caller";
    std::remove(dir.File("left.spool").c_str());
  }
}

TEST(FrameSpool, PrivateLockedWhileInUseAndRemovedOnEveryRelease) {
  TempDir dir;
  const Composition c = Compositions()[2];
  const mode_t old_mask = ::umask(0);
  const std::string path = dir.File("a.spool");
  std::function<void(GifMaker&)> releases[] = {
      [](GifMaker& m) { m.Reset(); },
      [&](GifMaker& m) { m.Create(c.animation); },
      [](GifMaker& m) { m.Clear(); },
      [](GifMaker& m) { m = GifMaker(); },
  };
  for (auto& release : releases) {
    GifMaker maker;
    ASSERT_TRUE(maker.Create(c.animation));
    ASSERT_TRUE(maker.SpoolTo(path)) << maker.GetError();
    EXPECT_EQ(maker.SpoolPath(), path);
    ASSERT_TRUE(maker.AddFrame(c.frames[0].first, std::nullopt, ByteView(c.frames[0].second)));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another reader sees a live spool and leaves it alone.
    SpoolInfo info;
    std::string error;
    EXPECT_TRUE(InspectSpool(path, info, error));
    EXPECT_TRUE(info.in_use);
    GifMaker other;
    EXPECT_FALSE(other.OpenSpool(path, &info));
    EXPECT_EQ(other.ErrorCode(), moyuan::Error::kSpoolInUse);
    EXPECT_FALSE(RecoverSpool(path, dir.File("x.gif"), info, error));

    release(maker);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{}) << "the spool goes with its frames";
  }
  ::umask(old_mask);

  // A spool is made new or not at all, and only before the first frame.
  GifMaker maker;
  ASSERT_TRUE(maker.Create({}));
  gif_test::WriteFile(path, {1, 2, 3});
  EXPECT_FALSE(maker.SpoolTo(path));
  EXPECT_EQ(maker.GetError(), fileio::DescribeError(EEXIST));
  EXPECT_EQ(ReadFile(path), (Bytes{1, 2, 3}));
  EXPECT_FALSE(maker.IsSpooled());
  ASSERT_TRUE(maker.AddFrame(c.frames[0].first, std::nullopt, ByteView(c.frames[0].second)));
  EXPECT_FALSE(maker.SpoolTo(dir.File("late.spool")));
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kSpoolAfterFrames);
}

TEST(FrameSpool, RemovingTheNameKeepsTheFramesForSaving) {
  TempDir dir;
  const Composition c = Compositions()[2];
  const Bytes expected = Compose(c, "", dir.File("memory.gif"));
  GifMaker maker;
  ASSERT_TRUE(maker.Create(c.animation));
  ASSERT_TRUE(maker.SpoolTo(dir.File("a.spool")));
  for (const auto& [frame, bmp] : c.frames) ASSERT_TRUE(maker.AddFrame(frame, std::nullopt, ByteView(bmp)));
  ASSERT_TRUE(maker.RemoveSpoolFile());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"memory.gif"});
  ASSERT_TRUE(maker.SaveGif(dir.File("again.gif"))) << maker.GetError();
  EXPECT_EQ(ReadFile(dir.File("again.gif")), expected);
}

TEST(FrameSpool, ACutOrDamagedSpoolGivesBackTheCompleteFramesBefore) {
  TempDir dir;
  const Composition c = Compositions()[2];
  const std::string whole = dir.File("whole.spool");
  LeaveSpool(c, whole);
  const Bytes bytes = ReadFile(whole);

  // Where each entry ends: the spools of the first k frames are prefixes.
  std::vector<std::size_t> ends;
  for (std::size_t k = 0; k <= c.frames.size(); ++k) {
    const std::string part = dir.File("part.spool");
    LeaveSpool(c, part, k);
    ends.push_back(ReadFile(part).size());
    std::remove(part.c_str());
  }
  ASSERT_EQ(ends.back(), bytes.size());

  auto recover = [&](const Bytes& damaged, SpoolInfo& info, std::string& error) {
    gif_test::WriteFile(dir.File("damaged.spool"), damaged);
    return RecoverSpool(dir.File("damaged.spool"), dir.File("out.gif"), info, error);
  };
  auto complete_before = [&](std::size_t offset) {
    std::size_t k = 0;
    while (k + 1 < ends.size() && ends[k + 1] <= offset) ++k;
    return k;
  };

  // Cut anywhere: in the header there is nothing, elsewhere the whole frames before.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, ends[0] - 1, ends[0], ends[0] + 3, ends[1] + 8,
                          (ends[2] + ends[3]) / 2, ends[5] - 1, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    SpoolInfo info;
    std::string error;
    const bool ok = recover(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), info, error);
    if (cut < ends[0]) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, detail::kNotASpool);
      continue;
    }
    const std::size_t k = complete_before(cut);
    EXPECT_EQ(info.frames, k);
    EXPECT_EQ(info.damaged, cut != ends[k]);
    if (k == 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, "还没有加入任何图片");
    } else {
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(ReadFile(dir.File("out.gif")), Compose(c, "", dir.File("memory.gif"), k));
    }
  }

  // One byte changed anywhere in an entry: the frames before it, no more.
  for (std::size_t at : {ends[0], ends[0] + 5, ends[2] + 30, ends[4] - 1, ends[5] + 900}) {
    SCOPED_TRACE(at);
    Bytes damaged = bytes;
    damaged[at] ^= 0x20;
    SpoolInfo info;
    std::string error;
    const bool ok = recover(damaged, info, error);
    const std::size_t k = complete_before(at);
    EXPECT_EQ(info.frames, k);
    EXPECT_TRUE(info.damaged);
    EXPECT_EQ(ok, k > 0) << error;
    if (ok) {
      EXPECT_EQ(ReadFile(dir.File("out.gif")), Compose(c, "", dir.File("memory.gif"), k));
    }
  }

  // A damaged header, or no spool at all.
  for (const Bytes& not_spool : {Bytes(bytes.begin(), bytes.begin() + 200), Bytes(64, 0)}) {
    Bytes damaged = not_spool;
    damaged[12] ^= 1;
    SpoolInfo info;
    std::string error;
    EXPECT_FALSE(recover(damaged, info, error));
    EXPECT_EQ(error, detail::kNotASpool);
    EXPECT_FALSE(InspectSpool(dir.File("damaged.spool"), info, error)) << "header " << not_spool.size();
  }
}

TEST(FrameSpool, AFullDiskRefusesTheFrameAndKeepsTheOnesBefore) {
  TempDir dir;
  const Composition c = Compositions()[2];
  const std::string spool = dir.File("a.spool");
  GifMaker maker;
  ASSERT_TRUE(maker.Create(c.animation));
  ASSERT_TRUE(maker.SpoolTo(spool));
  std::size_t added = 0;
  {
    gif_test::FileSizeLimit limit(6000);
    ASSERT_TRUE(limit.Ok());
    for (const auto& [frame, bmp] : c.frames) {
      if (!maker.AddFrame(frame, std::nullopt, ByteView(bmp))) break;
      ++added;
    }
  }
  ASSERT_GT(added, 0u);
  ASSERT_LT(added, c.frames.size());
  EXPECT_TRUE(maker.SpoolFailed());
  EXPECT_EQ(maker.GetError(), fileio::DescribeError(EFBIG));
  EXPECT_EQ(moyuan::detail::ObjectOf(maker)->FrameCount(), added);
  struct stat st {};
  ASSERT_EQ(::stat(spool.c_str(), &st), 0);
  EXPECT_LE(st.st_size, 6000) << "no part of the refused frame stays";

  const Bytes expected = Compose(c, "", dir.File("memory.gif"), added);
  ASSERT_TRUE(maker.SaveGif(dir.File("elsewhere.gif"))) << maker.GetError();
  EXPECT_EQ(ReadFile(dir.File("elsewhere.gif")), expected);
  // What is on disk is whole too.
  const Bytes left = ReadFile(spool);
  maker.Clear();
  gif_test::WriteFile(spool, left);
  SpoolInfo info;
  std::string error;
  ASSERT_TRUE(RecoverSpool(spool, dir.File("recovered.gif"), info, error)) << error;
  EXPECT_EQ(info.frames, added);
  EXPECT_FALSE(info.damaged);
  EXPECT_EQ(ReadFile(dir.File("recovered.gif")), expected);

  // The file removed under a recording: the next frame is refused, the
  // ones before still save.
  GifMaker removed;
  ASSERT_TRUE(removed.Create(c.animation));
  ASSERT_TRUE(removed.SpoolTo(dir.File("b.spool")));
  ASSERT_TRUE(removed.AddFrame(c.frames[0].first, std::nullopt, ByteView(c.frames[0].second)));
  ASSERT_EQ(std::remove(dir.File("b.spool").c_str()), 0);
  EXPECT_FALSE(removed.AddFrame(c.frames[1].first, std::nullopt, ByteView(c.frames[1].second)));
  EXPECT_TRUE(removed.SpoolFailed());
  EXPECT_EQ(removed.ErrorCode(), moyuan::Error::kSpoolRemoved);
  ASSERT_TRUE(removed.SaveGif(dir.File("one.gif")));
  EXPECT_EQ(ReadFile(dir.File("one.gif")), Compose(c, "", dir.File("memory.gif"), 1));
}

// A spool left by the reliability test's recorder: seven plain frames.
std::string PlainSpool() { return moyuan::testing::DataFile("maker/data/plain-spool-base0.spool"); }

// What reading `path` as a spool gives, through each of the three ways in:
// the error text, the same from all three (checked here).
std::string RefusalOf(const std::string& path, const std::string& gif) {
  SpoolInfo info;
  std::string inspected;
  const bool inspect = InspectSpool(path, info, inspected);
  GifMaker maker;
  const bool opened = maker.OpenSpool(path, &info);
  std::string recovered;
  const bool recover = RecoverSpool(path, gif, info, recovered);
  if (inspect || opened || recover) return "opened";
  if (inspected != maker.GetError() || recovered != inspected) return "differs: " + inspected + " / " + recovered;
  return inspected;
}

// A name in the spool folder may be anything: a link to someone's spool, a
// FIFO (opening it for reading would wait for a writer for ever), a device,
// a folder, another user's file. Each is refused at once and left as it
// was; only the user's own regular file is read, whatever its mode.
TEST(FrameSpool, OnlyTheUsersOwnRegularFilesAreOpened) {
  TempDir dir;
  const Bytes spool = ReadFile(PlainSpool());
  ASSERT_FALSE(spool.empty());
  gif_test::WriteFile(dir.File("own.spool"), spool);
  ASSERT_EQ(::chmod(dir.File("own.spool").c_str(), 0644), 0);
  gif_test::WriteFile(dir.File("theirs.spool"), spool);
  moyuan::testing::GiveToOtherUser(dir.File("theirs.spool"));
  ASSERT_EQ(::symlink("own.spool", dir.File("link-to-own.spool").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("theirs.spool").c_str(), dir.File("link-to-theirs.spool").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.File("fifo.spool").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.File("folder.spool").c_str(), 0700), 0);
  const std::vector<std::string> before = dir.Entries();

  const struct {
    const char* name;
    std::string path;
  } refused[] = {
      {"a link to the user's own spool", dir.File("link-to-own.spool")},
      {"a link to another user's spool", dir.File("link-to-theirs.spool")},
      {"another user's spool", dir.File("theirs.spool")},
      {"a FIFO", dir.File("fifo.spool")},
      {"a folder", dir.File("folder.spool")},
      {"a device", "/dev/zero"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // In a child: a FIFO that is waited for would hang the test.
    const bool fifo = std::string(c.name) == "a FIFO";
    EXPECT_TRUE(moyuan::testing::InChildProcess([&] {
      return RefusalOf(c.path, dir.File("out.gif")) == detail::kSpoolNotOwnFile;
    })) << (fifo ? std::string() : RefusalOf(c.path, dir.File("out.gif")));
  }
  GifMaker maker;
  EXPECT_FALSE(maker.OpenSpool(dir.File("theirs.spool")));
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kSpoolNotOwnFile);
  EXPECT_EQ(dir.Entries(), before) << "nothing made or removed";
  EXPECT_EQ(ReadFile(dir.File("own.spool")), spool);
  EXPECT_EQ(ReadFile(dir.File("theirs.spool")), spool);

  SpoolInfo info;
  std::string error;
  ASSERT_TRUE(RecoverSpool(dir.File("own.spool"), dir.File("own.gif"), info, error)) << error;
  EXPECT_EQ(info.frames, 7u);

  // As another user, the tests' own world-readable spool is someone else's.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  EXPECT_TRUE(moyuan::testing::InChildProcess(
      [&] {
        SpoolInfo theirs;
        std::string why;
        return !InspectSpool(dir.File("own.spool"), theirs, why) && why == detail::kSpoolNotOwnFile;
      },
      true));
}

// The frames shown by each optimised entry of `spool`, in order.
std::vector<std::size_t> ShownPerEntry(const Bytes& spool) {
  std::vector<std::size_t> shown;
  std::size_t at = spool.size() >= 12 ? detail::ReadLe16(spool.data() + 10) : spool.size();
  while (at + 8 + 10 <= spool.size()) {
    const std::size_t body = detail::ReadLe32(spool.data() + at + 4);
    if (spool[at + 8] == 2) shown.push_back(detail::ReadLe32(spool.data() + at + 8 + 6));
    at += body + 12;
  }
  return shown;
}

// An optimised entry says how many frames its images show, which the file
// cannot prove: a claim beyond what an image can stand for (four thousand
// million frames in the sixth of six images) is cut, and every image is
// still saved.
TEST(FrameSpool, AClaimOfMoreFramesThanTheImagesCanShowIsCut) {
  TempDir dir;
  const std::string path = dir.File("huge.spool");
  gif_test::WriteFile(path, ReadFile(moyuan::testing::DataFile("maker/data/huge-shown.spool")));
  ASSERT_EQ(ShownPerEntry(ReadFile(path)), (std::vector<std::size_t>{1, 2, 4, 5, 6, 4294967280u}));
  SpoolInfo info;
  std::string error;
  ASSERT_TRUE(InspectSpool(path, info, error)) << error;
  EXPECT_EQ(info.frames, 6 + detail::kMostFramesPerImage);
  EXPECT_FALSE(info.damaged);
  GifMaker maker;
  ASSERT_TRUE(maker.OpenSpool(path, &info));
  EXPECT_EQ(maker.FrameCount(), info.frames);
  maker.Clear();
  ASSERT_TRUE(RecoverSpool(path, dir.File("out.gif"), info, error)) << error;
  EXPECT_EQ(info.frames, 6 + detail::kMostFramesPerImage);
  std::vector<gif_test::GifBlock> blocks;
  ASSERT_TRUE(gif_test::WalkGif(ReadFile(dir.File("out.gif")), blocks, error)) << error;
  EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(),
                          [](const gif_test::GifBlock& b) { return b.kind == gif_test::GifBlock::kImage; }),
            6);
}

// The spools the maker leaves stay within what a reader takes: a still
// screen is written out after at most 50 frames, so a recovery tells every
// frame its images show; only frames without delay on a still screen (which
// change nothing in the file) may go beyond, and then the count is cut but
// every image is recovered.
TEST(FrameSpool, AnOptimizedSpoolOfAStillScreenStaysWithinWhatReadersTake) {
  TempDir dir;
  const Bytes still = gif_test::MakeFlatBmp(16, 12, {20, 40, 60});
  const Bytes moved = gif_test::MakeRandomBmp(16, 12, 7);
  for (const std::uint16_t delay : {std::uint16_t{10}, std::uint16_t{0}}) {
    SCOPED_TRACE(delay);
    FrameInfo frame;
    frame.DelayTime = delay;
    std::vector<const Bytes*> pictures(130, &still);
    pictures.push_back(&moved);
    pictures.insert(pictures.end(), 60, &moved);
    const auto make = [&](GifMaker& maker, const std::string& spool) {
      if (!maker.Create({}) || !maker.Optimize() || !maker.SpoolTo(spool)) return false;
      for (const Bytes* picture : pictures)
        if (!maker.AddFrame(frame, std::nullopt, ByteView(*picture))) return false;
      return maker.SyncSpool();
    };
    const std::string left = dir.File("left.spool");
    InDyingProcess([&] {
      GifMaker maker;
      if (!make(maker, left)) return false;
      ::_exit(0);
    });
    GifMaker kept;
    ASSERT_TRUE(make(kept, dir.File("kept.spool")));
    ASSERT_TRUE(kept.SaveGif(dir.File("expected.gif"))) << kept.GetError();

    const std::vector<std::size_t> shown = ShownPerEntry(ReadFile(left));
    ASSERT_GE(shown.size(), 3u);
    std::size_t most = shown[0];
    for (std::size_t i = 1; i < shown.size(); ++i) most = std::max(most, shown[i] - shown[i - 1]);
    SpoolInfo info;
    std::string error;
    ASSERT_TRUE(RecoverSpool(left, dir.File("recovered.gif"), info, error)) << error;
    EXPECT_EQ(ReadFile(dir.File("recovered.gif")), ReadFile(dir.File("expected.gif")));
    if (delay != 0) {
      EXPECT_LE(most, detail::kMostFramesPerImage);
      EXPECT_EQ(info.frames, pictures.size());
    } else {
      EXPECT_LE(info.frames, pictures.size());
    }
    std::remove(left.c_str());
  }
}

// A spool opened to be saved takes no frames: AddFrame and AddPreparedFrame
// refuse them with their own reason, the spool has not failed, its file
// stays as it was, and the frames it holds still save.
TEST(FrameSpool, ASpoolOpenedToBeSavedTakesNoFrames) {
  TempDir dir;
  const Bytes bmp = gif_test::MakeFlatBmp(40, 30, {200, 10, 10});
  for (const char* name : {"plain-spool-base0.spool", "huge-shown.spool"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    const Bytes bytes = ReadFile(moyuan::testing::DataFile(std::string("maker/data/") + name));
    gif_test::WriteFile(path, bytes);
    GifMaker maker;
    ASSERT_TRUE(maker.OpenSpool(path)) << maker.GetError();
    const std::size_t frames = maker.FrameCount();
    ASSERT_GT(frames, 0u);
    EXPECT_FALSE(maker.AddFrame({}, std::nullopt, ByteView(bmp)));
    EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kSpoolOpenedToSave) << maker.GetError();
    EXPECT_FALSE(maker.SpoolFailed());
    PreparedFrame prepared;
    std::string error;
    ASSERT_TRUE(GifMaker::PrepareFrame({}, std::nullopt, ByteView(bmp), prepared, error)) << error;
    EXPECT_FALSE(maker.AddPreparedFrame(std::move(prepared)));
    EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kSpoolOpenedToSave);
    EXPECT_FALSE(maker.SpoolFailed());
    EXPECT_EQ(maker.FrameCount(), frames);
    ASSERT_TRUE(maker.SaveGif(dir.File("saved.gif"))) << maker.GetError();
    maker.Clear();
    EXPECT_EQ(ReadFile(path), bytes) << "the spool was changed";
    SpoolInfo info;
    ASSERT_TRUE(RecoverSpool(path, dir.File("recovered.gif"), info, error)) << error;
    EXPECT_EQ(ReadFile(dir.File("saved.gif")), ReadFile(dir.File("recovered.gif")));
  }
}

}  // namespace
}  // namespace moyuan
