// Resampling composed screens (moyuan/gif_composer.h's pixel form) to
// another size, for ResizeGif. Each side is resampled on its own: where it
// shrinks, by area averaging (each new pixel the mean of what it covers,
// partly covered source pixels by their share); where it grows or stays, by
// the Catmull-Rom cubic. Colours are averaged weighted by coverage, so a
// transparent pixel lends no colour; a new pixel whose drawn share is
// below one half is transparent.
#pragma once

#include <cstdint>
#include <vector>

namespace moyuan::detail {

// The source pixels that make up each new pixel along one side, and their
// weights (summing to 1).
struct ResampleTap {
  std::uint32_t source = 0;
  float weight = 0;
};
std::vector<std::vector<ResampleTap>> ResampleTaps(std::uint32_t from, std::uint32_t to);

class ScreenResampler {
 public:
  // Sizes of 1 or more.
  ScreenResampler(std::uint32_t from_width, std::uint32_t from_height, std::uint32_t to_width,
                  std::uint32_t to_height);

  // `source`: from_width x from_height pixels, top row first; `out` gets
  // to_width x to_height. Throws std::bad_alloc.
  void Resample(const std::uint32_t* source, std::vector<std::uint32_t>& out);

 private:
  std::uint32_t from_width_, from_height_, to_width_, to_height_;
  std::vector<std::vector<ResampleTap>> across_, down_;
  std::vector<float> rows_;  // from_height x to_width x (red, green, blue, drawn), colours times drawn
};

}  // namespace moyuan::detail
