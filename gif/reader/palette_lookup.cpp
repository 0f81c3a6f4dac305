/*
 * Finds the byte offset of one RGB entry, either in the global colour table (frame 0, which starts
 * at byte 13) or in a frame's local table (which starts right after its image descriptor, found by
 * scanning from the frame's index entry). Each failure sets the reader's error text and answers no
 * offset.
 */
#include "gif/reader/palette_lookup.h"

#include "gif/format/descriptor_walk.h"
#include "gif/format/color_table.h"

namespace moyuan::detail {

std::optional<std::size_t> FindPaletteEntry(GifReaderObject& reader, std::int32_t frame_index,
                                            std::uint8_t color_index) {
  const ByteView bytes = reader.View();
  std::size_t table_at = 0;
  std::uint8_t packed = 0;
  if (frame_index == 0) {
    packed = bytes[10];
    if (!(packed & 0x80)) {
      SetError(reader.last_error, kNoGlobalPalette);
      return std::nullopt;
    }
    table_at = 13;
  } else {
    const auto descriptor =
        ScanToDescriptor(bytes, reader.frame_table[static_cast<std::size_t>(frame_index - 1)]);
    if (!descriptor) {
      SetError(reader.last_error, kFrameDamaged);
      return std::nullopt;
    }
    packed = bytes[*descriptor + 9];
    if (!(packed & 0x80)) {
      SetError(reader.last_error, kNoLocalPalette);
      return std::nullopt;
    }
    table_at = *descriptor + 10;
  }
  const std::size_t at = table_at + 3 * std::size_t{color_index};
  // Example: a size field of 2 gives 8 entries, so index 5 sits at table_at + 15 and index 8 is
  // refused; the size test also catches a table cut short by the file's end.
  if (color_index >= ColorTableEntries(packed) || at + 3 > bytes.size()) {
    SetError(reader.last_error, kColorOutOfRange);
    return std::nullopt;
  }
  return at;
}

}  // namespace moyuan::detail
