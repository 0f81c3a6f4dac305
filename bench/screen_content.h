// Benchmark inputs: screen-like pictures (a desktop with windows, text and a
// photo) as 8-bit palette indices and as a 24-bit BMP file, plus noise, and
// a console reporter that prints peer/ours ratios at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace bench_content {

struct Color {
  std::uint8_t r, g, b;
};

// Calls paint(x, y) -> Colour-like value for every pixel of a desktop:
// background, three windows with title bars, lines of anti-aliased text,
// and a photo with smooth gradients and grain.
template <typename Value, typename Palette>
std::vector<Value> Desktop(std::uint32_t width, std::uint32_t height, Palette palette) {
  std::vector<Value> pixels(static_cast<std::size_t>(width) * height);
  std::mt19937 random(1234);
  // glyphs: 96 shapes of 7 x 12 with 4 shades (0 = paper)
  std::vector<std::uint8_t> glyphs(96 * 7 * 12);
  for (auto& g : glyphs) {
    const std::uint32_t v = random() % 10;
    g = v < 6 ? 0 : static_cast<std::uint8_t>(v - 6);
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      int kind = 0;  // background
      int shade = 0;
      if (x >= 60 && x < 1200 && y >= 40 && y < 900) {  // editor window
        if (y < 72) {
          kind = 1;  // title bar
        } else if (x < 300) {
          kind = 2;  // side panel
        } else {
          kind = 3;  // paper with text
          const std::uint32_t line = (y - 80) / 18, in_line = (y - 80) % 18;
          const std::uint32_t column = (x - 310) / 8, in_column = (x - 310) % 8;
          if (in_line < 12 && in_column < 7 && column < 100 && (column * 7 + line * 13) % 23 != 0 && line < 45) {
            const std::uint32_t glyph = (column * 31 + line * 17) % 96;
            shade = glyphs[(glyph * 12 + in_line) * 7 + in_column];
          }
        }
      } else if (x >= 1250 && x < 1850 && y >= 100 && y < 560) {  // photo viewer
        kind = 4;
      } else if (y >= height - 40) {
        kind = 5;  // task bar
      }
      pixels[static_cast<std::size_t>(y) * width + x] = palette(x, y, kind, shade, random);
    }
  }
  return pixels;
}

// 8-bit indices of the desktop.
inline std::vector<std::uint8_t> DesktopIndices(std::uint32_t width, std::uint32_t height) {
  return Desktop<std::uint8_t>(width, height, [](std::uint32_t x, std::uint32_t y, int kind, int shade, std::mt19937& r) {
    switch (kind) {
      case 1: return std::uint8_t(10);
      case 2: return std::uint8_t(11);
      case 3: return std::uint8_t(shade == 0 ? 12 : 12 + shade);
      case 4: {
        const double v = 0.5 + 0.25 * std::sin(x * 0.013) + 0.2 * std::cos(y * 0.021 + x * 0.004);
        return static_cast<std::uint8_t>(100 + std::min(155.0, std::max(0.0, v * 150 + (r() % 6))));
      }
      case 5: return std::uint8_t(20);
      default: return std::uint8_t(3);
    }
  });
}

inline std::vector<std::uint8_t> NoiseIndices(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  std::mt19937 random(99);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
  return pixels;
}

// The desktop as a complete 24-bit bottom-up BMP file; the photo and the
// text's anti-aliasing give it thousands of distinct colours.
inline std::vector<std::uint8_t> DesktopBmp(std::uint32_t width, std::uint32_t height) {
  const std::vector<Color> pixels =
      Desktop<Color>(width, height, [](std::uint32_t x, std::uint32_t y, int kind, int shade, std::mt19937& r) {
        switch (kind) {
          case 1: return Color{60, 110, 180};
          case 2: return Color{225, 228, 232};
          case 3: {
            const auto v = static_cast<std::uint8_t>(255 - shade * 70);
            return Color{v, v, static_cast<std::uint8_t>(std::min(255, v + 10))};
          }
          case 4: {  // a photo: smooth shapes in every hue, with grain
            const double t = x * 0.013, u = y * 0.019;
            auto c = [&](double phase, double speed) {
              const double v = 128 + 110 * std::sin(t * speed + phase) * std::cos(u / speed - phase) + (r() % 32);
              return static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, v)));
            };
            return Color{c(0.0, 1.0), c(1.3, 1.7), c(2.6, 0.6)};
          }
          case 5: return Color{32, 32, 32};
          default: return Color{30, 58, 95};
        }
      });
  const std::uint32_t stride = (24 * width + 31) / 32 * 4;
  std::vector<std::uint8_t> bmp(54 + static_cast<std::size_t>(stride) * height, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, stride * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = bmp.data() + 54 + static_cast<std::size_t>(stride) * (height - 1 - y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const Color c = pixels[static_cast<std::size_t>(y) * width + x];
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  return bmp;
}

// Console output as usual, then "ratio" lines: for every pair of
// benchmarks named <peer>/<case> and ours/<case>, peer time / our time, by
// wall clock and by CPU time (medians when repetitions are asked for; on a
// machine shared with other work the CPU-time ratio is the steadier one).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      if (run.run_type == Run::RT_Iteration) {
        last_[name] = times;
      } else if (run.aggregate_name == "median") {
        medians_[name] = times;
      }
    }
  }

  void PrintRatios() const {
    std::map<std::string, Times> times = last_;
    for (const auto& [name, time] : medians_) times[name] = time;
    for (const auto& [name, ours] : times) {
      const auto slash = name.find('/');
      if (slash == std::string::npos || name.compare(0, slash, "ours") != 0) continue;
      const std::string rest = name.substr(slash);
      for (const auto& [peer_name, peer] : times) {
        const auto peer_slash = peer_name.find('/');
        if (peer_slash == std::string::npos || peer_name.substr(peer_slash) != rest ||
            peer_name.compare(0, peer_slash, "ours") == 0)
          continue;
        std::printf("ratio %s%s / ours: %.2f real time, %.2f CPU time\n", peer_name.substr(0, peer_slash).c_str(),
                    rest.c_str(), peer.real / ours.real, peer.cpu / ours.cpu);
      }
    }
  }

 private:
  struct Times {
    double real = 0, cpu = 0;
  };
  std::map<std::string, Times> last_;
  std::map<std::string, Times> medians_;
};

inline int RunWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_content
