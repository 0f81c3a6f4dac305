// Command-line argument handling shared by the moyuan-gif commands: a cursor
// over the arguments, option matching (--name VALUE and --name=VALUE) and
// strict number parsing. Mistakes in the command line throw UsageError,
// which main() reports with exit status 2.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace moyuan::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArgCursor {
 public:
  explicit ArgCursor(std::vector<std::string> args) : args_(std::move(args)) {}

  bool AtEnd() const { return pos_ >= args_.size(); }
  // The next argument; the cursor moves past it.
  const std::string& Take();

  // True when `arg` is the option `name` ("--delay" or "--delay=10"). For an
  // option with a value, Value() then yields the inline text or the next
  // argument.
  bool Is(const std::string& arg, const char* name);
  // True when `arg` is the flag `name`; a flag given a value is a usage error.
  bool IsFlag(const std::string& arg, const char* name);
  std::string Value();

 private:
  std::vector<std::string> args_;
  std::size_t pos_ = 0;
  std::string matched_;
  std::optional<std::string> inline_value_;
};

// Parses a whole decimal number within [min, max]; `what` names the value in
// the message of the UsageError thrown otherwise.
std::int64_t ParseNumber(const std::string& text, std::int64_t min, std::int64_t max,
                         const std::string& what);

// Parses a decimal number with at most `decimals` digits after the point
// ("1.5", "2", ".25") as that many decimals' units: ParseDecimal("1.5", 3,
// ...) is 1500. Within [min, max] in those units, else a UsageError naming
// `what` (the range shown as decimals).
std::int64_t ParseDecimal(const std::string& text, int decimals, std::int64_t min, std::int64_t max,
                          const std::string& what);

// A 16-bit field of the GIF format: 0 to 65535, anything else a usage error.
std::uint16_t ParseUint16Field(const std::string& text, const std::string& what);

// A GIF comment holds at most 255 bytes; longer texts are refused rather
// than cut (a cut could also split a multi-byte character).
std::string CheckComment(const std::string& text, const std::string& what);

}  // namespace moyuan::cli
