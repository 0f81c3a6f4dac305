// Every command that needs a frame's image descriptor gets there the same way:
// from the frame's entry, each block between the graphic control extension
// and the image is stepped over by its own sub-block lengths, exactly as the
// block walk stepped over it when the file was loaded. So queries, edits,
// palette access and extraction always agree on the descriptor, and an
// extension whose data happens to contain 0x2C or 0x21 bytes (a comment of
// several sub-blocks, an XMP packet, a plain-text extension) is never taken
// for a block of its own. A plain-text extension is stepped over by its
// 12-byte header sub-block and its data sub-blocks like any other extension,
// so the walk always moves forward. Meeting the trailer, a byte that starts
// no block, or the end of the file first means the frame is damaged. No edit
// changes a length byte, so the path found at load time stays valid.
#include "gif/format/descriptor_walk.h"

#include "gif/format/sub_blocks.h"

namespace moyuan::detail {

DescriptorWalk WalkToDescriptor(ByteView bytes, std::size_t entry,
                                const std::function<void(std::size_t)>& on_control) {
  DescriptorWalk walk;
  const std::size_t end = bytes.size();
  std::size_t p = entry;
  while (p < end) {
    const std::uint8_t byte = bytes[p];
    if (byte == 0x2C) {
      if (p + 9 < end) walk.descriptor = p;
      return walk;
    }
    if (byte == 0x00) {  // stray zero between blocks
      ++p;
      continue;
    }
    if (byte != 0x21 || p + 2 >= end) return walk;  // trailer or no block: damaged
    const std::uint8_t label = bytes[p + 1];
    const std::uint8_t first_length = bytes[p + 2];
    if (label == 0xF9 && first_length == 4 && p + 6 < end) {
      walk.control = p;
      if (on_control) on_control(p);
    } else if (label == 0xFE) {
      // The text is the first data sub-block; a comment of several sub-blocks
      // is not read past it, so no length byte ends up in the text.
      std::size_t length = 0;
      while (length < first_length && p + 3 + length < end && bytes[p + 3 + length] != 0) ++length;
      walk.comment = p + 3;
      walk.comment_length = length;
    }
    p += 2;
    if (!SkipSubBlocks(bytes, p)) return walk;  // the end of the file first: damaged
  }
  return walk;
}

std::optional<std::size_t> ScanToDescriptor(ByteView bytes, std::size_t entry) {
  return WalkToDescriptor(bytes, entry).descriptor;
}

}  // namespace moyuan::detail
