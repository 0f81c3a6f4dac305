// The 32 x 32 mouse-pointer picture drawn into every frame: a Windows cursor
// file (4 bits a pixel, 16-colour palette, transparency mask), an arrow whose
// tip is at column 2, row 4. Embedded at build time from resources/pointer.cur.
#pragma once

#include "moyuan/gif_maker.h"

namespace moyuan::app {

// The bytes of the cursor file; empty when the program was built without it.
ByteView PointerPictureBytes();

}  // namespace moyuan::app
