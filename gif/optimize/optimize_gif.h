// A whole GIF file through the optimising writer: every frame composed by
// GifComposer (on a thread of its own, a frame or two ahead) and handed to
// GifOptimizer in order, with the loop count and the comments of the file.
#pragma once

#include <string>

#include "gif/format/byte_output.h"
#include "moyuan/gif_reader.h"

namespace moyuan {

// Writes the optimised form of the animation loaded in `reader` to `out`.
// False with `error` set when a frame cannot be composed or its image data
// ends early (nothing of a damaged file is passed off as the animation),
// when the file holds no frame, or when `out` refuses bytes.
bool OptimizeGif(GifReader& reader, detail::ByteOutput& out, std::string& error);

}  // namespace moyuan
