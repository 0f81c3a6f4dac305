// The state the recorder keeps for the life of the process.
#pragma once

#include <cstdint>
#include <optional>

#include "moyuan/gif_maker.h"

namespace moyuan::app {

struct RecorderState {
  std::int32_t HotKeyStart = 0;   // identifier of F1, 0 when it could not be registered
  std::int32_t HotKeyStop = 0;    // F2
  std::int32_t HotKeyFreeze = 0;  // F3
  // Picture bytes of the most recent frame (a complete 24-bit BMP file);
  // absent until the first start. Replaced whole, never edited in place.
  std::optional<Bytes> FrameBytes;
  GifMaker Maker;                   // empty until the first start
  FrameInfo FrameSettings;          // only DelayTime, FineColors (and, scripted, Dither) are written
  AnimationInfo AnimationSettings;  // only Width and Depth are ever written
};

}  // namespace moyuan::app
