// The recorder's event handlers around its one RecorderState. The host calls
// them on the event thread; they reach the desktop only through Platform.
#pragma once

#include <cstdint>

#include "app/canvas.h"
#include "app/platform.h"
#include "app/recorder_state.h"

namespace moyuan::app {

class Recorder {
 public:
  explicit Recorder(Platform& platform);

  RecorderState& State() { return state_; }
  const Canvas& Canvas1() const { return canvas_; }  // 画板1

  // Windows and hot keys.
  void OnMainWindowCreated();  // loads HelpWindow and places it, registers F1, F2, F3
  void PlaceHelpWindow();      // MainWindow moved; HelpWindow created
  void OnHotKey(std::int32_t id);
  void ShowHelp();
  void HideHelp();

  // Capture-region picking.
  void BeginFirstCorner();   // left button pressed on 超级按钮1
  void BeginSecondCorner();  // left button released on 超级按钮1
  void TrackFirstCorner();   // tick of 时钟2
  void TrackSecondCorner();  // tick of 时钟3
  void FreezeSecondCorner(); // F3

  // Recording, frame capture and saving.
  void StartRecording();  // 按钮1, F1
  void CaptureFrame();    // tick of 时钟1
  void StopAndSave();     // 按钮2, F2

  // Dispatches a tick of any timer to its handler.
  void OnTimer(Timer timer);

 private:
  Platform& platform_;
  RecorderState state_;
  Canvas canvas_;  // 画板1
};

}  // namespace moyuan::app
