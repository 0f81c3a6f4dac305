// Shared helpers of the reader tests: a reader loaded from bytes and the
// peer-made fixtures (scratch folders, files and tools come from
// tests/support).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gif/reader/reader_object.h"
#include "moyuan/gif_reader.h"
#include "tests/support/files.h"
#include "tests/support/peer_tools.h"
#include "tests/support/temp_dir.h"

namespace readertest {

// A created reader with `bytes` loaded through `data`; the load must succeed.
moyuan::GifReader LoadedReader(const moyuan::Bytes& bytes);

// The reader's internal state (for index checks).
const moyuan::detail::GifReaderObject& State(const moyuan::GifReader& reader);

// Runs `sh tests/SCRIPT FOLDER` once per build folder into a folder
// named after the scripts' contents (`sources`, paths below tests/), shared by
// the test processes that ctest starts; a new set is made when a script
// changes. False when the script fails.
bool MakeFixturesOnce(const std::string& script, const std::vector<std::string>& sources,
                      std::filesystem::path& dir);

}  // namespace readertest
