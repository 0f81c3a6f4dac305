// The state the recorder keeps for the life of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "moyuan/gif_maker.h"

namespace moyuan::app {

struct RecorderState {
  std::int32_t hot_key_start = 0;   // identifier of F1, 0 when it could not be registered
  std::int32_t hot_key_stop = 0;    // F2
  std::int32_t hot_key_freeze = 0;  // F3
  std::int32_t hot_key_pause = 0;   // F9: pause and resume
  // Picture bytes of the most recent frame (a complete 24-bit BMP file);
  // absent until the first start. Replaced whole, never edited in place.
  std::optional<Bytes> frame_bytes;
  GifMaker maker;                   // empty until the first start
  FrameInfo frame_settings;          // only DelayTime, FineColors (and, scripted, Dither) are written
  AnimationInfo animation_settings;  // only Width and Depth are ever written
  // Ticks of this recording whose picture was not taken because the frame
  // thread was behind (the frame before stayed on the screen longer).
  std::size_t ticks_skipped = 0;
};

}  // namespace moyuan::app
