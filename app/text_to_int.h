// Reading a number out of an edit box's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace moyuan::app {

// The text is UTF-8. Full-width forms (the ones of the GBK full-width row)
// count as their ASCII counterparts and the ideographic space as a space;
// then leading white space is skipped, an optional sign taken and decimal
// digits read up to the first non-digit. No digits gives 0. A value beyond
// 32 bits wraps like a 32-bit integer.
std::int32_t TextToInt(std::string_view text);

// What an empty delay box stands for, as its label says: hundredths of a
// second a frame.
inline constexpr std::uint16_t kDefaultDelay = 60;

// The delay box's text as hundredths of a second. Empty, or only white
// space, is kDefaultDelay; else an optional '+' and decimal digits, with
// white space around them, whose value is 0 to 65535 (full-width forms count
// as in TextToInt). None for anything else: a sign '-', other characters,
// a value beyond 65535.
std::optional<std::uint16_t> DelayFromText(std::string_view text);

// The low 16 bits of a value, as stored in a 16-bit field.
constexpr std::int16_t Low16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace moyuan::app
