/*
 * Escapes byte strings for display without losing any byte. Utf8SequenceLength accepts only
 * well-formed UTF-8 sequences. Quote walks the bytes with it: it copies whole valid multibyte
 * sequences, escapes quotes, backslashes and control characters, and writes each remaining byte
 * through a hex format. JsonString and QuoteText differ only in the QuoteStyle they pass.
 */
#include "cli/text.h"

#include <cstdint>
#include <cstdio>

namespace moyuan::cli {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::string Hex(const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t pos) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char c = at(pos);
  if (c < 0x80) return 1;
  std::size_t len;
  std::uint32_t cp;
  // Lead bytes start at C2 because C0 and C1 could only begin overlong two-byte forms.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;  // continuation byte, C0/C1 (always overlong) or F5..FF
  }
  // A sequence cut off by the end of the text gives 0, so its lead byte is escaped alone.
  if (pos + len > bytes.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if (!IsContinuation(at(pos + i))) return 0;
    cp = (cp << 6) | (at(pos + i) & 0x3F);
  }
  // For example, E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to D800,
  // a surrogate. Both are rejected.
  if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return len;
}

namespace {

// The two quoting styles differ only in how they spell what must be escaped.
struct QuoteStyle {
  const char* stray_byte;     // printf format for a byte outside valid UTF-8
  const char* control;        // printf format for other control characters
  bool short_backspace_feed;  // \b and \f have short forms
};

std::string Quote(std::string_view bytes, const QuoteStyle& style) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const std::size_t len = Utf8SequenceLength(bytes, i);
    // Only the one bad byte is escaped, and the scan resumes at the next byte, so a valid sequence
    // right after it still passes through unchanged.
    if (len == 0) {
      out += Hex(style.stray_byte, c);
      ++i;
      continue;
    }
    if (len > 1) {
      out.append(bytes.substr(i, len));
      i += len;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (style.short_backspace_feed && c == '\b') {
          out += "\\b";
        } else if (style.short_backspace_feed && c == '\f') {
          out += "\\f";
        } else if (c < 0x20 || c == 0x7F) {
          out += Hex(style.control, c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

}  // namespace

std::string JsonString(std::string_view bytes) { return Quote(bytes, {"\\udc%02x", "\\u%04x", true}); }

// Here \b and \f have no short forms, so backspace shows as \x08.
std::string QuoteText(std::string_view bytes) { return Quote(bytes, {"\\x%02x", "\\x%02x", false}); }

}  // namespace moyuan::cli
