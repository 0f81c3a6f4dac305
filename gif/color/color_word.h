// Colours as 24-bit words, 0xRRGGBB, as the fine colour reduction keeps them.
#pragma once

#include <cstdint>

#include "gif/color/color_reduction.h"

namespace moyuan::detail {

constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;  // no 24-bit colour has this value

inline std::uint32_t PixelColor(const std::uint8_t* s) {
  return (std::uint32_t{s[2]} << 16) | (std::uint32_t{s[1]} << 8) | s[0];
}
inline int Red(std::uint32_t c) { return static_cast<int>(c >> 16); }
inline int Green(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int Blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
inline std::uint32_t ColorOf(const Rgb& rgb) {
  return (std::uint32_t{rgb.red} << 16) | (std::uint32_t{rgb.green} << 8) | rgb.blue;
}

}  // namespace moyuan::detail
