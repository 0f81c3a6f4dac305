// Where one colour of the global or a frame's local colour table lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "gif/reader/reader_object.h"

namespace moyuan::detail {

// Offset of entry `color_index` (red, green, blue) of the global table
// (frame_index 0) or of frame `frame_index`'s local table; the frame number must
// already be in range. Sets LastError and answers nothing when there is no
// such table or entry. An entry that a cut-off file does not hold in full is
// out of range like one past the table's size.
std::optional<std::size_t> FindPaletteEntry(GifReaderObject& reader, std::int32_t frame_index,
                                            std::uint8_t color_index);

}  // namespace moyuan::detail
