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
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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
  return fs::exists(fs::symlink_status(path, ec));
}

std::vector<std::string> ListFolder(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void MakePictures(const std::vector<PictureSpec>& pictures) {
  // Blocks of colour with an offset per seed, so pictures differ and have
  // more than a handful of colours.
  static const char* kScript = R"(
import sys
from PIL import Image, ImageDraw
args = sys.argv[1:]
for i in range(0, len(args), 4):
    path, w, h, seed = args[i], int(args[i+1]), int(args[i+2]), int(args[i+3])
    im = Image.new("RGB", (w, h), (20 + seed * 7 % 200, 40, 90))
    d = ImageDraw.Draw(im)
    for k in range(6):
        x0 = (seed * 13 + k * 17) % max(1, w)
        y0 = (seed * 5 + k * 11) % max(1, h)
        d.rectangle([x0, y0, x0 + w // 3, y0 + h // 4],
                    fill=((k * 40 + seed * 3) % 256, (k * 90) % 256, (255 - k * 30) % 256))
    fmt = {"bmp": "BMP", "png": "PNG", "jpg": "JPEG", "gif": "GIF"}[path.rsplit(".", 1)[1]]
    im.save(path, fmt)
)";
  std::vector<std::string> args;
  for (const PictureSpec& p : pictures) {
    args.insert(args.end(), {p.path, std::to_string(p.width), std::to_string(p.height),
                             std::to_string(p.seed)});
  }
  const RunResult r = RunPython(kScript, args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace moyuan::clitest
