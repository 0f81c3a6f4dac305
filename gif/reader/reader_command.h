// The common start of the GifReader commands that work on a loaded file.
#pragma once

#include <cstdint>

#include "gif/reader/reader_object.h"

namespace moyuan::detail {

// Nothing loaded: "还未载入GIF动画".
inline bool RequireLoaded(GifReaderObject& reader) {
  if (reader.loaded) return true;
  SetError(reader.LastError, kNotLoaded);
  return false;
}

// Frame numbers from `lowest` to the frame count: "帧序号超出范围" otherwise.
inline bool RequireFrame(GifReaderObject& reader, std::int32_t frame_index, std::int32_t lowest) {
  if (frame_index >= lowest && frame_index <= reader.FrameCount()) return true;
  SetError(reader.LastError, kFrameOutOfRange);
  return false;
}

}  // namespace moyuan::detail
