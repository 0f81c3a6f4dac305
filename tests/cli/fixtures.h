// The GIF files that the info, extract and edit tests work on, with the
// offsets of the fields that edits may touch.
#pragma once

#include <cstddef>
#include <string>

#include "moyuan/gif_maker.h"

namespace moyuan::clitest {

// GIF89a, 4 x 3, 4-colour global table, loop count 5, two frames:
//  1: delay 10, disposal 1, opaque, comment "first", 4 x 3 at (0, 0), no local table;
//  2: delay 20, disposal 2, transparent index 3, 2 x 2 at (1, 1), 2-colour local table;
// then the animation comment `comment` and the trailer.
struct Animation {
  Bytes bytes;
  std::size_t global_table, loop_count, control1, control2, image1, image2, local_table2;
};
Animation MakeAnimation(const std::string& comment = "anim");

// GIF87a, 3 x 2, 2-colour global table, no looping extension, two images
// without graphic control extensions (3 x 2 at (0, 0), 1 x 1 at (2, 1)).
struct Plain {
  Bytes bytes;
  std::size_t image1, image2;
};
Plain MakePlain();

// GIF89a, no global table; one frame with a 4-colour local table.
Bytes MakeWithoutGlobalTable();

// A good frame followed by an extension with the unknown label 0x02: the
// block walk calls the file damaged. Logical screen 7 x 5.
Bytes MakeDamaged();

// Two frames, the second a graphic control extension with no image after it
// (delay 33): frame 2 is damaged, frame 1 is fine.
Bytes MakeDamagedFrame();

// GIF89a, logical screen 3 x 2, one frame of width 0 (no pixels).
Bytes MakeEmptyFrame();

// GIF89a, 64 x 64, 16-colour global table, two frames of noise (a few KB
// of image data each; delay 10), with the last 300 bytes cut off: frame 1
// is whole, frame 2's image data ends early.
struct CutOff {
  Bytes bytes;
  Bytes whole;  // the file before the cut
};
CutOff MakeCutOff();

// One image after two graphic control extensions (delays 5 and 10): the
// block walk gives it two frames, and frame 1's walk meets both extensions.
struct DoubleControl {
  Bytes bytes;
  std::size_t control1, control2, image;
};
DoubleControl MakeDoubleControl();

}  // namespace moyuan::clitest
