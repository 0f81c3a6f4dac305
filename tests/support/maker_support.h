// Test support for the composer: pictures as 24-bit BMP files and decoding
// finished GIF files with peers (giflib, Pillow). Scratch folders and whole
// files come from tests/support.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gif/color/color_reduction.h"
#include "gif/maker/maker_object.h"
#include "moyuan/gif_maker.h"
#include "tests/support/files.h"
#include "tests/support/giflib_decode.h"
#include "tests/support/temp_dir.h"

namespace gif_test {

using moyuan::Bytes;
using moyuan::detail::Rgb;
using moyuan::testing::DecodeWithGiflib;
using moyuan::testing::PeerFrame;
using moyuan::testing::PeerGif;
using moyuan::testing::ReadFile;
using moyuan::testing::TempDir;
using moyuan::testing::WriteFile;

// Colour of the pixel at column x, image row y (0 = top).
using PixelFunction = std::function<Rgb(std::uint32_t x, std::uint32_t y)>;

// A complete 24-bit BMP file, rows bottom-up and padded to 4 bytes.
Bytes MakeBmp(std::uint32_t width, std::uint32_t height, const PixelFunction& pixel);
// One flat colour.
Bytes MakeFlatBmp(std::uint32_t width, std::uint32_t height, Rgb color);
// Colours drawn at random from `palette` (or fully random when it is empty).
Bytes MakeRandomBmp(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                    const std::vector<Rgb>& palette = {});

// Decodes a GIF file with Pillow: every frame as RGB colours, row 0 first.
struct PillowFrame {
  int width = 0, height = 0;
  std::vector<Rgb> colors;
};
// Decodes several files in one run of Pillow; frames[i] belongs to paths[i].
bool DecodeWithPillow(const std::vector<std::string>& paths, std::vector<std::vector<PillowFrame>>& frames,
                      std::string& error);

// The blocks of a GIF stream, in order, for checking layouts.
struct GifBlock {
  enum Kind { kScreen, kGlobalTable, kExtension, kImage, kTrailer } kind;
  Bytes bytes;  // Screen: header + screen descriptor; Extension: all of it; Image: descriptor
  Bytes table;  // Image: local colour table
  Bytes data;   // Image: minimum code size, sub-blocks, terminator
};
// Walks `gif`; false (with the offset in `error`) when the stream is malformed.
bool WalkGif(const Bytes& gif, std::vector<GifBlock>& blocks, std::string& error);

// Lowers the file size limit for the scope; writes past it fail with EFBIG
// instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};

// Frame i of a maker as an 8-bit bitmap again (its image data decoded);
// throws std::runtime_error when it cannot be read.
moyuan::detail::FrameBitmap StoredBitmap(const moyuan::detail::GifMakerObject& object, std::size_t i);

// Colours of a stored frame bitmap, image row 0 first.
std::vector<Rgb> BitmapColors(const moyuan::detail::FrameBitmap& bitmap);

}  // namespace gif_test
