// A recording driven from the command line instead of the window: the boxes
// are filled as the user would type them, the recording starts and ticks
// through the same handlers, and the end saves to a given path instead of
// asking. The host drives the ticks (Recorder::CaptureFrame, and the
// countdown's) in between.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/platform.h"
#include "app/recorder.h"
#include "app/region.h"
#include "app/screen_source.h"

namespace moyuan::app {

struct ScriptedRecording {
  std::optional<CaptureRect> rect;     // none: the whole screen
  std::optional<std::int32_t> delay;   // hundredths of a second; none: the delay box keeps its text
  // Colour reduction of every frame: FrameInfo::Dither and FineColors.
  bool dither = false;
  bool fine_colors = false;
  bool optimize = false;  // optimised saving (GifMaker::Optimize)
  std::int32_t countdown = 0;  // seconds before the first frame (Recorder::UseCountdown)
  bool real_time = false;      // a frame every delay (Recorder::UseRealTime)
  // The window whose place is recorded instead of `rect` (Recorder::
  // UseWindowRecording); none: the rectangle.
  std::optional<DesktopWindow> window{};
  bool show_clicks = false;  // rings at the pointer while a button is held (Recorder::UseClicksShown)
  bool show_keys = false;    // the keys typed in a caption (Recorder::UseKeysShown)
};

// Writes the rectangle into the four edge boxes (all four emptied for the
// whole screen) and the delay into delay_box, chooses the colour reduction
// and the saving, the countdown, real time, the window and the clicks, then
// starts as F1 does. False when the start was refused (the platform was
// told why): a rectangle empty or off the screen, a window that is gone.
bool BeginScriptedRecording(Recorder& recorder, Platform& platform, const ScriptedRecording& script);

// Stops the capture clock and saves the animation to `path` (progress goes
// to the platform), then removes the recording's spool file. False with the
// library's reason in `error` when the save fails; the frames and the spool
// stay either way.
bool FinishScriptedRecording(Recorder& recorder, Platform& platform, const std::string& path,
                             std::string& error);

}  // namespace moyuan::app
