// EditGif and ResizeGif: a loaded GIF rebuilt as a new optimised file.
//
// EditGif cuts and retimes an animation without touching a pixel: every
// frame is composed as a viewer shows it, the frames kept are handed to the
// optimising writer (see <moyuan/gif_optimize.h>) with their new delays, so
// the picture shown at each kept moment is exactly the source's picture at
// that moment, whatever the frames before it were. No colour is reduced: a
// screen of more than 256 colours is drawn as several images, all but the
// last with delay 0. Transparent parts of the screen stay transparent; the
// loop count and the comments are kept (those of frames left out go with
// the next frame shown).
//
// ResizeGif resamples every composed frame to a new size (area averaging
// where a side shrinks, Catmull-Rom where it grows) and reduces each to 256
// colours with the fine colours of GifMaker (FrameInfo::FineColors), the
// palette kept from frame to frame while it serves. A pixel is transparent
// where less than half of what it covers was drawn. Timing, loop count and
// comments are kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <moyuan/export.h>
#include <moyuan/gif_error.h>
#include <moyuan/gif_maker.h>
#include <moyuan/gif_reader.h>

namespace moyuan {

// Frames `first` to `last`, both included, numbered from 1.
struct FrameRange {
  std::int32_t first = 1;
  std::int32_t last = 1;
};

// The speed and the longest still, as EditOptions takes them.
inline constexpr std::uint32_t kMinSpeedPermille = 100;    // a tenth of the speed
inline constexpr std::uint32_t kMaxSpeedPermille = 10000;  // ten times faster
// The shortest delay a sped-up frame is given, in hundredths of a second
// (many viewers show a shorter one as a long one).
inline constexpr std::uint32_t kMinEditedDelay = 2;

// Grows like OptimizeOptions: new fields at the end, with the next version.
struct EditOptions {
  static constexpr std::uint32_t kVersion = 1;
  std::uint32_t version = kVersion;  // leave as it is

  // Version 1.
  // The frames kept: those in any of `keep` (every frame when it is empty)
  // and in none of `remove`. A frame left out takes its time with it.
  std::vector<FrameRange> keep = {};
  std::vector<FrameRange> remove = {};
  // Playback speed in thousandths: 2000 plays twice as fast. Every moment's
  // start is moved to its time divided by the speed, rounded to the
  // hundredth, so the total is the source's total divided by the speed. A
  // frame that would last less than kMinEditedDelay is left out and its
  // time given to the frame after it (the last one's to the one before).
  std::uint32_t speed_permille = 1000;
  // When not 0: the longest a picture stays unchanged, in hundredths of a
  // second (after the speed). A longer stretch is cut to it.
  std::uint32_t max_still = 0;
  SaveProgress progress = {};  // after each source frame: frames done and the total
};

// Writes the edited animation loaded in `reader` to `path`, through a
// temporary file beside it that replaces it only once complete. A
// `progress` that throws (but std::bad_alloc) ends the write: the exception
// reaches the caller, `path` keeps what it held, the temporary file is
// removed and the reader can be used again; a way to cancel a long write.
// Error::kOk on success; otherwise the kind of failure with its text in
// `*error` when given: kFrameOutOfRange for a range that is empty, reversed
// or reaches past the last frame; kBadSetting for a speed outside
// kMinSpeedPermille..kMaxSpeedPermille; kNothingKept when no frame is left;
// kFrameDamaged for a frame that cannot be decoded completely; the
// system's reason when the file cannot be written. The reader must stay
// loaded and unedited meanwhile.
MOYUAN_API Error EditGif(GifReader& reader, const std::string& path, const EditOptions& options,
                         std::string* error = nullptr);

// Grows like OptimizeOptions.
struct ResizeOptions {
  static constexpr std::uint32_t kVersion = 1;
  std::uint32_t version = kVersion;  // leave as it is

  // Version 1.
  // The new logical screen, 1 to 65535 each; a side given as 0 follows the
  // other by the screen's aspect ratio (at least 1). Both 0 is kBadSetting.
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  SaveProgress progress = {};  // after each frame: frames done and the total
};

// Writes the animation loaded in `reader`, resized, to `path` (through a
// temporary file, and ended by a `progress` that throws, as EditGif). Failures as EditGif's, and kBadSetting when
// no size is given.
MOYUAN_API Error ResizeGif(GifReader& reader, const std::string& path, const ResizeOptions& options,
                           std::string* error = nullptr);

}  // namespace moyuan
