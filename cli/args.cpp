/*
 * Reads command-line options and checks their values. ArgCursor walks the argument list and
 * matches an option written either as a bare name followed by a separate value or as
 * "--name=value". Is records the matched name and any inline value, and IsFlag or Value then uses
 * them, so Value belongs right after a successful Is on the same argument. The parse functions
 * turn text into range-checked integers, fixed-point decimals or GIF comment text. Any bad input
 * throws UsageError with a message naming the option and the allowed range.
 */
#include "cli/args.h"

#include <algorithm>
#include <cstring>

namespace moyuan::cli {

// at throws once pos_ is past the end.
const std::string& ArgCursor::Take() { return args_.at(pos_++); }

// Matches a prefix, then requires the end of the argument or an '='. For example, "--delay=25"
// against "--delay" stores "25", "--delays" fails, and "-o=x" fails because n is 2.
bool ArgCursor::Is(const std::string& arg, const char* name) {
  const std::size_t n = std::strlen(name);
  if (arg.compare(0, n, name) != 0) return false;
  if (arg.size() == n) {
    inline_value_.reset();
  } else if (arg[n] == '=' && n > 2) {  // "--name=value"; never for "-o"
    inline_value_ = arg.substr(n + 1);
  } else {
    return false;
  }
  matched_ = name;
  return true;
}

bool ArgCursor::IsFlag(const std::string& arg, const char* name) {
  if (!Is(arg, name)) return false;
  // A flag written as "--flag=value" is a usage error, not a non-match.
  if (inline_value_) throw UsageError("option " + matched_ + " takes no value");
  return true;
}

// An inline value is used only once and then cleared, so a later Value reads the next argument.
std::string ArgCursor::Value() {
  if (inline_value_) {
    std::string v = std::move(*inline_value_);
    inline_value_.reset();
    return v;
  }
  if (AtEnd()) throw UsageError("option " + matched_ + " needs a value");
  return Take();
}

// Only a leading '-' is accepted as a sign; "", "-", "+5" and " 5" are not numbers.
std::int64_t ParseNumber(const std::string& text, std::int64_t min, std::int64_t max,
                         const std::string& what) {
  const std::string range = " (" + std::to_string(min) + " to " + std::to_string(max) + ")";
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    i = 1;
  }
  if (i >= text.size()) throw UsageError(what + ": '" + text + "' is not a number" + range);
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') throw UsageError(what + ": '" + text + "' is not a number" + range);
    // The check before the multiply keeps value far below the int64 limit however many digits
    // follow.
    if (value > (INT64_C(1) << 40)) {  // far beyond every range used here
      throw UsageError(what + ": " + text + " is out of range" + range);
    }
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < min || value > max) throw UsageError(what + ": " + text + " is out of range" + range);
  return value;
}

namespace {

// Formats fixed-point units for messages, e.g. 1250 with 2 decimals: "12" and "150".substr(1) =
// "50", trimmed to "5", giving "12.5".
std::string DecimalText(std::int64_t units, int decimals) {
  std::int64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  std::string text = std::to_string(units / unit);
  std::string fraction = std::to_string(units % unit + unit).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? text : text + "." + fraction;
}

}  // namespace

// Returns text scaled by 10^decimals, with no sign accepted, e.g. "1.5" with 2 decimals reads 15
// with one digit after the point, then scales once to 150; "2" scales twice to 200; "." has no
// digits and fails.
std::int64_t ParseDecimal(const std::string& text, int decimals, std::int64_t min, std::int64_t max,
                          const std::string& what) {
  const std::string range = " (" + DecimalText(min, decimals) + " to " + DecimalText(max, decimals) + ")";
  std::int64_t value = 0;
  int after = -1;  // digits after the point; -1 before it
  bool digits = false;
  for (char c : text) {
    // A second '.' falls through and is rejected as a non-digit.
    if (c == '.' && after < 0) {
      after = 0;
      continue;
    }
    if (c < '0' || c > '9') throw UsageError(what + ": '" + text + "' is not a number" + range);
    if (after >= decimals) throw UsageError(what + ": " + text + " has more than " + std::to_string(decimals) +
                                            " decimals");
    if (value > (INT64_C(1) << 40)) throw UsageError(what + ": " + text + " is out of range" + range);
    value = value * 10 + (c - '0');
    digits = true;
    if (after >= 0) ++after;
  }
  if (!digits) throw UsageError(what + ": '" + text + "' is not a number" + range);
  for (int i = std::max(after, 0); i < decimals; ++i) value *= 10;
  if (value < min || value > max) throw UsageError(what + ": " + text + " is out of range" + range);
  return value;
}

std::uint16_t ParseUint16Field(const std::string& text, const std::string& what) {
  // The 0 to 65535 range makes the cast lossless.
  return static_cast<std::uint16_t>(ParseNumber(text, 0, 65535, what));
}

std::string CheckComment(const std::string& text, const std::string& what) {
  // size() counts bytes, so multi-byte UTF-8 text reaches the limit in fewer characters.
  if (text.size() > 255) {
    throw UsageError(what + " is " + std::to_string(text.size()) +
                     " bytes long; a GIF comment holds at most 255 bytes");
  }
  return text;
}

}  // namespace moyuan::cli
