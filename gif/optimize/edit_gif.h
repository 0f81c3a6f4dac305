// EditGif and ResizeGif (moyuan/gif_edit.h) to any byte output, and the
// pieces of an edit's plan on their own: which frames stay and how long
// each is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gif/format/byte_output.h"
#include "moyuan/gif_edit.h"
#include "moyuan/gif_reader.h"

namespace moyuan::detail {

// One flag per frame of `frame_count` (index 0 is frame 1): whether the
// edit keeps it. Empty with `error` set (kFrameOutOfRange's or
// kNothingKept's text) when a range is reversed, starts below 1 or ends
// past the last frame, or when no frame is left.
std::vector<bool> KeptFrames(std::int32_t frame_count, const std::vector<FrameRange>& keep,
                             const std::vector<FrameRange>& remove, std::string& error);

// The new delays of the kept frames at a speed, given one frame after the
// other. Times are summed in the source's hundredths and each frame's start
// and end divided by the speed and rounded, so the delays add up to the
// source's total divided by the speed whatever the rounding did.
class Retimer {
 public:
  enum class Action {
    kShow,           // show the frame for `delay`
    kDrop,           // shorter than kMinEditedDelay: its time goes to the next frame
    kAddToPrevious,  // the last frame, too short: its time goes to the frame before
  };
  struct Step {
    Action action = Action::kShow;
    std::uint32_t delay = 0;
  };

  explicit Retimer(std::uint32_t speed_permille) : speed_(speed_permille) {}
  // The next kept frame with its source delay; `last`: no kept frame follows.
  Step Next(std::uint16_t delay, bool last);

 private:
  std::uint64_t Scaled(std::uint64_t time) const;

  std::uint32_t speed_;
  std::uint64_t time_ = 0;    // source time before this frame, hundredths
  std::uint32_t carried_ = 0;  // time of frames dropped just before
  bool shown_ = false;         // a frame has been shown
};

// Write the edited or resized animation; false with `error` (and `*code`
// when given) on failure, nothing then being complete in `out`.
bool WriteEdited(GifReader& reader, const EditOptions& options, ByteOutput& out, std::string& error,
                 Error* code = nullptr);
bool WriteResized(GifReader& reader, const ResizeOptions& options, ByteOutput& out, std::string& error,
                  Error* code = nullptr);

}  // namespace moyuan::detail
