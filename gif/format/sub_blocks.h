// Stepping over a chain of GIF data sub-blocks: length byte, that many data
// bytes, again, until a zero length byte (the block terminator). Every walk
// of the reader steps over sub-blocks with this one function; what the end of
// the file means before a terminator is each caller's rule (the block walk
// finishes the file there, the descriptor walk calls the frame damaged).
#pragma once

#include <cstddef>
#include <cstdint>

#include "moyuan/gif_maker.h"

namespace moyuan::detail {

// Steps over the sub-blocks starting at `pos` and past their terminator.
// `visit(at, length, index)` sees each data sub-block: the offset of its
// length byte, the length and its place in the chain (0 first). True with
// `pos` just past the terminator; false when the file ends first, with `pos`
// at the end of the file.
template <typename Visit>
bool SkipSubBlocks(ByteView bytes, std::size_t& pos, Visit&& visit) {
  const std::size_t end = bytes.size();
  for (int index = 0;; ++index) {
    if (pos >= end) {
      pos = end;
      return false;
    }
    const std::uint8_t length = bytes[pos];
    if (length == 0) {
      ++pos;
      return true;
    }
    visit(pos, length, index);
    pos += 1 + std::size_t{length};
  }
}

inline bool SkipSubBlocks(ByteView bytes, std::size_t& pos) {
  return SkipSubBlocks(bytes, pos, [](std::size_t, std::uint8_t, int) {});
}

}  // namespace moyuan::detail
