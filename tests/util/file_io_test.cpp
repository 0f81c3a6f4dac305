#include "gif/util/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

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
  fs::create_symlink("real.gif", Path("link.gif"));

  std::string error;
  ASSERT_TRUE(WriteWholeFile(Path("link.gif"), B("new"), error)) << error;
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
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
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
  EXPECT_FALSE(fs::exists(Path("missing")));

  Bytes out;
  std::string error;
  EXPECT_FALSE(ReadWholeFile(Path("nothing.gif"), out, error));
  EXPECT_EQ(error, std::strerror(ENOENT));
  EXPECT_FALSE(ReadWholeFile(Path("folder"), out, error));
  EXPECT_EQ(error, std::strerror(EISDIR));
}

TEST(DescribeErrorTest, UnknownAndLength) {
  EXPECT_EQ(DescribeError(0), moyuan::detail::kUnknownError);
  for (int err = 1; err < 140; ++err) EXPECT_LE(DescribeError(err).size(), 255u);
}

}  // namespace

// What the tool does on Ctrl+C: every writer's half-written temporary file
// goes, committed files and the targets of the others stay as they were,
// and the process ends by the signal. Run in a child, which it ends.
TEST_F(FileIoTest, EndingBySignalRemovesTemporaryFilesOnly) {
  Put(Path("old.gif"), "old bytes");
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
    if (!ready || EntriesInDir() != 4) ::_exit(3);  // old.gif, done.gif, two temporary files
    RemoveTemporaryFilesAndEnd(SIGTERM);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(EntriesInDir(), 2u);
  EXPECT_EQ(Slurp(Path("old.gif")), "old bytes");
  EXPECT_EQ(Slurp(Path("done.gif")), "kept");
}
