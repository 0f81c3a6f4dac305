#include "gif/util/object_access.h"
#include "tests/support/reader_support.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace readertest {

moyuan::GifReader LoadedReader(const moyuan::Bytes& bytes) {
  moyuan::GifReader reader;
  EXPECT_TRUE(reader.Create());
  EXPECT_TRUE(reader.LoadGif(std::nullopt, moyuan::ByteView(bytes))) << reader.GetError();
  return reader;
}

const moyuan::detail::GifReaderObject& State(const moyuan::GifReader& reader) { return *moyuan::detail::ObjectOf(reader); }

bool MakeFixturesOnce(const std::string& script, const std::vector<std::string>& sources,
                      std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  using moyuan::testing::ReadFile;
  using moyuan::testing::RunQuiet;
  using moyuan::testing::WriteFile;
  const std::string source = std::string(MOYUAN_SOURCE_DIR) + "/tests/";
  std::string all;
  for (const std::string& name : sources) {
    const moyuan::Bytes bytes = ReadFile(source + name);
    all.append(bytes.begin(), bytes.end());
  }
  const std::size_t stamp = std::hash<std::string>()(all);
  const std::string name = script.substr(script.rfind('/') + 1);
  const std::string base = name.substr(0, name.find('.'));
  dir = fs::path(MOYUAN_BINARY_DIR) / "tests" / (base + "-" + std::to_string(stamp));
  if (fs::exists(dir / "done")) return true;
  const fs::path temp = dir.string() + ".tmp" + std::to_string(::getpid());
  fs::create_directories(temp);
  if (!RunQuiet("sh '" + source + script + "' '" + temp.string() + "'")) return false;
  WriteFile((temp / "done").string(), {});
  std::error_code ignored;
  fs::rename(temp, dir, ignored);  // another process may have been first
  fs::remove_all(temp, ignored);
  return fs::exists(dir / "done");
}

}  // namespace readertest
