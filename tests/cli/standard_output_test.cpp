// OUT "-": every command that writes a GIF sends it to standard output,
// byte for byte the file it would have written, and nothing else goes
// there; never to a terminal; nothing is left behind in the temporary
// folder, whether the command succeeds, fails or loses its reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/cli/fixtures.h"

namespace moyuan::clitest {
namespace {

class StandardOutputTest : public CliTest {
 protected:
  void SetUp() override {
    // The tool's temporary folder, watched for leftovers.
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_tmpdir_ = old;
    had_tmpdir_ = old != nullptr;
    tmp_ = Path("tmp");
    ASSERT_EQ(::mkdir(tmp_.c_str(), 0700), 0);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // Each command that writes a GIF, with OUT as the last argument.
  std::vector<std::vector<std::string>> Commands() {
    MakePictures({{Path("a.png"), 16, 12, 1}, {Path("b.png"), 16, 12, 2}});
    WriteFile(Path("anim.gif"), MakeAnimation().bytes);
    return {
        {"make", "--delay", "7", Path("a.png"), Path("b.png"), "-o"},
        {"make", "--optimize", Path("a.png"), Path("b.png"), Path("a.png"), "-o"},
        {"edit", Path("anim.gif"), "--loop-count", "3", "--frame", "2", "--delay", "9", "-o"},
        {"optimize", Path("anim.gif"), "-o"},
        {"extract", Path("anim.gif"), "0", "-o"},
    };
  }

  // The tool's whole command line for `command` with OUT "-", for running
  // it from Python.
  static std::vector<std::string> ToStandardOutput(std::vector<std::string> command) {
    command.insert(command.begin(), MOYUAN_BINARY_DIR "/cli/moyuan-gif");
    command.push_back("-");
    return command;
  }

  std::string tmp_;

 private:
  std::string old_tmpdir_;
  bool had_tmpdir_ = false;
};

TEST_F(StandardOutputTest, TheGifGoesOutWhole) {
  for (std::vector<std::string> args : Commands()) {
    SCOPED_TRACE(::testing::PrintToString(args));
    args.push_back(Path("file.gif"));
    const RunResult to_file = RunTool(args);
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    args.back() = "-";
    const RunResult piped = RunTool(args);
    ASSERT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(ToBytes(piped.out) == ReadFile(Path("file.gif"))) << piped.out.size() << " bytes out";
    EXPECT_EQ(ListFolder(tmp_), std::vector<std::string>{});
    std::remove(Path("file.gif").c_str());
  }
  EXPECT_FALSE(Exists(Path("-")));
}

// A terminal would show the bytes as garbage: refused before any work, and
// nothing reaches it.
TEST_F(StandardOutputTest, NeverToATerminal) {
  for (const std::vector<std::string>& command : Commands()) {
    SCOPED_TRACE(::testing::PrintToString(command));
    const std::vector<std::string> args = ToStandardOutput(command);
    const RunResult r = RunPython(R"(
import os, pty, subprocess, sys
leader, follower = pty.openpty()
child = subprocess.run(sys.argv[1:], stdout=follower, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
os.close(follower)
received = b""
while True:
    try:
        chunk = os.read(leader, 4096)
    except OSError:
        break
    if not chunk:
        break
    received += chunk
sys.stdout.write("%d %d\n" % (child.returncode, len(received)))
sys.stderr.write(child.stderr.decode())
)",
                                  args);
    EXPECT_EQ(r.out, "1 0\n");
    EXPECT_EQ(r.err, "moyuan-gif: <stdout>: is a terminal; send the GIF to a file or a pipe\n");
  }
  EXPECT_EQ(ListFolder(tmp_), std::vector<std::string>{});
}

// A failure sends nothing; a reader that went away is a failure with a
// message, and leaves no staged file behind.
TEST_F(StandardOutputTest, FailuresSendNothingAndLeaveNothing) {
  WriteFile(Path("bad.png"), Bytes(100, 'x'));
  MakePictures({{Path("a.png"), 16, 12, 1}});
  const RunResult refused = RunTool({"make", Path("a.png"), Path("bad.png"), "-o", "-"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("bad.png"), std::string::npos) << refused.err;
  EXPECT_EQ(ListFolder(tmp_), std::vector<std::string>{});

  for (const std::vector<std::string>& command : Commands()) {
    SCOPED_TRACE(::testing::PrintToString(command));
    const std::vector<std::string> args = ToStandardOutput(command);
    const RunResult r = RunPython(R"(
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
child = subprocess.run(sys.argv[1:], stdout=writer, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
sys.stdout.write("%d\n" % child.returncode)
sys.stderr.write(child.stderr.decode())
)",
                                  args);
    // Killed by SIGPIPE (-13) or ended with the reason: either way no file stays.
    EXPECT_TRUE(r.out == "1\n" || r.out == "-13\n") << r.out;
    if (command[0] == "make") {
      EXPECT_EQ(r.out, "1\n");
      EXPECT_EQ(r.err, std::string("moyuan-gif: <stdout>: ") + std::strerror(EPIPE) + "\n");
    }
    EXPECT_EQ(ListFolder(tmp_), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace moyuan::clitest
