/*
 * Runs a recording from a script through the same Recorder and Platform calls the window uses.
 * BeginScriptedRecording fills the edit boxes and the recorder's switches, then starts the
 * recording. The host drives the ticks, and FinishScriptedRecording then stops the capture timer
 * and saves to the given path, so it must come after the start.
 */
#include "app/scripted_recording.h"

namespace moyuan::app {

bool BeginScriptedRecording(Recorder& recorder, Platform& platform, const ScriptedRecording& script) {
  // A pointer to member lets one helper format any of the four edges. Without a rectangle, every
  // box gets an empty string, which stands for the whole screen.
  const auto text = [&](std::int32_t CaptureRect::*edge) {
    return script.rect ? std::to_string((*script.rect).*edge) : std::string();
  };
  platform.SetBoxText(EditBox::kLeftEdge, text(&CaptureRect::left));
  platform.SetBoxText(EditBox::kTopEdge, text(&CaptureRect::top));
  platform.SetBoxText(EditBox::kRightEdge, text(&CaptureRect::right));
  platform.SetBoxText(EditBox::kBottomEdge, text(&CaptureRect::bottom));
  if (script.delay) platform.SetBoxText(EditBox::kDelay, std::to_string(*script.delay));
  recorder.State().frame_settings.Dither = script.dither;
  recorder.UseFineColors(script.fine_colors);
  recorder.UseOptimizedSaving(script.optimize);
  recorder.UseCountdown(script.countdown);
  recorder.UseRealTime(script.real_time);
  recorder.UseClicksShown(script.show_clicks);
  recorder.UseKeysShown(script.show_keys);
  // Window mode is set from the script whether or not a window is given. A pick that fails returns
  // false before StartRecording is reached.
  recorder.UseWindowRecording(script.window.has_value());
  if (script.window && !recorder.OnWindowPicked(*script.window)) return false;
  return recorder.StartRecording();
}

bool FinishScriptedRecording(Recorder& recorder, Platform& platform, const std::string& path,
                             std::string& error) {
  // A period of 0 stops the capture ticks before the save, so no frame is added while saving.
  platform.SetTimerPeriod(Timer::kCapture, 0);
  GifMaker& maker = recorder.State().maker;
  if (recorder.SaveRecording(path)) {
    maker.RemoveSpoolFile();  // saved: nothing to recover
    error.clear();
    return true;
  }
  // The spool file is removed only after a successful save, so a failed save leaves it in place.
  error = maker.GetError();
  return false;
}

}  // namespace moyuan::app
