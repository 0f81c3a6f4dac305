// The outline of the capture rectangle: what the recorder asks the platform
// to show while the rectangle is picked and while it is recorded.
#include "app/recorder.h"

namespace moyuan::app {

void Recorder::SetOutline(const std::optional<ScreenArea>& area) {
  // The tracker ticks every 10 ms: only a change goes to the platform.
  if (area == outlined_) return;
  outlined_ = area;
  if (area) {
    platform_.ShowOutline({area->x, area->y, area->width, area->height});
  } else {
    platform_.HideOutline();
  }
}

void Recorder::OutlineBoxes() {
  // What a capture of the boxes' rectangle covers now: the boxes may hold a
  // rectangle that is reversed or off the screen while the corner moves.
  std::optional<ScreenArea> area;
  if (HasRegion(platform_)) area = ClipToScreen(ReadCaptureRect(platform_), screen_.ScreenSize());
  SetOutline(area);
}

void Recorder::EndPickOutline() {
  // A recording keeps its outline; picking alone leaves none behind.
  if (!outline_recording_) SetOutline(std::nullopt);
}

void Recorder::OutlineRecording(const std::optional<ScreenArea>& area) {
  outline_recording_ = true;
  SetOutline(area);
}

void Recorder::EndRecordingOutline() {
  outline_recording_ = false;
  SetOutline(std::nullopt);
}

}  // namespace moyuan::app
