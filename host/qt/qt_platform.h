// The recorder's platform on the desktop: Qt widgets for the two windows,
// QTimer for the four clocks, Qt's file dialog, and our own X connection
// for hot keys, the pointer and screen capture. Bind() wires every window,
// timer and hot-key event to the recorder's handlers.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

#include "app/platform.h"
#include "app/recorder.h"
#include "host/qt/countdown_overlay.h"
#include "host/qt/main_window.h"
#include "host/qt/rect_outline.h"
#include "host/qt/recorder_timers.h"
#include "app/screen_source.h"
#include "host/x11/x11_connection.h"
#include "host/x11/x11_hot_keys.h"
#include "host/x11/x11_window_pick.h"

namespace moyuan::host {

class HelpWindow;

class QtPlatform final : public app::Platform, public app::ScreenSource {
 public:
  // `x11` may be null (a Wayland session without X): no hot keys then.
  QtPlatform(X11Connection* x11, app::ScreenSource& screen);
  ~QtPlatform() override;

  // What the recorder captures through: the backend's `screen`, which the
  // window also reads for the pick overlay (opened for it only when no
  // recording holds it open) and asks ahead after each capture tick.
  app::ScreenSource& Screen() { return *this; }
  // Routes the events to `recorder`; call before OnMainWindowCreated.
  void Bind(app::Recorder& recorder);
  MainWindow& Main() { return main_; }
  // "寻找位置" opens a see-through overlay to drag the rectangle on, instead
  // of following the pointer (which Wayland does not let us do).
  void UsePickOverlay(bool on) { pick_overlay_ = on; }
  HelpWindow* Help() { return help_; }

  void LoadHelpWindow() override;
  app::WindowRect MainWindowRect() override;
  void MoveHelpWindow(std::int32_t left, std::int32_t top) override;
  void SetMainWindowVisible(bool visible) override;
  void SetHelpWindowVisible(bool visible) override;
  std::int32_t RegisterHotKey(app::HotKey key) override;
  std::string BoxText(app::EditBox box) override;
  void SetBoxText(app::EditBox box, const std::string& text) override;
  void SetTimerPeriod(app::Timer timer, std::int32_t milliseconds) override;
  void MarkBox(app::EditBox box, bool marked) override;
  void ProcessPendingEvents() override;
  std::optional<std::string> AskSavePath(const app::SaveDialogSettings& settings) override;
  void ShowMessage(const std::string& title, const std::string& text) override;
  bool RememberedChoice(app::Choice choice, bool fallback) override;
  void RememberChoice(app::Choice choice, bool on) override;
  std::int32_t RememberedNumber(app::Choice choice, std::int32_t fallback) override;
  void RememberNumber(app::Choice choice, std::int32_t value) override;
  void ShowCountdown(const app::ScreenRect& area, std::int32_t seconds) override;
  // Off the screen, as MainWindow is hidden: the server has handled the
  // unmapping before the next capture is asked for.
  void HideCountdown() override;
  std::string SpoolFolder() override;
  bool AskYesNo(const std::string& title, const std::string& text) override;
  app::SaveChoice AskSaveOrDiscard(const std::string& title, const std::string& text) override;
  void BringDialogForward() override;
  void SaveProgress(std::size_t done, std::size_t total) override;
  void ShowReview(app::ReviewSession& session) override;
  void ShowOutline(const app::ScreenRect& area) override;
  void HideOutline() override;
  std::string RememberedFolder() override;
  void RememberFolder(const std::string& folder) override;
  // Passed on to the handler set with OnPaused (the tray).
  void ShowPaused(bool paused) override;
  void OnPaused(std::function<void(bool)> handler) { on_paused_ = std::move(handler); }
  // Each number of the countdown, and 0 once it is over or cancelled, is
  // passed on to this handler too (the tray).
  void OnCountdown(std::function<void(std::int32_t)> handler) { on_countdown_ = std::move(handler); }

  // app::ScreenSource, through to the backend's.
  bool Open(std::string& reason) override;
  void Close() override;
  app::Size ScreenSize() override;
  app::ScreenRect PrimaryMonitor() override;
  Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  app::Point PointerPosition() override;
  void PrepareCapture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override {
    screen_.PrepareCapture(x, y, width, height);
  }
  bool FramesNeedPointerPicture() override { return screen_.FramesNeedPointerPicture(); }
  std::uint32_t PointerButtons() override { return screen_.PointerButtons(); }
  bool KnowsPointerButtons() override { return screen_.KnowsPointerButtons(); }
  std::vector<app::KeyPress> KeysPressed() override { return screen_.KeysPressed(); }
  bool KnowsKeys() override { return screen_.KnowsKeys(); }
  std::optional<app::ScreenRect> WindowFrame(app::DesktopWindow window) override {
    return screen_.WindowFrame(window);
  }
  bool FollowsWindows() override { return screen_.FollowsWindows(); }

 private:
  X11Connection* x11_;
  app::ScreenSource& screen_;
  app::Recorder* recorder_ = nullptr;
  std::function<void(bool)> on_paused_;
  std::function<void(std::int32_t)> on_countdown_;
  RecorderTimers timers_;
  std::unique_ptr<X11HotKeys> hot_keys_;
  std::unique_ptr<X11WindowPick> window_pick_;  // "寻找位置" with "录制窗口" chosen
  // Picks a window for the recorder with the mouse.
  void PickWindow();
  MainWindow main_;
  HelpWindow* help_ = nullptr;  // a child of main_, destroyed with it
  bool pick_overlay_ = false;
  bool recording_ = false;  // screen capture opened for a recording
  void OpenPickOverlay();
  // While MainWindow is hidden for a recording, so are the program's other
  // windows (HelpWindow, notices): none of them is to be in a frame. They
  // come back with MainWindow.
  void HideOtherWindows();
  void ShowOtherWindowsAgain();
  RectOutline outline_;
  CountdownOverlay countdown_;
  std::vector<QPointer<QWidget>> hidden_windows_;
  // What a message or question is shown over.
  QWidget* DialogParent();
  QElapsedTimer save_start_;
  std::unique_ptr<QProgressDialog> progress_;  // while a long save runs
};

}  // namespace moyuan::host
