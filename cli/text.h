// Showing library texts (comments, messages) whose bytes need not be valid
// UTF-8, without losing any byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace moyuan::cli {

// Length of the well-formed UTF-8 sequence that starts at `pos` (1 to 4), or
// 0 when the byte there does not start one (stray continuation byte,
// overlong form, encoded surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t pos);

// A JSON string literal holding `bytes`. Valid UTF-8 passes through; '"',
// '\' and control characters are escaped; every byte 0xNN that is not part
// of valid UTF-8 becomes the escape \udcNN (a lone low surrogate, U+DC80 to
// U+DCFF). No valid UTF-8 text can contain a surrogate, so the mapping is
// reversible: Python's s.encode("utf-8", "surrogateescape") gives back the
// exact bytes.
std::string JsonString(std::string_view bytes);

// A double-quoted text for people: valid UTF-8 as it is, '"' and '\' and
// control characters escaped C-style, other bytes as \xNN.
std::string QuoteText(std::string_view bytes);

}  // namespace moyuan::cli
