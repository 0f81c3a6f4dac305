/*
 * Tests the file helpers in a real scratch folder. It covers whole-file writes and reads,
 * replacing through a symlink, failures that must leave the target as it was and no temporary file
 * behind, and copying to a pipe. It also covers private temporary folders, error texts, and
 * removing temporary files when the process ends by a signal. Each test gets its own TempDir from
 * the fixture, and EntriesInDir counts what an operation left in it.
 */
#include "gif/util/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using moyuan::Bytes;
using namespace moyuan::fileio;

namespace {

class FileIoTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  static std::string Slurp(const std::string& path) {
    const Bytes bytes = moyuan::testing::ReadFile(path);
    return {bytes.begin(), bytes.end()};
  }
  static void Put(const std::string& path, const std::string& text) {
    moyuan::testing::WriteFile(path, Bytes(text.begin(), text.end()));
  }
  std::size_t EntriesInDir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()));
  }

  // A new folder for each test, removed with its contents when the test ends.
  moyuan::testing::TempDir dir_;
};

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST_F(FileIoTest, WritesNewFileAndReadsItBack) {
  std::string error;
  ASSERT_TRUE(WriteWholeFile(Path("a.gif"), B("GIF89a"), error)) << error;
  EXPECT_EQ(Slurp(Path("a.gif")), "GIF89a");
  EXPECT_EQ(EntriesInDir(), 1u) << "no temporary file may stay behind";

  Bytes back;
  ASSERT_TRUE(ReadWholeFile(Path("a.gif"), back, error)) << error;
  EXPECT_EQ(back, B("GIF89a"));
}

TEST_F(FileIoTest, ReplacingKeepsPermissionsAndFollowsSymlinks) {
  Put(Path("real.gif"), "old");
  ::chmod(Path("real.gif").c_str(), 0640);
  // The link is relative, so it resolves inside the folder.
  fs::create_symlink("real.gif", Path("link.gif"));

  std::string error;
  ASSERT_TRUE(WriteWholeFile(Path("link.gif"), B("new"), error)) << error;
  // The write must go to the link's target and leave the link itself a link.
  EXPECT_TRUE(fs::is_symlink(Path("link.gif")));
  EXPECT_EQ(Slurp(Path("real.gif")), "new");
  struct stat st {};
  ASSERT_EQ(::stat(Path("real.gif").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FileIoTest, FailedWriteLeavesExistingFileUntouched) {
  Put(Path("keep.gif"), "precious contents");
  // Root ignores permissions, so make the write itself fail: a file size
  // limit turns a long write into EFBIG.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the limit would otherwise end the process with SIGXFSZ; with the signal ignored, the
  // write fails with EFBIG instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // 4096 bytes is far below the 1 MiB written next, so the write passes the limit.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  std::string error;
  bool ok = WriteWholeFile(Path("keep.gif"), Bytes(1 << 20, 0x55), error);

  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(error, std::strerror(EFBIG));
  EXPECT_EQ(Slurp(Path("keep.gif")), "precious contents");
  EXPECT_EQ(EntriesInDir(), 1u) << "the partial temporary file must be removed";
}

TEST_F(FileIoTest, ErrorsCarryTheSystemDescription) {
  struct Case {
    std::string path;
    int err;
  };
  fs::create_directories(fs::path(dir_.Path()) / "folder");
  // A missing parent folder, a folder as the target and an empty path, each paired with the errno
  // whose text the error must match.
  const Case cases[] = {
      {Path("missing/x.gif"), ENOENT},
      {Path("folder"), EISDIR},
      {"", ENOENT},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteWholeFile(c.path, B("x"), error)) << c.path;
    EXPECT_EQ(error, std::strerror(c.err)) << c.path;
  }
  // The failed write must not have made the missing parent folder.
  EXPECT_FALSE(fs::exists(Path("missing")));

  Bytes out;
  std::string error;
  EXPECT_FALSE(ReadWholeFile(Path("nothing.gif"), out, error));
  EXPECT_EQ(error, std::strerror(ENOENT));
  EXPECT_FALSE(ReadWholeFile(Path("folder"), out, error));
  EXPECT_EQ(error, std::strerror(EISDIR));
}

// Standard output as a pipe: a file larger than the pipe holds arrives
// whole, and a reader that went away is an error, not the end of the process.
TEST_F(FileIoTest, CopiesAFileThroughAPipe) {
  Bytes large(300000);
  // The pattern does not repeat every 256 bytes, so a lost or doubled chunk changes the bytes.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  moyuan::testing::WriteFile(Path("large.gif"), large);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Bytes received;
  // The pipe is drained on another thread; without it the writer would block once the pipe is
  // full.
  std::thread reader([&] {
    std::uint8_t buffer[4096];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) received.insert(received.end(), buffer, buffer + n);
  });
  std::string error;
  const bool copied = CopyFileToDescriptor(Path("large.gif"), ends[1], error);
  const bool wrote = WriteToDescriptor(ends[1], B("tail"), error);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_TRUE(copied) << error;
  EXPECT_TRUE(wrote) << error;
  large.insert(large.end(), {'t', 'a', 'i', 'l'});
  EXPECT_TRUE(received == large) << received.size() << " bytes arrived of " << large.size();

  EXPECT_FALSE(CopyFileToDescriptor(Path("missing.gif"), ends[1], error));
  EXPECT_EQ(error, std::strerror(ENOENT));

  // The read end of this pipe is already closed. With SIGPIPE ignored, writing fails with EPIPE
  // rather than ending the process.
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  const bool into_closed = CopyFileToDescriptor(Path("large.gif"), ends[1], error);
  std::signal(SIGPIPE, old_handler);
  ::close(ends[1]);
  EXPECT_FALSE(into_closed);
  EXPECT_EQ(error, std::strerror(EPIPE));
}

// A folder for files not yet in place: new each time, under $TMPDIR, and
// readable by its owner only (the files may hold screen contents).
TEST_F(FileIoTest, TemporaryFoldersArePrivateAndNew) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", dir_.Path().c_str(), 1);
  std::string error;
  const std::string first = MakeTemporaryFolder("stage-", error);
  const std::string second = MakeTemporaryFolder("stage-", error);
  ::setenv("TMPDIR", Path("missing").c_str(), 1);
  const std::string none = MakeTemporaryFolder("stage-", error);
  // TMPDIR is restored, or unset if it was unset, before any assertion can return early.
  if (old != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(dir_.Path()));
  EXPECT_EQ(fs::path(first).filename().string().rfind("stage-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(none, "");
  EXPECT_EQ(error, Path("missing") + ": " + std::strerror(ENOENT));
}

TEST(DescribeErrorTest, UnknownAndLength) {
  EXPECT_EQ(DescribeError(0), moyuan::detail::kUnknownError);
  // Each errno from 1 to 139 must be described in at most 255 bytes.
  for (int err = 1; err < 140; ++err) EXPECT_LE(DescribeError(err).size(), 255u);
}

}  // namespace

// What the tool does on Ctrl+C: every writer's half-written temporary file
// goes, committed files and the targets of the others stay as they were,
// and the process ends by the signal. Run in a child, which it ends.
TEST_F(FileIoTest, EndingBySignalRemovesTemporaryFilesOnly) {
  Put(Path("old.gif"), "old bytes");
  // The child ends by the signal, so the checks run in the parent, which still has the fixture's
  // folder.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AtomicFileWriter replacing;
    AtomicFileWriter fresh;
    AtomicFileWriter done;
    std::string error;
    const bool ready = replacing.Open(Path("old.gif"), error) && replacing.Write(B("new bytes"), error) &&
                       fresh.Open(Path("new.gif"), error) && done.Open(Path("done.gif"), error) &&
                       done.Write(B("kept"), error) && done.Commit(error);
    // Exit 3 marks a failed setup; the parent's WIFSIGNALED assertion then fails and shows it.
    if (!ready || EntriesInDir() != 4) ::_exit(3);  // old.gif, done.gif, two temporary files
    RemoveTemporaryFilesAndEnd(SIGTERM);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // Only old.gif and done.gif remain: both temporary files are gone and new.gif was never made.
  EXPECT_EQ(EntriesInDir(), 2u);
  EXPECT_EQ(Slurp(Path("old.gif")), "old bytes");
  EXPECT_EQ(Slurp(Path("done.gif")), "kept");
}
