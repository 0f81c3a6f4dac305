#include "gif/optimize/composed_frames.h"

#include <algorithm>

#include "gif/format/color_table.h"
#include "gif/format/descriptor_walk.h"

namespace moyuan::detail {

// The colours of every colour table in the file, when there are 256 or
// fewer of them (a frame shows no other but the black of an index beyond
// its table, which a table of the frame's own then holds); empty otherwise
// or when some frame has no table at all.
std::vector<std::uint32_t> TableColors(const GifReaderObject& reader) {
  const ByteView bytes = reader.View();
  std::vector<std::uint32_t> colors;
  auto add = [&](std::size_t at, std::uint8_t packed) {
    const std::size_t entries = ColorTableEntries(packed);
    for (std::size_t i = 0; i < entries && at + 3 * i + 2 < bytes.size(); ++i) {
      const std::uint8_t* p = bytes.data() + at + 3 * i;
      colors.push_back(kOpaque | p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
    }
    std::sort(colors.begin(), colors.end());
    colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
  };
  const bool global = (bytes[10] & 0x80) != 0;
  if (global) add(13, bytes[10]);
  for (std::uint32_t entry : reader.frame_table) {
    const auto descriptor = ScanToDescriptor(bytes, entry);
    if (!descriptor) continue;
    const std::uint8_t packed = bytes[*descriptor + 9];
    if (packed & 0x80) {
      add(*descriptor + 10, packed);
    } else if (!global) {
      return {};
    }
    if (colors.size() > 256) return {};
  }
  return colors;
}

}  // namespace moyuan::detail
