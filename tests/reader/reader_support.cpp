/*
 * Helpers shared by the reader tests: a per-object temporary folder, whole-file binary reads and
 * writes, a reader created and loaded from memory, direct access to a reader's internal object,
 * quiet shell commands, and fixture folders built by a script. MakeFixturesOnce names its output
 * folder after a hash of the script sources' contents, so test processes reuse a finished folder
 * and only a change in those files makes a new one. A "done" marker file shows that a folder is
 * complete.
 */
#include "gif/object_access.h"
#include "tests/reader/reader_support.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace readertest {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, so the folder falls back to the name "scratch".
  std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "scratch";
  // Parameterised test names contain '/', which would otherwise make a nested path.
  for (char& c : name)
    if (c == '/') c = '_';
  dir_ = fs::temp_directory_path() /
         ("moyuan-reader-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
  // Clears anything left from an earlier run that had the same process id and counter.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Uses the error_code overload so that a failed removal cannot throw from the destructor.
  fs::remove_all(dir_, ignored);
}

moyuan::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file; a file that cannot be opened yields empty bytes, not an error.
  return moyuan::Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const moyuan::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

moyuan::GifReader LoadedReader(const moyuan::Bytes& bytes) {
  moyuan::GifReader reader;
  EXPECT_TRUE(reader.Create());
  // A failed load is recorded with the reader's error text, but the reader is still returned.
  EXPECT_TRUE(reader.LoadGif(std::nullopt, moyuan::ByteView(bytes))) << reader.GetError();
  return reader;
}

const moyuan::detail::GifReaderObject& State(const moyuan::GifReader& reader) { return *moyuan::detail::ObjectOf(reader); }

bool RunQuiet(const std::string& command) {
  // Discards both output streams; the result depends only on the exit status.
  const std::string quiet = "(" + command + ") >/dev/null 2>&1";
  return std::system(quiet.c_str()) == 0;
}

bool HaveTool(const std::string& name) { return RunQuiet("command -v " + name); }

bool MakeFixturesOnce(const std::string& script, const std::vector<std::string>& sources,
                      std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  const std::string source = std::string(MOYUAN_SOURCE_DIR) + "/tests/reader/";
  std::string all;
  for (const std::string& name : sources) {
    const moyuan::Bytes bytes = ReadFile(source + name);
    all.append(bytes.begin(), bytes.end());
  }
  // Any change to the content of any listed source changes the stamp and so the folder name.
  const std::size_t stamp = std::hash<std::string>()(all);
  const std::string base = script.substr(0, script.find('.'));
  dir = fs::path(MOYUAN_BINARY_DIR) / "tests" / (base + "-" + std::to_string(stamp));
  // A finished folder from an earlier process or build is reused without running the script.
  if (fs::exists(dir / "done")) return true;
  // Each process builds in its own pid-named folder, so two processes running the script at once
  // do not write into the same folder.
  const fs::path temp = dir.string() + ".tmp" + std::to_string(::getpid());
  fs::create_directories(temp);
  if (!RunQuiet("sh '" + source + script + "' '" + temp.string() + "'")) return false;
  WriteFile((temp / "done").string(), {});
  std::error_code ignored;
  fs::rename(temp, dir, ignored);  // another process may have been first
  fs::remove_all(temp, ignored);
  // Whichever process's rename succeeded, the result depends only on whether the final folder
  // holds the marker.
  return fs::exists(dir / "done");
}

}  // namespace readertest
