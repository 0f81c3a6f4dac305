// What ties the recorder's window to the desktop session beyond its hot
// keys: one window per session, the actions that `moyuan --start`, `--stop`
// and `--freeze` send over the session bus, and a way to stop a recording
// when F2 could not be registered.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

class QWidget;

namespace moyuan::app {
class Recorder;
}

namespace moyuan::host {

class PortalShortcuts;
class RecorderBusService;
class X11Connection;

// moyuan --start / --stop / --freeze: 0 when the running window took the
// action; 1, with the reason on stderr, when there is none or no bus.
int RunRemoteCommand(int argc, char** argv, const std::string& method);

// Publishes `service` on the session bus. When a window of ours already runs
// in the session, asks it to come forward and returns this process's exit
// status; none when this process goes on to open its own window (also when
// there is no session bus: the window then works without the service).
// `published` tells whether the service is reachable.
std::optional<int> ClaimSession(RecorderBusService& service, bool& published);

// Routes the service's calls to the recorder and the window.
// `x11` may be null (a Wayland session without X).
void ConnectBusActions(RecorderBusService& service, app::Recorder& recorder, QWidget& main, X11Connection* x11);

// The portal's global shortcuts for the actions our key grabs cannot serve:
// all three in a Wayland session, else those whose key another program
// holds. None when nothing is to be bound or the portal has no shortcuts.
std::unique_ptr<PortalShortcuts> BindPortalShortcuts(app::Recorder& recorder);

// Shows `window` in front and gives it the focus; false (and nothing done)
// while it is hidden for a recording.
bool BringForward(QWidget& window, X11Connection* x11);

// When F2 is not ours: a notice as the window opens that says how else to
// stop a recording (the tray's red dot, RecordingTray, and moyuan --stop).
class StopFallback {
 public:
  enum class Reason {
    kKeyHeld,            // another program holds F2
    kNoShortcutService,  // a Wayland session whose desktop binds no shortcuts for us
  };

  StopFallback(QWidget& main, Reason reason, bool commands_reach_window);

  // The notice, over the window just shown; it does not block.
  void ShowNotice();
  // The notice's text (for the window's title "F2不可用 - 墨鸢动画录制").
  std::string NoticeText() const;

 private:
  QWidget& main_;
  Reason reason_;
  bool commands_reach_window_;
};

}  // namespace moyuan::host
