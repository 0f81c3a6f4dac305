// A whole GIF file through the optimising writer: every frame composed by
// GifComposer (on a thread of its own, a frame or two ahead) and handed to
// GifOptimizer in order, with the loop count and the comments of the file.
// The public form, to a file, is moyuan::OptimizeGif (moyuan/gif_optimize.h).
#pragma once

#include <string>

#include "gif/format/byte_output.h"
#include "moyuan/gif_optimize.h"
#include "moyuan/gif_reader.h"

namespace moyuan::detail {

// Writes the optimised form of the animation loaded in `reader` to `out`.
// False with `error` set when a frame cannot be composed or its image data
// ends early or holds an invalid LZW code (nothing of a damaged file is
// passed off as the animation; the code is then kFrameDamaged),
// when the file holds no frame, or when `out` refuses bytes; a failure
// that concerns one frame names it ("frame 3: ..."). `code`, when given,
// gets the kind of the failure. `progress` is called after each frame.
bool WriteOptimized(GifReader& reader, ByteOutput& out, std::string& error, Error* code = nullptr,
                    const SaveProgress& progress = {});

}  // namespace moyuan::detail
