#include "app/scripted_recording.h"

namespace moyuan::app {

void BeginScriptedRecording(Recorder& recorder, Platform& platform, const ScriptedRecording& script) {
  const auto text = [&](std::int32_t CaptureRect::*edge) {
    return script.rect ? std::to_string((*script.rect).*edge) : std::string();
  };
  platform.SetBoxText(EditBox::编辑框2, text(&CaptureRect::left));
  platform.SetBoxText(EditBox::编辑框3, text(&CaptureRect::top));
  platform.SetBoxText(EditBox::编辑框1, text(&CaptureRect::right));
  platform.SetBoxText(EditBox::编辑框4, text(&CaptureRect::bottom));
  if (script.delay) platform.SetBoxText(EditBox::编辑框5, std::to_string(*script.delay));
  recorder.State().FrameSettings.Dither = script.dither;
  recorder.UseFineColors(script.fine_colors);
  recorder.UseOptimizedSaving(script.optimize);
  recorder.StartRecording();
}

bool FinishScriptedRecording(Recorder& recorder, Platform& platform, const std::string& path,
                             std::string& error) {
  platform.SetTimerPeriod(Timer::时钟1, 0);
  GifMaker& maker = recorder.State().Maker;
  if (recorder.SaveRecording(path)) {
    maker.RemoveSpoolFile();  // saved: nothing to recover
    error.clear();
    return true;
  }
  error = maker.GetError();
  return false;
}

}  // namespace moyuan::app
