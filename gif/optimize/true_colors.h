// Screens of true-colour pixels (kOpaque | blue << 16 | green << 8 | red)
// that the maker's optimised saving makes from each frame and writes over
// at once: large buffers (gif/util/large_buffer.h) whose new pixels are left
// unset, mapped for huge pages from 2 MB on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gif/util/large_buffer.h"

namespace moyuan::detail {

using TrueColorScreen = LargeBuffer<std::uint32_t>;

// A frame's screen lives only until the frame is composed, and a new one
// costs a page fault for every 4 KB of it on first touch, several times
// the work of filling it. So the screens of composed frames are kept (a
// few, of the latest size, for any thread) and the next frames are made
// in them.
//
// Makes `out` a screen of `pixels` pixels (contents unset), in a kept one
// when `out` is smaller. Throws std::bad_alloc.
void TakeScreen(TrueColorScreen& out, std::size_t pixels);
// Keeps `screen` (left empty) for TakeScreen, or frees it.
void KeepScreen(TrueColorScreen& screen) noexcept;
// Frees the kept screens: when an animation's frames are done.
void ReleaseKeptScreens() noexcept;

}  // namespace moyuan::detail
