// GIF files for the reader's benchmarks, written with giflib's encoder so
// that they do not depend on our own writer: 20 frames of a 1920 x 1080
// desktop that changes a little from frame to frame, and 20 frames of noise.
#pragma once

#include <gif_lib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen_content.h"

namespace reader_bench {

using Frame = std::vector<std::uint8_t>;

// Writes `frames` (indices, top row first) as an animation with a
// 256-colour global table and a control extension per frame.
inline bool WriteGif(const std::string& path, const std::vector<Frame>& frames, int width, int height) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; ++i)
    colors[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                              static_cast<GifByteType>(i * 7)};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  EGifSetGifVersion(gif, true);
  for (const Frame& frame : frames) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 10, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
      ok = EGifPutLine(gif, const_cast<GifPixelType*>(frame.data() + static_cast<std::size_t>(y) * width), width) ==
           GIF_OK;
  }
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// The desktop with a pointer block that moves and a text line that changes
// from frame to frame, as a screen recording would show it.
inline std::vector<Frame> DesktopFrames(int count, std::uint32_t width, std::uint32_t height) {
  const Frame base = bench_content::DesktopIndices(width, height);
  std::vector<Frame> frames;
  for (int i = 0; i < count; ++i) {
    Frame frame = base;
    const std::uint32_t px = 400 + 37 * static_cast<std::uint32_t>(i), py = 300 + 19 * static_cast<std::uint32_t>(i);
    for (std::uint32_t y = py; y < py + 32 && y < height; ++y)
      for (std::uint32_t x = px; x < px + 32 - (y - py) && x < width; ++x) frame[y * width + x] = 1;
    const std::uint32_t line = 80 + 18 * static_cast<std::uint32_t>(i % 40);
    for (std::uint32_t y = line; y < line + 12; ++y)
      for (std::uint32_t x = 310; x < 310 + 8 * static_cast<std::uint32_t>(i + 1) * 3; ++x)
        if ((x * 7 + y * 3 + static_cast<std::uint32_t>(i)) % 5 < 2) frame[y * width + x] = 14;
    frames.push_back(std::move(frame));
  }
  return frames;
}

inline std::vector<Frame> NoiseFrames(int count, std::uint32_t width, std::uint32_t height) {
  std::vector<Frame> frames;
  const Frame base = bench_content::NoiseIndices(width, height);
  for (int i = 0; i < count; ++i) {
    Frame frame(base.size());
    for (std::size_t k = 0; k < base.size(); ++k) frame[k] = static_cast<std::uint8_t>(base[k] + 31 * i + (k >> 9));
    frames.push_back(std::move(frame));
  }
  return frames;
}

// A scratch path in the temporary folder, removed by the destructor.
class TempFile {
 public:
  explicit TempFile(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/moyuan-bench-" + std::to_string(::getpid()) + "-" + name;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace reader_bench
