// OptimizeGif: rewrites a loaded GIF losslessly as a smaller file. Every
// frame is composed as a viewer shows it and only what changes is kept:
// each frame holds the rectangle that changed since the screen before it,
// its unchanged pixels transparent where that compresses better; a frame
// identical to the one before is merged into it with the delays added; one
// global colour table serves every frame whose colours it holds. No colour
// is reduced, so a viewer shows the same picture at every moment as with
// the original; the loop count and the comments are kept (an empty comment
// extension, which holds nothing, is left out). This is what
// `moyuan-gif optimize` writes, and what GifMaker writes with
// MakerOptions::optimize.
#pragma once

#include <cstdint>
#include <string>

#include <moyuan/export.h>
#include <moyuan/gif_error.h>
#include <moyuan/gif_maker.h>
#include <moyuan/gif_reader.h>

namespace moyuan {

// Grows like MakerOptions: new fields at the end, with the next version.
struct OptimizeOptions {
  static constexpr std::uint32_t kVersion = 1;
  std::uint32_t version = kVersion;  // leave as it is

  // Version 1.
  SaveProgress progress;  // after each frame: frames done and the total
};

// Writes the optimised form of the animation loaded in `reader` to `path`,
// through a temporary file beside it that replaces it only once complete.
// Error::kOk on success; otherwise the kind of failure, with its text in
// `*error` when given: the frame it concerns ("frame 3: ..."), or the
// system's reason a file could not be written. A frame whose image data
// ends early or holds an invalid LZW code (GifReader::CheckFrame) stops it
// with kFrameDamaged, the text naming which: nothing of a damaged file is
// passed off as the animation. A logical screen of no pixels is refused
// with kZeroScreen. The reader must stay loaded and unedited meanwhile.
MOYUAN_API Error OptimizeGif(GifReader& reader, const std::string& path, const OptimizeOptions& options = {},
                             std::string* error = nullptr);

}  // namespace moyuan
