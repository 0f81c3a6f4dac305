/*
 * Whole-file helpers for tests: a binary read and a truncating write of Bytes, and paths to
 * checked-in files built from MOYUAN_SOURCE_DIR.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace moyuan::testing {

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open yields no characters, so an unreadable file comes back empty.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check lets a failure to flush the buffered bytes also fail the test.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string DataFile(const std::string& path) { return std::string(MOYUAN_SOURCE_DIR) + "/tests/" + path; }

std::string HostileFile(const std::string& name) { return std::string(MOYUAN_SOURCE_DIR) + "/fuzz/hostile/" + name; }

}  // namespace moyuan::testing
