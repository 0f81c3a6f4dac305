// The records that failing queries return: every field zero, false or empty
// (not the record defaults, which have LOOP true and DelayTime 60).
#pragma once

#include "moyuan/gif_maker.h"

namespace moyuan::detail {

inline AnimationInfo ZeroAnimationInfo() {
  AnimationInfo info;
  info.LOOP = false;
  return info;
}

inline FrameInfo ZeroFrameInfo() {
  FrameInfo info;
  info.DelayTime = 0;
  return info;
}

}  // namespace moyuan::detail
