// Whole files in and out for tests.
#pragma once

#include <string>

#include "moyuan/gif_maker.h"

namespace moyuan::testing {

// The file's bytes; empty when it cannot be read.
Bytes ReadFile(const std::string& path);
// Replaces the file with `bytes`; a failed write fails the running test.
void WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace moyuan::testing
