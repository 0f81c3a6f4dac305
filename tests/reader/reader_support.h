// Shared helpers of the reader tests: a scratch folder, file access and a
// reader loaded from bytes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gif/reader/reader_object.h"
#include "moyuan/gif_reader.h"

namespace readertest {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

moyuan::Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const moyuan::Bytes& bytes);

// A created reader with `bytes` loaded through `data`; the load must succeed.
moyuan::GifReader LoadedReader(const moyuan::Bytes& bytes);

// The reader's internal state (for index checks).
const moyuan::detail::GifReaderObject& State(const moyuan::GifReader& reader);

// Runs a shell command quietly; true when it exits with 0.
bool RunQuiet(const std::string& command);
bool HaveTool(const std::string& name);

// Runs `sh tests/reader/SCRIPT FOLDER` once per build folder into a folder
// named after the scripts' contents (`sources`, in tests/reader/), shared by
// the test processes that ctest starts; a new set is made when a script
// changes. False when the script fails.
bool MakeFixturesOnce(const std::string& script, const std::vector<std::string>& sources,
                      std::filesystem::path& dir);

}  // namespace readertest
