// The state of a GifReader: one private copy of the loaded file and the index
// that the single block walk builds over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gif/util/error_text.h"
#include "moyuan/gif_maker.h"

namespace moyuan::detail {

// The smallest file that LoadGif accepts.
inline constexpr std::size_t kMinGifSize = 34;

class GifReaderObject {
 public:
  // The loaded file, edited in place; `loaded` tells whether it is present.
  // Offsets below are 32-bit, so a file must stay below 4 GiB.
  Bytes gif_bytes;
  bool loaded = false;
  // Offset of the 11-byte identifier of the looping extension.
  std::optional<std::uint32_t> loop_position;
  // Offset of the first text byte of the animation comment.
  std::optional<std::uint32_t> comment_position;
  // One offset per frame: its graphic control extension's 0x21 byte, or its
  // image descriptor's 0x2C byte when it has none.
  std::vector<std::uint32_t> frame_table;
  // What CheckFrame found for each frame, by frame number - 1: kOk,
  // kFrameIncomplete, kFrameBadCode or kFrameDamaged; kUnknown while the
  // frame has not been checked (or is not listed yet). Edits change
  // nothing it depends on.
  std::vector<Error> frame_checks;
  std::string last_error;

  std::int32_t FrameCount() const { return static_cast<std::int32_t>(frame_table.size()); }
  ByteView View() const { return ByteView(gif_bytes.data(), gif_bytes.size()); }

  void Unload() {
    moyuan::Bytes().swap(gif_bytes);
    loaded = false;
    loop_position.reset();
    comment_position.reset();
    std::vector<std::uint32_t>().swap(frame_table);
    std::vector<Error>().swap(frame_checks);
  }
};

}  // namespace moyuan::detail
