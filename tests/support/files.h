// Whole files in and out for tests.
#pragma once

#include <string>

#include "moyuan/gif_maker.h"

namespace moyuan::testing {

// The file's bytes; empty when it cannot be read.
Bytes ReadFile(const std::string& path);
// Replaces the file with `bytes`; a failed write fails the running test.
void WriteFile(const std::string& path, const Bytes& bytes);
// A checked-in test file: `path` below tests/ in the source tree, such as
// "reader/data/im_256.gif". The peer-made files there come with the recipe
// that made them and are read as they are, never remade by a test.
std::string DataFile(const std::string& path);
// A reproducer of fuzz/hostile/ by its name ("invalid-lzw-code.gif"); the
// folder's README says what each shows. The sanitizer replay runs them all.
std::string HostileFile(const std::string& name);

}  // namespace moyuan::testing
