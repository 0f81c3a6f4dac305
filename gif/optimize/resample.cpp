/*
 * Resizes screens one side at a time. ResampleTaps lists, for each new position along a side, the
 * source positions and their weights. The constructor builds these lists once for the width and
 * once for the height, and every Resample call reuses them. Resample first filters each source row
 * across into rows_, then filters rows_ down each column into the output.
 */
#include "gif/optimize/resample.h"

#include <algorithm>
#include <cmath>

#include "moyuan/gif_composer.h"

namespace moyuan::detail {
namespace {

// The Catmull-Rom cubic (a = -0.5) at distance `t` from the sample.
double CatmullRom(double t) {
  // The kernel is symmetric, so only the distance matters; from a distance of 2 onward it is zero.
  t = std::fabs(t);
  if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
  if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
  return 0;
}

}  // namespace

std::vector<std::vector<ResampleTap>> ResampleTaps(std::uint32_t from, std::uint32_t to) {
  std::vector<std::vector<ResampleTap>> taps(to);
  // Source pixels per new pixel: shrinking from 10 to 4 gives 2.5.
  const double scale = static_cast<double>(from) / to;
  for (std::uint32_t x = 0; x < to; ++x) {
    std::vector<ResampleTap>& tap = taps[x];
    if (from > to) {
      // The new pixel covers [x * scale, (x + 1) * scale) of the source.
      const double begin = x * scale, end = (x + 1) * scale;
      const auto first = static_cast<std::uint32_t>(std::floor(begin));
      // Taking ceil(end) - 1 leaves out the source pixel that starts exactly at `end`. For x = 1
      // at scale 2.5, the span [2.5, 5.0) gives pixels 2 to 4 with shares 0.5, 1 and 1. Divided by
      // 2.5, these become weights 0.2, 0.4 and 0.4.
      const auto last = std::min(from - 1, static_cast<std::uint32_t>(std::ceil(end)) - 1);
      for (std::uint32_t i = first; i <= last; ++i) {
        const double share = std::min<double>(i + 1, end) - std::max<double>(i, begin);
        if (share > 0) tap.push_back({i, static_cast<float>(share / scale)});
      }
    } else {
      // This lines up pixel centres. Growing from 2 to 4 gives scale 0.5, so x = 0 gives center
      // -0.25 and base -1.
      const double center = (x + 0.5) * scale - 0.5;
      const double base = std::floor(center);
      double sum = 0;
      for (int k = -1; k <= 2; ++k) {
        const double w = CatmullRom(center - (base + k));
        // When `center` falls exactly on a source pixel, the neighbours lie at distance 1 or 2,
        // where the kernel is 0, so only that pixel is kept.
        if (w == 0) continue;
        // Taps past either border repeat the edge pixel, so a source index can appear twice.
        const double i = std::clamp(base + k, 0.0, static_cast<double>(from - 1));
        tap.push_back({static_cast<std::uint32_t>(i), static_cast<float>(w)});
        sum += w;
      }
      // The weights are normalised to sum to 1.
      for (ResampleTap& t : tap) t.weight = static_cast<float>(t.weight / sum);
    }
  }
  return taps;
}

ScreenResampler::ScreenResampler(std::uint32_t from_width, std::uint32_t from_height, std::uint32_t to_width,
                                 std::uint32_t to_height)
    : from_width_(from_width),
      from_height_(from_height),
      to_width_(to_width),
      to_height_(to_height),
      across_(ResampleTaps(from_width, to_width)),
      down_(ResampleTaps(from_height, to_height)) {}

void ScreenResampler::Resample(const std::uint32_t* source, std::vector<std::uint32_t>& out) {
  // Holds one filtered row per source row, with four floats for each new column.
  rows_.resize(std::size_t{from_height_} * to_width_ * 4);
  for (std::uint32_t y = 0; y < from_height_; ++y) {
    const std::uint32_t* row = source + std::size_t{y} * from_width_;
    float* to = rows_.data() + std::size_t{y} * to_width_ * 4;
    for (std::uint32_t x = 0; x < to_width_; ++x, to += 4) {
      float red = 0, green = 0, blue = 0, drawn = 0;
      for (const ResampleTap& t : across_[x]) {
        const std::uint32_t p = row[t.source];
        // A transparent source pixel adds neither colour nor drawn weight. The colour sums stay
        // scaled by drawn weight, so the vertical pass can simply add them.
        if (p == kTransparentPixel) continue;
        red += t.weight * static_cast<float>(p & 0xFF);
        green += t.weight * static_cast<float>((p >> 8) & 0xFF);
        blue += t.weight * static_cast<float>((p >> 16) & 0xFF);
        drawn += t.weight;
      }
      to[0] = red;
      to[1] = green;
      to[2] = blue;
      to[3] = drawn;
    }
  }
  out.resize(std::size_t{to_width_} * to_height_);
  // Dividing by `drawn` recovers the colour. The cubic's negative lobes can overshoot, so the
  // result is clamped to 0..255.
  const auto level = [](float sum, float drawn) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(sum / drawn), 0L, 255L));
  };
  for (std::uint32_t y = 0; y < to_height_; ++y) {
    std::uint32_t* target = out.data() + std::size_t{y} * to_width_;
    const std::vector<ResampleTap>& taps = down_[y];
    for (std::uint32_t x = 0; x < to_width_; ++x) {
      float red = 0, green = 0, blue = 0, drawn = 0;
      for (const ResampleTap& t : taps) {
        const float* s = rows_.data() + (std::size_t{t.source} * to_width_ + x) * 4;
        red += t.weight * s[0];
        green += t.weight * s[1];
        blue += t.weight * s[2];
        drawn += t.weight * s[3];
      }
      // A pixel less than half drawn becomes transparent. Otherwise `drawn` is at least 0.5, so
      // `level` never divides by zero. Red goes in the low byte, then green, then blue.
      target[x] = drawn < 0.5f ? kTransparentPixel
                               : kOpaque | level(red, drawn) | level(green, drawn) << 8 |
                                     level(blue, drawn) << 16;
    }
  }
}

}  // namespace moyuan::detail
