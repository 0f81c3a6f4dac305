/*
 * Backs the scratch folder, whole-file read and write, and the frame BMP check declared in the
 * header. ScratchDir makes one folder per process on first call and registers RemoveScratch to
 * delete it at exit. CheckFrameBmp aborts through MOYUAN_FUZZ_CHECK on the first disagreement and
 * otherwise returns the layout it derived.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace moyuan::fuzz {

namespace {

// A function-local static, shared by ScratchDir and RemoveScratch; empty until the folder exists.
std::string& ScratchPath() {
  static std::string path;
  return path;
}

void RemoveScratch() {
  std::error_code ec;
  // The error_code overload keeps a failed removal at exit from throwing.
  if (!ScratchPath().empty()) std::filesystem::remove_all(ScratchPath(), ec);
}

}  // namespace

const std::string& ScratchDir() {
  std::string& path = ScratchPath();
  if (path.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/moyuan-fuzz-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the filled-in pattern becomes the path.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = pattern;
    // Registered once, because later calls find the path set.
    std::atexit(RemoveScratch);
  }
  return path;
}

bool ReadFile(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reading to the end sets eof and fail, so only bad() means an error.
  return !in.bad();
}

bool WriteFile(const std::string& path, ByteView bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, so a failed flush also counts.
  return !out.fail();
}

BmpShape CheckFrameBmp(const Bytes& bmp) {
  MOYUAN_FUZZ_CHECK(bmp.size() >= 54);
  const std::uint8_t* b = bmp.data();
  MOYUAN_FUZZ_CHECK(b[0] == 'B' && b[1] == 'M');
  MOYUAN_FUZZ_CHECK(Le32(b + 2) == bmp.size());
  MOYUAN_FUZZ_CHECK(Le32(b + 6) == 0);
  MOYUAN_FUZZ_CHECK(Le32(b + 14) == 40);
  BmpShape s;
  s.width = Le32(b + 18);
  s.height = Le32(b + 22);
  s.bpp = Le16(b + 28);
  MOYUAN_FUZZ_CHECK(s.width <= 65535 && s.height <= 65535);
  MOYUAN_FUZZ_CHECK(Le16(b + 26) == 1);
  MOYUAN_FUZZ_CHECK(s.bpp == 1 || s.bpp == 4 || s.bpp == 8);
  MOYUAN_FUZZ_CHECK(Le32(b + 30) == 0);
  const std::size_t entries = std::size_t{1} << s.bpp;
  // Rows are padded to 4 bytes: width 10 at 4 bpp is 40 bits, (40 + 31) / 32 * 4 = 8 bytes.
  s.stride = (std::size_t{s.width} * s.bpp + 31) / 32 * 4;
  const std::size_t image = s.stride * s.height;
  // 8 bpp gives 256 four-byte entries, so the rows start at 54 + 1024 = 1078.
  s.pixels = 54 + 4 * entries;
  MOYUAN_FUZZ_CHECK(Le32(b + 10) == s.pixels);
  MOYUAN_FUZZ_CHECK(Le32(b + 34) == image);
  MOYUAN_FUZZ_CHECK(Le32(b + 46) == entries);
  MOYUAN_FUZZ_CHECK(bmp.size() == s.pixels + image);
  for (std::size_t i = 0; i < entries; ++i) MOYUAN_FUZZ_CHECK(b[54 + 4 * i + 3] == 0);
  // The bytes of each row after its last pixel are zero.
  const std::size_t used = (std::size_t{s.width} * s.bpp + 7) / 8;
  // With width 10 at 4 bpp, used is 5, so bytes 5 to 7 of each 8-byte row must be zero.
  for (std::uint32_t y = 0; y < s.height; ++y) {
    const std::uint8_t* row = b + s.pixels + s.stride * y;
    for (std::size_t x = used; x < s.stride; ++x) MOYUAN_FUZZ_CHECK(row[x] == 0);
  }
  return s;
}

}  // namespace moyuan::fuzz
