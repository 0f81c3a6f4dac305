/*
 * Makes a unique scratch folder from a mkdtemp pattern and removes its whole tree on destruction.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace moyuan::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp makes the folder with mode 0700.
  std::string pattern = (fs::temp_directory_path() / "moyuan-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing; a failure is only printed.
  std::error_code error;
  fs::remove_all(path_, error);
  if (error) std::fprintf(stderr, "could not remove %s: %s\n", path_.c_str(), error.message().c_str());
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  std::error_code error;
  // On an error the iterator equals the end iterator, so the result is an empty list.
  for (const auto& entry : fs::directory_iterator(path_, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace moyuan::testing
