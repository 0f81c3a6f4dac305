// The running window's own small service on the session bus. It makes the
// window the one instance of the recorder in the session, and lets
// `moyuan --start`, `--stop`, `--freeze` and `--pause` (bound to keys in the
// desktop's settings) reach it:
//
//   name org.moyuan.Recorder, object /org/moyuan/Recorder,
//   interface org.moyuan.Recorder: Start(), Stop(), Freeze(), Pause(),
//   Activate() -> b
//
// Pause pauses the recording under way or resumes a paused one (F9).
//
// Activate brings the window forward and answers whether it is on screen
// (false while a recording runs, when the window stays hidden). Start
// answers the error org.moyuan.Recorder.Error.Refused, with the reason as
// its message, when the window cannot start now (a recording waits to be
// saved); the window says so too.
#pragma once

#include <functional>
#include <string>

#include <QDBusContext>
#include <QObject>

namespace moyuan::host {

inline constexpr const char* kBusName = "org.moyuan.Recorder";
inline constexpr const char* kBusPath = "/org/moyuan/Recorder";
inline constexpr const char* kBusInterface = "org.moyuan.Recorder";
inline constexpr const char* kBusRefusedError = "org.moyuan.Recorder.Error.Refused";

// What the service does on each call, on the event thread.
struct BusActions {
  std::function<void()> start;
  // Why a start would be refused now; empty when it would not.
  std::function<std::string()> start_refusal;
  std::function<void()> stop;
  std::function<void()> freeze;
  std::function<void()> pause;  // pauses or resumes
  std::function<bool()> activate;
};

class RecorderBusService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.moyuan.Recorder")

 public:
  enum class Claim {
    kOwned,      // this process now is the recorder of the session
    kRunning,    // another window holds the name
    kNoBus,      // no session bus: the window runs without the service
  };

  RecorderBusService();
  ~RecorderBusService() override;

  // Publishes the object and claims the name. `problem` says why the bus is
  // out of reach (kNoBus).
  Claim Publish(std::string& problem);
  void SetActions(BusActions actions) { actions_ = std::move(actions); }

 public slots:
  // The actions run after the reply has gone out: Stop opens the save
  // dialog, and the caller is not kept waiting for it. A refused start is
  // answered with an error, and its action runs all the same to say why in
  // the window.
  Q_SCRIPTABLE void Start();
  Q_SCRIPTABLE void Stop();
  Q_SCRIPTABLE void Freeze();
  Q_SCRIPTABLE void Pause();
  Q_SCRIPTABLE bool Activate();

 private:
  void Later(const std::function<void()>& action);

  BusActions actions_;
  bool published_ = false;
};

// Calls `method` (Start, Stop, Freeze, Pause, Activate) on the running window.
// False with a message for the user in `error` when no window runs or the
// session bus cannot be reached; `shown` gets Activate's answer.
bool CallRunningWindow(const std::string& method, std::string& error, bool* shown = nullptr);

}  // namespace moyuan::host
