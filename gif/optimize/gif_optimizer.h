// The optimising GIF writer: takes the frames of an animation as a viewer
// shows them (composed true-colour screens, see moyuan/gif_composer.h
// for the pixel form) one after the other and writes a GIF89a stream that
// shows exactly the same screen at every moment, but stores less:
// - each frame holds only the rectangle that changed since the screen shown
//   before it; pixels inside that rectangle that did not change are written
//   transparent when that compresses better;
// - a frame identical to the one before it is merged into it and the delays
//   add up (a sum above 65535 goes on in a frame that changes nothing);
// - a pixel that turns transparent is cleared by "restore to background"
//   (disposal 2) on the frame before it, whose rectangle then covers it;
// - every stored rectangle keeps exactly the colours shown there; no colour
//   is ever reduced. A change needing more than 256 colours (255 and the
//   transparent index) is drawn as several images, all but the last with
//   delay 0, each holding a share of the colours;
// - one global colour table serves every frame whose colours it holds:
//   the colours the caller says the animation uses (when they fit), else
//   the first frame's. Entries are handed out as frames first use colours
//   (those the second frame changes first), and the table is cut to the
//   entries used; other frames get local tables of their own colours;
// - comments are kept as they are, in their places; an empty one (a comment
//   extension without text) is left out;
// - an image's LZW code size follows the largest index it uses; a local
//   table of its own colours is taken instead when its narrower codes save
//   more than the table costs.
// Image data goes through the library's LZW encoder; an image whose size
// decides nothing is compressed on a thread of the optimiser's own while
// the next frame is planned, and of a frame's two fills one is compressed
// there while the other is compressed here (the bytes are the same either
// way). Memory:
// two screens, the scratch of one frame and of the image being compressed,
// and the compressed frames, which are written after the header at Finish
// (so a failure writes nothing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/format/byte_output.h"
#include "gif/format/screen_box.h"
#include "moyuan/gif_maker.h"

namespace moyuan::detail {

struct OptimizeSettings {
  std::uint16_t width = 0;   // logical screen, 1 to 65535
  std::uint16_t height = 0;  // 1 to 65535
  bool loop = true;          // writes the looping extension
  std::uint16_t loop_count = 0;
  // When known: every opaque pixel value (kOpaque | blue << 16 | green << 8
  // | red) that any frame can show, e.g. the union of the frames' palettes.
  // With 256 colours or fewer the writer fixes one global table from them.
  // May hold more colours than are shown; empty means unknown.
  std::vector<std::uint32_t> colors;
  // When `colours` is empty: any colour a frame uses may join the global
  // table while it has room, not only the first frame's (for a writer that
  // cannot know the later frames' colours; the table stays append-only).
  bool open_table = false;
};

class OptimizerState;

// The start of an optimised file: header, logical screen, the global table
// (its first `global_used` entries of `global`, padded to a power of two;
// none when 0) and, with `loop`, the looping extension.
Bytes OptimizedHeader(std::uint16_t width, std::uint16_t height, bool loop, std::uint16_t loop_count,
                      const std::vector<std::uint32_t>& global, std::size_t global_used);

// Where a GifOptimizer built on it sends each image once it is made,
// instead of a whole file at Finish (for a writer that keeps them on disk).
// An image compressed in the background is sent within the next call that
// plans or writes images (AddFrame, Flush, Finish), before that call's own
// images; images come in the order they were planned.
class OptimizedImageSink {
 public:
  // One image: the comments before it, its graphic control extension, image
  // descriptor, any local table and its image data, exactly as the file
  // holds them. `global` is the global table so far (entries only ever
  // added at its end) and `global_used` how many of them the file's header
  // must hold for the images so far (0: no global table). False with
  // `error` set stops the optimiser.
  virtual bool Image(ByteView blocks, const std::vector<std::uint32_t>& global, std::size_t global_used,
                     std::string& error) = 0;

 protected:
  ~OptimizedImageSink() = default;
};

class GifOptimizer {
 public:
  // Bytes go to `out`, all of them at Finish; nothing after a failure.
  explicit GifOptimizer(ByteOutput& out);
  // Images go to `sink` once made; Finish then sends the last ones
  // and ignores its comments: the sink's owner writes the header (with
  // OptimizedHeader), the images, any comments and the trailer.
  explicit GifOptimizer(OptimizedImageSink& sink);
  ~GifOptimizer();
  GifOptimizer(const GifOptimizer&) = delete;
  GifOptimizer& operator=(const GifOptimizer&) = delete;

  bool Begin(const OptimizeSettings& settings);
  // One composed frame: width x height pixels, top row first, each opaque or
  // kTransparentPixel; `delay` in hundredths of a second. `comments` are
  // written before the frame that shows it. `opaque`: the caller knows that
  // no pixel is transparent (saves a scan). `differs_within`, when given:
  // the caller knows that outside it the frame equals the one added before
  // (saves comparing the rest of the screen).
  bool AddFrame(const std::uint32_t* pixels, std::uint16_t delay, const std::vector<std::string>& comments = {},
                bool opaque = false, const ScreenBox* differs_within = nullptr);
  // Writes the last frame, `comments` after it, and the trailer.
  bool Finish(const std::vector<std::string>& comments = {});
  // With a sink: writes the frame held back so far (the last one added) as
  // if it ended the animation, so the images sent so far make a whole
  // file. More frames may follow: the next one that changes the screen
  // then starts with an image that changes nothing, holding the delay that
  // frames identical to the flushed one add. Nothing is written twice.
  bool Flush();
  // Why the last command failed.
  const std::string& GetError() const;

  // Images planned so far, whether or not sent yet (for tests, statistics
  // and a sink that counts what each call planned).
  std::size_t ImagesWritten() const;

 private:
  std::unique_ptr<OptimizerState> state_;
};

}  // namespace moyuan::detail
