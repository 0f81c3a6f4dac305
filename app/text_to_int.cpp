#include "app/text_to_int.h"

#include <cstddef>
#include <string>

namespace moyuan::app {
namespace {

// The ASCII character a full-width character stands for, or 0. The mapping
// is that of the GBK full-width row 0xA3A1..0xA3FE (second byte - 0x80):
// U+FF01..U+FF5D except U+FF04, plus U+FFE5 for '$' and U+FFE3 for '~'.
// U+3000, the ideographic space, stands for a space.
char AsciiOf(char32_t c) {
  if (c == 0x3000) return ' ';
  if (c == 0xFFE5) return '$';
  if (c == 0xFFE3) return '~';
  if (c >= 0xFF01 && c <= 0xFF5D && c != 0xFF04) return static_cast<char>(c - 0xFF01 + 0x21);
  return 0;
}

// Replaces every full-width character by its ASCII counterpart; every other
// byte, including malformed UTF-8, passes through unchanged.
std::string HalfWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if ((b0 == 0xE3 || b0 == 0xEF) && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
        const char32_t c = (char32_t{b0} & 0x0F) << 12 | (char32_t{b1} & 0x3F) << 6 | (b2 & 0x3F);
        if (const char ascii = AsciiOf(c)) {
          out.push_back(ascii);
          i += 3;
          continue;
        }
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int32_t TextToInt(std::string_view text) {
  const std::string s = HalfWidth(text);
  std::size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;  // unsigned: wraps instead of overflowing
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(s[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::optional<std::uint16_t> DelayFromText(std::string_view text) {
  const std::string s = HalfWidth(text);
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && IsSpace(s[begin])) ++begin;
  while (end > begin && IsSpace(s[end - 1])) --end;
  if (begin == end) return kDefaultDelay;
  if (s[begin] == '+') ++begin;
  if (begin == end) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    value = value * 10u + static_cast<std::uint32_t>(s[i] - '0');
    if (value > 0xFFFFu) return std::nullopt;  // before it could wrap
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace moyuan::app
