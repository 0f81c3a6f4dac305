// Frames as a viewer shows them, from decoders nobody here wrote: giflib's
// images put together by a small compositor of the GIF89a rules, and
// Pillow's own composition. Both reduce an animation to its timeline: the
// pictures in order with how long each stays, consecutive equal pictures
// merged (their delays added), which is what optimising must keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/giflib_decode.h"

namespace readertest {

struct Timeline {
  std::uint32_t width = 0, height = 0;
  // Pixels as moyuan::GifComposer gives them: red | green << 8 | blue << 16
  // | 0xFF << 24, or 0 where the screen is transparent.
  std::vector<std::vector<std::uint32_t>> pictures;
  std::vector<std::uint32_t> delays;  // hundredths of a second, summed

  void Add(std::vector<std::uint32_t> picture, std::uint32_t delay);
};

// giflib's frames composed: the screen starts transparent; disposal 2
// clears the frame's area to transparent, 3 restores what it covered, other
// values leave it; frames are cut at the screen's edges.
Timeline ComposeGiflib(const moyuan::testing::PeerGif& gif);

// Our own composition (moyuan::GifComposer) of `gif`; `comments`, when
// given, gets every comment of the file in order. Expects no failure.
Timeline ComposeOurs(const moyuan::Bytes& gif, std::vector<std::string>* comments = nullptr);

// `t` without the pictures shown for no time at all (the images a change
// of more than 256 colours is split into), but the last.
Timeline WithoutInstants(const Timeline& t);

// Expects the same screen size, pictures and delays; `what` names the pair
// in messages.
void ExpectSameTimeline(const Timeline& expected, const Timeline& actual, const std::string& what);

// Pillow's timeline of `path`, each picture as the MD5 of its RGBA bytes
// (transparent pixels as 0, 0, 0, 0) with its summed duration in
// milliseconds: "duration md5" per line. Empty when Pillow fails.
std::string PillowTimeline(const std::string& path);

}  // namespace readertest
