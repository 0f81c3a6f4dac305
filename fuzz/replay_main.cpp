// Runs a fuzz target outside libFuzzer: every file named on the command line,
// and every regular file below every folder named there (in sorted order;
// notes named *.md left out), is passed once to LLVMFuzzerTestOneInput. Arguments starting with '-' are
// ignored, so libFuzzer-style option lists do no harm. Each file's name is
// printed before it runs, so a crash can be traced to its input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool Collect(const fs::path& where, std::vector<fs::path>& files) {
  std::error_code ec;
  if (fs::is_regular_file(where, ec)) {
    files.push_back(where);
    return true;
  }
  if (!fs::is_directory(where, ec)) {
    std::fprintf(stderr, "replay: %s: no such file or folder\n", where.c_str());
    return false;
  }
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
    // Notes beside the inputs (README.md) are not inputs.
    if (it->is_regular_file(ec) && it->path().extension() != ".md") found.push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "replay: %s: %s\n", where.c_str(), ec.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  bool ok = true;
  int named = 0;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    ++named;
    ok = Collect(argv[i], files) && ok;
  }
  if (named == 0) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  std::size_t total = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::fprintf(stderr, "replay: %s: cannot read\n", file.c_str());
      ok = false;
      continue;
    }
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stderr);
    // A copy of exactly the input's size, so reads past the end are caught.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    total += data.size();
  }
  std::fprintf(stderr, "replay: %zu files, %zu bytes, %s\n", files.size(), total,
               ok ? "all passed" : "some inputs could not be read");
  return ok ? 0 : 1;
}
