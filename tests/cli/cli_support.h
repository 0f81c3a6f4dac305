// Helpers for the moyuan-gif tests: running the built tool and Python with
// captured output, a scratch folder per test, checked-in pictures drawn with
// Pillow, and checks of whether the GIF library parts under test are usable
// yet.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "moyuan/gif_maker.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace moyuan::clitest {

struct RunResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs argv[0] (an absolute path) with the arguments; standard input comes
// from `stdin_path` (or /dev/null).
RunResult Run(const std::vector<std::string>& argv, const std::string& stdin_path = "");
// Runs moyuan-gif with `args`.
RunResult RunTool(const std::vector<std::string>& args, const std::string& stdin_path = "");
// Runs `moyuan-gif command args...` and expects a usage error (exit 2) whose
// text contains "moyuan-gif: " followed by `message`.
void ExpectUsageError(const std::string& command, const std::vector<std::string>& args,
                      const std::string& message);
// Runs /usr/bin/python3 -c `script` with `args` (sys.argv[1:]).
RunResult RunPython(const std::string& script, const std::vector<std::string>& args = {});

// Whole files, from the shared test support.
using moyuan::testing::ReadFile;
using moyuan::testing::WriteFile;
Bytes ToBytes(const std::string& text);
bool Exists(const std::string& path);
// Names in a folder, sorted; hidden ones included.
std::vector<std::string> ListFolder(const std::string& dir);

struct PictureSpec {
  std::string path;  // format from the extension: .bmp .png .jpg .gif
  int width;
  int height;
  int seed;  // varies the drawing
};
// Puts the pictures in place: copies of the ones drawn with Pillow and
// checked in under tests/cli/data/ (named WIDTHxHEIGHT-SEED.EXT, listed in
// the recipe make_pictures.py there). A picture not there fails the test.
void MakePictures(const std::vector<PictureSpec>& pictures);

// A scratch folder per test, removed afterwards.
class CliTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  const std::string& Dir() const { return dir_.Path(); }

 private:
  moyuan::testing::TempDir dir_;
};

}  // namespace moyuan::clitest

