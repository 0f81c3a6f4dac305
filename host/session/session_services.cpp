/*
 * Connects the recorder window to the desktop session. RunRemoteCommand passes a command-line
 * action to a window that already runs, over the bus. ClaimSession decides whether this process
 * opens its own window or hands over to one that runs. ConnectBusActions and BindPortalShortcuts
 * send bus calls and portal shortcuts to the same Recorder methods, and the bus's activate action
 * goes through BringForward. StopFallback builds a notice that does not block, with lines chosen
 * by the reason and by whether a tray and the bus are there.
 */
#include "host/session/session_services.h"

#include <cstdio>

#include <QCoreApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "app/recorder.h"
#include "host/session/dbus_service.h"
#include "host/session/backend.h"
#include "host/wayland/portal_shortcuts.h"
#include "host/x11/x11_activate.h"

namespace moyuan::host {

// The QCoreApplication lives only for the bus call. The process returns 1 after printing the
// call's error, and 0 when the running window took the method.
int RunRemoteCommand(int argc, char** argv, const std::string& method) {
  QCoreApplication app(argc, argv);
  std::string error;
  if (!CallRunningWindow(method, error)) {
    std::fprintf(stderr, "moyuan: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// `published` is reset first, so every path except kOwned leaves it false. kNoBus returns none, so
// the caller opens its window without the service. kRunning falls through to activating the other
// window and returns an exit status.
std::optional<int> ClaimSession(RecorderBusService& service, bool& published) {
  published = false;
  std::string problem;
  switch (service.Publish(problem)) {
    case RecorderBusService::Claim::kOwned:
      published = true;
      return std::nullopt;
    case RecorderBusService::Claim::kNoBus:
      std::fprintf(stderr, "moyuan: %s; moyuan --start, --stop, --freeze and --pause cannot reach this window\n",
                   problem.c_str());
      return std::nullopt;
    case RecorderBusService::Claim::kRunning:
      break;
  }
  std::string error;
  bool shown = false;
  // A failed call is the only path that gives 1. When the other window answers that it did not
  // come forward, this is taken as a recording in progress: a hint is printed and the status is
  // still 0.
  if (!CallRunningWindow("Activate", error, &shown)) {
    std::fprintf(stderr, "moyuan: a recorder window runs already, but %s\n", error.c_str());
    return 1;
  }
  if (!shown) std::fprintf(stderr, "moyuan: a recording is running; moyuan --stop (or F2) ends it\n");
  return 0;
}

// The lambdas hold `recorder` and `main` by reference and `x11` as a pointer, so all three must
// outlive the service's actions. activate hands BringForward's result back to the caller.
void ConnectBusActions(RecorderBusService& service, app::Recorder& recorder, QWidget& main, X11Connection* x11) {
  BusActions actions;
  actions.start = [&recorder] { recorder.StartRecording(); };
  actions.start_refusal = [&recorder] { return recorder.StartRefusal(); };
  actions.stop = [&recorder] { recorder.StopAndSave(); };
  actions.freeze = [&recorder] { recorder.FreezeSecondCorner(); };
  actions.pause = [&recorder] { recorder.TogglePause(); };
  actions.activate = [&main, x11] { return BringForward(main, x11); };
  service.SetActions(std::move(actions));
}

std::unique_ptr<PortalShortcuts> BindPortalShortcuts(app::Recorder& recorder) {
  const app::RecorderState& state = recorder.State();
  // In a Wayland session every action is bound through the portal. Elsewhere only the actions
  // whose hot key reads 0 in the recorder's state are bound.
  const bool all = IsWaylandSession();
  // Each action runs after the portal's signal has been handled: the stop
  // opens the save dialog.
  const auto soon = [](std::function<void()> action) {
    // singleShot with a delay of 0 queues the action on the event loop. The lambda owns its
    // std::function by move, so the action outlives the portal's callback.
    return [action = std::move(action)] { QTimer::singleShot(0, action); };
  };
  std::vector<PortalShortcuts::Action> actions;
  // Each entry holds an id, a translated description, a suggested trigger and the deferred action.
  // For example, on X11 with only hot_key_stop at 0, the vector gets just the "stop" entry.
  if (all || state.hot_key_start == 0) {
    actions.push_back({"start", QCoreApplication::translate("moyuan::host::PortalShortcuts", "开始录制 (F1)").toStdString(), "F1", soon([&recorder] { recorder.StartRecording(); })});
  }
  if (all || state.hot_key_stop == 0) {
    actions.push_back({"stop", QCoreApplication::translate("moyuan::host::PortalShortcuts", "停止录制并保存 (F2)").toStdString(), "F2", soon([&recorder] { recorder.StopAndSave(); })});
  }
  if (all || state.hot_key_freeze == 0) {
    actions.push_back({"freeze", QCoreApplication::translate("moyuan::host::PortalShortcuts", "固定第二个角 (F3)").toStdString(), "F3", soon([&recorder] { recorder.FreezeSecondCorner(); })});
  }
  if (all || state.hot_key_pause == 0) {
    actions.push_back({"pause", QCoreApplication::translate("moyuan::host::PortalShortcuts", "暂停/继续录制 (F9)").toStdString(), "F9", soon([&recorder] { recorder.TogglePause(); })});
  }
  // A null result comes back both when nothing needs binding and when Begin fails, so the caller
  // cannot tell the two apart.
  if (actions.empty()) return nullptr;
  auto shortcuts = std::make_unique<PortalShortcuts>(std::move(actions));
  if (!shortcuts->Begin()) return nullptr;
  return shortcuts;
}

bool BringForward(QWidget& window, X11Connection* x11) {
  // A window that is not visible is left alone and reported as false, so a second start during a
  // recording does not show it.
  if (!window.isVisible()) return false;
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
  // With an X11 connection the native window id is also passed to ActivateX11Window. With a null
  // `x11`, only Qt's raise and activate requests are made.
  if (x11 != nullptr) ActivateX11Window(*x11, static_cast<xcb_window_t>(window.winId()));
  return true;
}

StopFallback::StopFallback(QWidget& main, Reason reason, bool commands_reach_window)
    : main_(main), reason_(reason), commands_reach_window_(commands_reach_window) {}

std::string StopFallback::NoticeText() const {
  // kKeyHeld gives the line that says F2 will be taken once it is released. Any other reason gives
  // the line about the missing shortcut service.
  std::string text = reason_ == Reason::kKeyHeld
                         ? QCoreApplication::translate("moyuan::host::StopFallback", "快捷键F2已被其他程序占用，录制时不能用F2停止；那个程序放开F2后，墨鸢会自动取用它。").toStdString()
                         : QCoreApplication::translate("moyuan::host::StopFallback", "这个桌面没有为墨鸢登记全局快捷键的服务，录制时不能用F2停止。").toStdString();
  // One line is added for each other way to stop: the tray when one exists, then --stop when the
  // bus reaches this window. When neither exists, a warning says a recording could not be stopped.
  const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
  if (tray) text += "\n" + QCoreApplication::translate("moyuan::host::StopFallback", "录制时托盘里有墨鸢的红点图标：单击它，或在它的菜单里选“停止”。").toStdString();
  if (commands_reach_window_) text += "\n" + QCoreApplication::translate("moyuan::host::StopFallback", "也可以运行 moyuan --stop 停止录制（可在桌面设置里把它绑定到一个快捷键）。").toStdString();
  if (!tray && !commands_reach_window_) {
    text += "\n" + QCoreApplication::translate("moyuan::host::StopFallback", "这里既没有托盘，也没有会话总线：录制开始后无法停止。请先让其他程序放开F2，再启动墨鸢。").toStdString();
  }
  return text;
}

void StopFallback::ShowNotice() {
  // The box is parented to the main window and deleted when closed, so no pointer to it is kept.
  // It is not modal, so show returns at once.
  auto* box = new QMessageBox(QMessageBox::Information, QCoreApplication::translate("moyuan::host::StopFallback", "F2不可用 - 墨鸢动画录制"),
                              QString::fromStdString(NoticeText()), QMessageBox::Ok, &main_);
  box->setObjectName("F2Notice");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

}  // namespace moyuan::host
