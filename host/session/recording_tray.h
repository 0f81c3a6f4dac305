// The red dot in the desktop's tray while a recording runs (MainWindow
// hidden for it), on every desktop that has a tray: it says that the screen
// is being recorded, and its click or its menu's 停止 stops the recording,
// which matters most where F2 does not reach us. Its menu's 暂停/继续
// pauses and resumes the recording (as F9 does), and its tooltip says
// when the recording is paused, or how long the countdown before it has
// still to run (a click or 停止 then cancels it).
#pragma once

#include <cstdint>
#include <functional>

#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace moyuan::host {

class RecordingTray : public QObject {
 public:
  // `main` is MainWindow; `stop` stops the recording (called out of the
  // tray's own handler, since it opens the save dialog); `pause` pauses or
  // resumes it.
  RecordingTray(QWidget& main, std::function<void()> stop, std::function<void()> pause);
  ~RecordingTray() override;
  RecordingTray(const RecordingTray&) = delete;
  RecordingTray& operator=(const RecordingTray&) = delete;

  // The recording has been paused or resumed: the tooltip says which.
  void ShowPaused(bool paused);
  // The countdown before the recording shows `seconds` (0: it is over):
  // the tooltip says so, and that a click cancels it.
  void ShowCountdown(std::int32_t seconds);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StopSoon();

  QWidget& main_;
  std::function<void()> stop_;
  std::function<void()> pause_;
  QMenu* menu_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
};

}  // namespace moyuan::host
