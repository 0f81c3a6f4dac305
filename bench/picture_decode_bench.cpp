// DecodePicture of 1920 x 1080 screen content: the 24-bit bottom-up BMP the
// recorder hands over every 100 ms (taken in place: should cost next to
// nothing), the same pixels as a top-down 24-bit and a 32-bit BMP (one
// conversion pass each), and as RGB, RGBA and 16-bit RGBA PNG files written
// by libpng; the PNGs also through libpng alone, as files the fast path
// leaves to it are read; and as a GIF (the same screen reduced by GifMaker),
// decoded straight into true colour beside the way through the frame's BMP
// as GifReader extracts it.
#include <benchmark/benchmark.h>
#include <png.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "moyuan/gif_maker.h"
#include "moyuan/gif_reader.h"

#include "gif/picture/decoders.h"
#include "gif/picture/picture.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

using Bytes = std::vector<std::uint8_t>;

// Top-down RGBA pixels of a desktop: flat background, two windows with title
// bars and lines of text, a photo with gradients and grain, a task bar.
const Bytes& Screen() {
  static const Bytes pixels = [] {
    Bytes p(std::size_t{4} * kWidth * kHeight);
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        std::uint8_t r = 30, g = 58, b = 95;
        if (x >= 60 && x < 1200 && y >= 40 && y < 900) {
          if (y < 72) {
            r = 60, g = 110, b = 180;
          } else {
            r = g = b = 250;
            const std::uint32_t line = (y - 80) % 18, column = (x - 70) % 8;
            if (line < 12 && column < 7 && ((x / 8) * 31 + (y / 18) * 17 + line * column) % 5 < 2) r = g = b = 40;
          }
        } else if (x >= 1250 && x < 1850 && y >= 100 && y < 560) {
          const double t = x * 0.011, u = y * 0.017;
          auto c = [&](double phase) {
            const double v = 128 + 90 * std::sin(t + phase) * std::cos(u - phase) + static_cast<double>(random() % 24);
            return static_cast<std::uint8_t>(std::fmin(255.0, std::fmax(0.0, v)));
          };
          r = c(0.0), g = c(1.3), b = c(2.6);
        } else if (y >= kHeight - 40) {
          r = g = b = 32;
        }
        std::uint8_t* q = &p[(std::size_t{y} * kWidth + x) * 4];
        q[0] = r, q[1] = g, q[2] = b;
        q[3] = x < 60 ? static_cast<std::uint8_t>(x * 4) : 255;  // a translucent strip for the RGBA PNG
      }
    }
    return p;
  }();
  return pixels;
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes MakeBmp(std::uint16_t bpp, bool top_down) {
  const std::size_t stride = (std::size_t{bpp} * kWidth + 31) / 32 * 4;
  Bytes bmp(54 + stride * kHeight, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  Put32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  Put32(bmp, 10, 54);
  Put32(bmp, 14, 40);
  Put32(bmp, 18, kWidth);
  Put32(bmp, 22, top_down ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(kHeight)) : kHeight);
  bmp[26] = 1;
  bmp[28] = static_cast<std::uint8_t>(bpp);
  const Bytes& screen = Screen();
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    std::uint8_t* row = bmp.data() + 54 + stride * (top_down ? y : kHeight - 1 - y);
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint8_t* s = &screen[(std::size_t{y} * kWidth + x) * 4];
      std::uint8_t* d = row + x * (bpp / 8);
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
      if (bpp == 32) d[3] = 255;
    }
  }
  return bmp;
}

Bytes MakePng(bool alpha, bool sixteen_bit = false) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  Bytes source;
  if (sixteen_bit) {
    // Linear 16-bit samples, written as they are (v * 257 keeps the high byte).
    image.format |= PNG_FORMAT_FLAG_LINEAR;
    for (std::uint8_t v : Screen()) source.insert(source.end(), {v, v});
  } else if (alpha) {
    source = Screen();
  } else {
    for (std::size_t i = 0; i < Screen().size(); i += 4) source.insert(source.end(), &Screen()[i], &Screen()[i] + 3);
  }
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, source.data(), 0, nullptr);
  Bytes png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, source.data(), 0, nullptr)) return {};
  png.resize(size);
  return png;
}

// The screen as a one-frame GIF, written by GifMaker.
Bytes MakeGif() {
  char path[] = "/tmp/moyuan-bench-XXXXXX.gif";
  const int fd = mkstemps(path, 4);
  if (fd < 0) std::abort();
  close(fd);
  moyuan::GifMaker maker;
  moyuan::AnimationInfo info;
  const Bytes bmp = MakeBmp(24, false);
  if (!maker.Create(info) || !maker.AddFrame(moyuan::FrameInfo{}, std::nullopt, moyuan::ByteView(bmp)) ||
      !maker.SaveGif(path)) {
    std::abort();
  }
  std::ifstream in(path, std::ios::binary);
  Bytes gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  return gif;
}

// The way a GIF picture used to go: frame 1 as a BMP, decoded again.
moyuan::picture::DecodeStatus DecodeGifThroughBmp(moyuan::ByteView bytes, moyuan::picture::TrueColorImage& out) {
  moyuan::GifReader reader;
  if (!reader.Create() || !reader.LoadGif(std::nullopt, bytes)) return moyuan::picture::DecodeStatus::NotAPicture;
  static thread_local Bytes bmp;
  bmp = reader.GetGifData(1);
  return moyuan::picture::DecodePicture(moyuan::ByteView(bmp), out);
}

using DecodeFunction = moyuan::picture::DecodeStatus (*)(moyuan::ByteView, moyuan::picture::TrueColorImage&);

void Decode(benchmark::State& state, const Bytes& bytes, DecodeFunction decode = moyuan::picture::DecodePicture) {
  moyuan::picture::TrueColorImage image;
  for (auto _ : state) {
    if (decode(moyuan::ByteView(bytes), image) != moyuan::picture::DecodeStatus::Ok) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(image.pixels);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 3);
  state.counters["input_KiB"] = static_cast<double>(bytes.size()) / 1024;
}

void Bmp24BottomUp(benchmark::State& state) {
  static const Bytes bmp = MakeBmp(24, false);
  Decode(state, bmp);
}

void Bmp24TopDown(benchmark::State& state) {
  static const Bytes bmp = MakeBmp(24, true);
  Decode(state, bmp);
}

void Bmp32(benchmark::State& state) {
  static const Bytes bmp = MakeBmp(32, false);
  Decode(state, bmp);
}

void PngRgb(benchmark::State& state) {
  static const Bytes png = MakePng(false);
  Decode(state, png);
}

void PngRgba(benchmark::State& state) {
  static const Bytes png = MakePng(true);
  Decode(state, png);
}

void PngRgba16(benchmark::State& state) {
  static const Bytes png = MakePng(true, true);
  Decode(state, png);
}

void PngRgbLibpng(benchmark::State& state) {
  static const Bytes png = MakePng(false);
  Decode(state, png, moyuan::picture::detail::DecodePngWithLibpng);
}

void PngRgbaLibpng(benchmark::State& state) {
  static const Bytes png = MakePng(true);
  Decode(state, png, moyuan::picture::detail::DecodePngWithLibpng);
}

void PngRgba16Libpng(benchmark::State& state) {
  static const Bytes png = MakePng(true, true);
  Decode(state, png, moyuan::picture::detail::DecodePngWithLibpng);
}

void Gif(benchmark::State& state) {
  static const Bytes gif = MakeGif();
  Decode(state, gif);
}

void GifThroughBmp(benchmark::State& state) {
  static const Bytes gif = MakeGif();
  Decode(state, gif, DecodeGifThroughBmp);
}

BENCHMARK(Bmp24BottomUp);
BENCHMARK(Bmp24TopDown)->Unit(benchmark::kMillisecond);
BENCHMARK(Bmp32)->Unit(benchmark::kMillisecond);
BENCHMARK(PngRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(PngRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(PngRgba16)->Unit(benchmark::kMillisecond);
BENCHMARK(PngRgbLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(PngRgbaLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(PngRgba16Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(Gif)->Unit(benchmark::kMillisecond);
BENCHMARK(GifThroughBmp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
