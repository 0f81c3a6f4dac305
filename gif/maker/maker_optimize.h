// Optimised saving for GifMaker (GifMaker::Optimize): each reduced frame is
// composed onto a screen exactly as a viewer composes the plain file (its
// position, transparent index 0, disposal), the screens go through
// GifOptimizer, and the images it makes are what the maker keeps, in
// memory or in its spool, instead of the frames.
//
// The first frame is held back until a second one comes: a file of one
// frame stores it at the corner without a graphic control extension or
// looping extension, so how it is shown is not known before. Every image
// goes to the store as soon as the optimiser makes it, together with the
// global table entries it adds; the optimiser itself keeps two screens and
// one frame's working memory, so memory does not grow with the frames
// (beyond the small per-image records) when the store is a spool.
//
// The optimiser holds back the last frame that changed the screen until
// one changes it again. So that a spool left behind (whose name is still
// there) holds a still screen too, that frame is written out once it has
// been held for 2 seconds of delay or 50 frames; the frames identical to it
// that follow then add an image that changes nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gif/format/byte_output.h"
#include "gif/maker/maker_object.h"
#include "gif/optimize/gif_optimizer.h"
#include "gif/optimize/true_colors.h"

namespace moyuan::detail {

// A bitmap's pixels in true colour (kOpaque | blue << 16 | green << 8 |
// red), top row first. Throws std::bad_alloc.
void TrueColors(const FrameBitmap& bitmap, TrueColorScreen& out);

class MakerOptimizer final : public OptimizedImageSink {
 public:
  explicit MakerOptimizer(GifMakerObject& object);
  ~MakerOptimizer();
  MakerOptimizer(const MakerOptimizer&) = delete;
  MakerOptimizer& operator=(const MakerOptimizer&) = delete;

  // Takes the next frame (its bitmap filled; the bitmap may be moved out
  // and kept). False with `error` when the optimiser or the
  // store fails; the optimiser then refuses every later frame, and the
  // images stored before stay a valid start.
  // `true_colors`, when not null, may hold the bitmap's pixels in true
  // colour made ahead (TrueColors; they may be taken).
  bool Add(const FrameRecord& record, FrameBitmap& bitmap, TrueColorScreen* true_colors,
           std::string& error);

  // Makes the stored images the whole animation so far (the frame held
  // back is written too) before a save. With a single frame nothing is
  // stored: WriteSingle writes its file instead.
  bool Flush(std::string& error);
  bool HoldsSingleFrame() const { return held_ != nullptr; }
  // The whole optimised file of an animation of one frame, comment
  // `comment` (empty: none) before the trailer. False with `error` empty
  // when `out` refused the bytes.
  bool WriteSingle(ByteOutput& out, const std::string& comment, std::string& error);

  bool Image(ByteView blocks, const std::vector<std::uint32_t>& global, std::size_t global_used,
             std::string& error) override;

 private:
  struct Held;
  bool Begin(bool loop, GifOptimizer& optimizer, std::string& error);
  // The optimiser failed: so does every later command.
  bool Broken(std::string& error);
  // Draws a frame onto screen_ after the previous frame's disposal.
  void Compose(const FrameRecord& record, const FrameBitmap& bitmap, TrueColorScreen* true_colors,
               bool single);

  GifMakerObject& object_;
  std::unique_ptr<GifOptimizer> optimizer_;
  std::unique_ptr<Held> held_;  // the first frame, until the second comes
  std::size_t shown_ = 0;  // frames the images the current call plans show
  // Images the optimiser planned in earlier calls and may still send (those
  // compressed in the background): how many images were planned up to the
  // end of each such call, and the frames they show.
  std::deque<std::pair<std::size_t, std::size_t>> planned_;
  std::size_t received_ = 0;  // images stored so far
  std::uint32_t heldDelay_ = 0;   // delay of the frames merged since an image was written
  std::uint32_t heldFrames_ = 0;  // and their number
  bool failed_ = false;
  std::string failure_;
  TrueColorScreen screen_;
  bool screenBlank_ = true;  // screen_ is to be transparent, not filled yet
  // The last frame composed, when it covered the screen opaque: the next
  // such frame's indices tell where the screen changed (hint_, when
  // hinted_) without comparing the whole screen's colours.
  FrameBitmap previous_;
  bool covered_ = false;
  bool hinted_ = false;
  ScreenBox hint_;
  TrueColorScreen saved_;  // under a "restore to previous" frame (made when first needed)
  std::uint32_t width_ = 0, height_ = 0;
  std::uint32_t boxLeft_ = 0, boxTop_ = 0, boxRight_ = 0, boxBottom_ = 0;  // last frame, on screen
  std::uint8_t lastDisposal_ = 0;
  bool maybeTransparent_ = false;  // some pixel of the screen may be transparent
};

}  // namespace moyuan::detail
