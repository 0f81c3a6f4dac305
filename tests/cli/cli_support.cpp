/*
 * Runs a program as a child process with its output captured, plus small file helpers for the
 * moyuan-gif tests. Run makes two temporary files, spawns the program with standard input from a
 * file or /dev/null and its output sent to those files, waits for it, then reads both back and
 * deletes them. RunTool, ExpectUsageError and RunPython build argument lists on top of Run.
 */
#include "tests/cli/cli_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "moyuan/gif_reader.h"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace moyuan::clitest {

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const std::string& stdin_path) {
  // The templates must be writable arrays because mkstemp replaces XXXXXX in place. The resulting
  // paths are used later to read the files back and delete them.
  char out_template[] = "/tmp/moyuan-cli-out-XXXXXX";
  char err_template[] = "/tmp/moyuan-cli-err-XXXXXX";
  const int out_fd = ::mkstemp(out_template);
  const int err_fd = ::mkstemp(err_template);
  RunResult result;
  if (out_fd < 0 || err_fd < 0) {
    ADD_FAILURE() << "cannot make capture files";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.empty() ? "/dev/null" : stdin_path.c_str(),
                                   O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  std::vector<char*> args;
  // posix_spawn takes char*; the pointers stay valid because argv outlives the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn, unlike posix_spawnp, does no PATH search, so args[0] must be a path.
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    int status = 0;
    // Waits again when a signal interrupts waitpid.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal leaves exit_code at -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    ADD_FAILURE() << "cannot start " << argv[0];
  }
  ::close(out_fd);
  ::close(err_fd);
  result.out = Slurp(out_template);
  result.err = Slurp(err_template);
  ::unlink(out_template);
  ::unlink(err_template);
  return result;
}

RunResult RunTool(const std::vector<std::string>& args, const std::string& stdin_path) {
  std::vector<std::string> argv{MOYUAN_BINARY_DIR "/cli/moyuan-gif"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, stdin_path);
}

void ExpectUsageError(const std::string& command, const std::vector<std::string>& args,
                      const std::string& message) {
  SCOPED_TRACE(::testing::PrintToString(args));
  std::vector<std::string> full{command};
  full.insert(full.end(), args.begin(), args.end());
  const RunResult r = RunTool(full);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("moyuan-gif: " + message), std::string::npos) << r.err;
}

RunResult RunPython(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv);
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status makes a dangling symlink count as existing, and the error_code keeps the call
  // from throwing.
  return fs::exists(fs::symlink_status(path, ec));
}

std::vector<std::string> ListFolder(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder sets ec and yields an empty list.
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void MakePictures(const std::vector<PictureSpec>& pictures) {
  for (const PictureSpec& p : pictures) {
    const std::string ext = p.path.substr(p.path.rfind('.') + 1);
    // For example, width 4, height 3, seed 1 and "x/a.png" give "4x3-1.png".
    const std::string name =
        std::to_string(p.width) + "x" + std::to_string(p.height) + "-" + std::to_string(p.seed) + "." + ext;
    const Bytes bytes = ReadFile(moyuan::testing::DataFile("cli/data/" + name));
    // ASSERT returns only from MakePictures, so the calling test goes on running.
    ASSERT_FALSE(bytes.empty()) << "no picture " << name << " in tests/cli/data (made by make_pictures.py there)";
    WriteFile(p.path, bytes);
  }
}

}  // namespace moyuan::clitest
