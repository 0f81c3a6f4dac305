// The small fixed-width bitmap font the key caption is written in.
#pragma once

#include <cstdint>

namespace moyuan::app {

constexpr std::int32_t kGlyphWidth = 6;
constexpr std::int32_t kGlyphHeight = 11;

// The kGlyphHeight rows of `c`'s glyph, top first, bit 5 the leftmost
// pixel; a character outside printable ASCII is drawn as '?'.
const std::uint8_t* GlyphRows(char c);

}  // namespace moyuan::app
