// Helpers shared by the fuzz targets: a deterministic choice source derived
// from the input, a scratch folder for saved files, property checks that
// abort (so libFuzzer and the replay programs report them like crashes) and
// a structural check of the BMP files GetGifData hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "moyuan/gif_maker.h"

namespace moyuan::fuzz {

// Aborts with a message when a property that must hold does not.
#define MOYUAN_FUZZ_CHECK(cond)                                                   \
  do {                                                                            \
    if (!(cond)) ::moyuan::fuzz::CheckFailed(#cond, __FILE__, __LINE__);          \
  } while (0)

[[noreturn]] inline void CheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

// 64-bit FNV-1a over the whole input: the same bytes always give the same
// choices, different bytes usually different ones.
inline std::uint64_t HashBytes(ByteView bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// splitmix64: small, fast and fully determined by its seed.
class Choices {
 public:
  explicit Choices(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform-ish in [0, n); n > 0.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
  bool Bit() { return (Next() & 1) != 0; }
  // True about once in n calls.
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }
  std::uint16_t Short() {
    // Favour the boundary values, which is where 16-bit fields go wrong.
    static constexpr std::uint16_t kEdges[] = {0, 1, 65535, 255, 256, 32767, 32768, 100};
    if (OneIn(3)) return kEdges[Below(sizeof kEdges / sizeof kEdges[0])];
    return static_cast<std::uint16_t>(Next());
  }
  std::int32_t Int() { return static_cast<std::int32_t>(Next()); }

  // Printable text without NUL bytes (the reader stops comments at a NUL),
  // with lengths around the 255-byte comment limit now and then.
  std::string Text() {
    static constexpr std::size_t kLengths[] = {0, 1, 3, 254, 255, 256, 300};
    std::size_t n = kLengths[Below(sizeof kLengths / sizeof kLengths[0])];
    std::string s(n, 'a');
    for (char& c : s) c = static_cast<char>('!' + Below(94));
    return s;
  }

 private:
  std::uint64_t state_;
};

// Every FrameInfo field drawn from `pick`, in declaration order.
inline FrameInfo PickFrameInfo(Choices& pick) {
  FrameInfo f;
  f.DelayTime = pick.Short();
  f.Left = pick.Short();
  f.Top = pick.Short();
  f.DisposalMethod = pick.Byte();
  f.Transparency = pick.Bit();
  f.TransparencyIndex = pick.Byte();
  f.Width = pick.Short();
  f.Depth = pick.Short();
  f.exposition = pick.Text();
  f.ColorNum = pick.Short();
  f.Dither = pick.Bit();
  f.FineColors = pick.Bit();
  return f;
}

// A folder of this process for saved files, created on first use and removed
// with its contents at exit.
const std::string& ScratchDir();

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, Bytes& out);
// Creates or truncates a file and writes `bytes` into it.
bool WriteFile(const std::string& path, ByteView bytes);

inline std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
inline std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// Facts about a frame BMP that passed CheckFrameBmp.
struct BmpShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bpp = 0;
  std::size_t stride = 0;
  std::size_t color_table = 54;  // offset of the colour table
  std::size_t pixels = 0;        // offset of the rows
};

// Checks a frame BMP as GetGifData must produce it: BM header whose sizes
// agree with the length, 40-byte info header, 1/4/8 bits per pixel with a
// full colour table whose reserved bytes are 0, bottom-up rows, and zero
// bytes after the last pixel of every row. Aborts on any disagreement.
BmpShape CheckFrameBmp(const Bytes& bmp);

}  // namespace moyuan::fuzz
