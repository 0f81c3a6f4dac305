#include "host/qt/qt_platform.h"

#include <chrono>
#include <cstdlib>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QGuiApplication>
#include <QLineEdit>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QMessageBox>
#include <QSettings>
#include <QProgressDialog>
#include <QWindow>

#include "app/recording_spool.h"
#include "host/qt/help_window.h"
#include "host/qt/pick_overlay.h"
#include "host/qt/review_window.h"
#include "host/qt/save_dialog.h"
#include "host/wayland/wayland_round_trip.h"
#include "host/x11/x11_activate.h"

namespace moyuan::host {
namespace {

// Waits until Qt's own X connection has been handled by the server, so that
// a window hidden a moment ago is off the screen for the next capture.
void SyncWithQtsDisplay() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
  if (conn == nullptr || xcb_connection_has_error(conn) != 0) return;
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

// Where a remembered choice is kept: Qt's settings of the user
// (~/.config/moyuan/moyuan.conf).
QString ChoiceKey(app::Choice choice) {
  switch (choice) {
    case app::Choice::kFineColors:
      break;
    case app::Choice::kOptimizedSaving:
      return QStringLiteral("optimized_saving");
    case app::Choice::kRealTime:
      return QStringLiteral("real_time");
    case app::Choice::kCountdown:
      return QStringLiteral("countdown_seconds");
    case app::Choice::kRecordWindow:
      return QStringLiteral("record_window");
    case app::Choice::kShowClicks:
      return QStringLiteral("show_clicks");
    case app::Choice::kReview:
      return QStringLiteral("review_before_saving");
    case app::Choice::kShowKeys:
      return QStringLiteral("show_keys");
  }
  return QStringLiteral("fine_colors");
}

}  // namespace

QtPlatform::QtPlatform(X11Connection* x11, app::ScreenSource& screen)
    : x11_(x11),
      screen_(screen),
      timers_([this](app::Timer timer) {
        if (recorder_ == nullptr) return;
        recorder_->OnTimer(timer);
        if (timer == app::Timer::kCapture && recording_) screen_.AskForNextTick();
      }) {
  if (x11_ == nullptr) return;
  hot_keys_ = std::make_unique<X11HotKeys>(*x11_, [this](std::int32_t id) {
    if (recorder_ != nullptr) recorder_->OnHotKey(id);
  });
  window_pick_ = std::make_unique<X11WindowPick>(*x11_);
  x11_->SetEventHandler([this](const xcb_generic_event_t& event) {
    if (window_pick_->HandleEvent(event)) return;
    hot_keys_->HandleEvent(event);
  });
}

QtPlatform::~QtPlatform() = default;

void QtPlatform::Bind(app::Recorder& recorder) {
  recorder_ = &recorder;
  QObject::connect(&main_, &MainWindow::StartClicked, [&recorder] { recorder.StartRecording(); });
  QObject::connect(&main_, &MainWindow::StopClicked, [&recorder] { recorder.StopAndSave(); });
  QObject::connect(&main_, &MainWindow::HelpClicked, [&recorder] { recorder.ShowHelp(); });
  // With "录制窗口" the button picks a window instead of the corners.
  const auto picks_window = [this, &recorder] { return recorder.RecordsWindow() && window_pick_ != nullptr; };
  QObject::connect(&main_, &MainWindow::PickPressed, [this, &recorder, picks_window] {
    if (!pick_overlay_ && !picks_window()) recorder.BeginFirstCorner();
  });
  QObject::connect(&main_, &MainWindow::PickReleased, [this, &recorder, picks_window] {
    if (picks_window()) {
      PickWindow();
    } else if (pick_overlay_) {
      OpenPickOverlay();
    } else {
      recorder.BeginSecondCorner();
    }
  });
  // The check mark shows the recorder's choice; a click changes it.
  QObject::connect(&main_, &MainWindow::ContextMenuOpening,
                   [this, &recorder] {
                     main_.FineColorsAction().setChecked(recorder.FineColors());
                     main_.OptimizedSavingAction().setChecked(recorder.OptimizedSaving());
                     main_.RealTimeAction().setChecked(recorder.RealTime());
                     if (main_.RecordWindowAction().isEnabled()) {
                       main_.RecordWindowAction().setChecked(recorder.RecordsWindow());
                     }
                     if (main_.ShowClicksAction().isEnabled()) {
                       main_.ShowClicksAction().setChecked(recorder.ClicksShown());
                     }
                     main_.ReviewAction().setChecked(recorder.Review());
                     if (main_.ShowKeysAction().isEnabled()) main_.ShowKeysAction().setChecked(recorder.KeysShown());
                     for (const auto& [seconds, action] : main_.CountdownActions()) {
                       action->setChecked(seconds == recorder.Countdown());
                     }
                   });
  QObject::connect(&main_.RealTimeAction(), &QAction::triggered,
                   [&recorder](bool checked) { recorder.OnRealTimeChosen(checked); });
  QObject::connect(&main_.RecordWindowAction(), &QAction::triggered,
                   [&recorder](bool checked) { recorder.OnWindowRecordingChosen(checked); });
  QObject::connect(&main_.ShowClicksAction(), &QAction::triggered,
                   [&recorder](bool checked) { recorder.OnClicksShownChosen(checked); });
  // What the desktop does not tell us cannot be chosen: the screen-cast
  // portal gives neither the windows' places nor the mouse buttons (the
  // recorder leaves a choice remembered from an X11 session unused).
  if (window_pick_ == nullptr || !screen_.FollowsWindows()) {
    MainWindow::SetUnavailable(main_.RecordWindowAction(),
                               QCoreApplication::translate("moyuan::host::QtPlatform", "Wayland 下无法得知窗口的位置"));
  }
  if (!screen_.KnowsPointerButtons()) {
    MainWindow::SetUnavailable(main_.ShowClicksAction(),
                               QCoreApplication::translate("moyuan::host::QtPlatform", "Wayland 下无法得知鼠标按键"));
  }
  QObject::connect(&main_.ShowKeysAction(), &QAction::triggered,
                   [&recorder](bool checked) { recorder.OnKeysShownChosen(checked); });
  if (!screen_.KnowsKeys()) {
    MainWindow::SetUnavailable(main_.ShowKeysAction(),
                               QCoreApplication::translate("moyuan::host::QtPlatform", "Wayland 下无法得知按下的键"));
  }
  QObject::connect(&main_.ReviewAction(), &QAction::triggered,
                   [&recorder](bool checked) { recorder.OnReviewChosen(checked); });
  for (const auto& [seconds, action] : main_.CountdownActions()) {
    QObject::connect(action, &QAction::triggered, [&recorder, seconds = seconds] { recorder.OnCountdownChosen(seconds); });
  }
  QObject::connect(&main_.FineColorsAction(), &QAction::triggered,
                   [&recorder](bool checked) { recorder.OnFineColorsChosen(checked); });
  QObject::connect(&main_.OptimizedSavingAction(), &QAction::triggered,
                   [&recorder](bool checked) { recorder.OnOptimizedSavingChosen(checked); });
  main_.SetCloseGuard([&recorder] { return recorder.OnCloseRequested(); });
  QObject::connect(&main_, &MainWindow::Moved, [this] {
    // Qt reports the first placement before HelpWindow exists.
    if (help_ != nullptr && recorder_ != nullptr) recorder_->PlaceHelpWindow();
  });
}

bool QtPlatform::Open(std::string& reason) {
  recording_ = screen_.Open(reason);
  return recording_;
}

void QtPlatform::Close() {
  recording_ = false;
  screen_.Close();
}

void QtPlatform::PickWindow() {
  const bool began = window_pick_->Begin([this](std::optional<xcb_window_t> window) {
    // Escape, or the bare desktop: the boxes keep what they held.
    if (window && recorder_ != nullptr) recorder_->OnWindowPicked(*window);
  });
  if (!began) {
    ShowMessage(main_.windowTitle().toStdString(),
                QCoreApplication::translate("moyuan::host::QtPlatform", "无法点选窗口：鼠标或键盘正被别的程序占用。")
                    .toStdString());
  }
}

void QtPlatform::OpenPickOverlay() {
  // The overlay shows the screen as it is now: on a desktop that puts
  // full-screen windows on black, a see-through one would show nothing.
  QImage shot;
  std::string reason;
  const bool was_open = recording_;
  if (was_open || screen_.Open(reason)) {
    const app::Size size = screen_.ScreenSize();
    const Bytes bmp = screen_.Capture(0, 0, size.width, size.height);
    if (!bmp.empty()) shot.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
    if (!was_open) screen_.Close();
  }
  PickOverlay::Open(std::move(shot), [this](std::optional<PickOverlay::Picked> picked) {
    if (!picked) return;  // Escape: the boxes keep what they held
    SetBoxText(app::EditBox::kLeftEdge, std::to_string(picked->left));
    SetBoxText(app::EditBox::kTopEdge, std::to_string(picked->top));
    SetBoxText(app::EditBox::kRightEdge, std::to_string(picked->right));
    SetBoxText(app::EditBox::kBottomEdge, std::to_string(picked->bottom));
  });
}

void QtPlatform::LoadHelpWindow() {
  if (help_ != nullptr) return;
  help_ = new HelpWindow(&main_);
  QObject::connect(help_, &HelpWindow::Understood, [this] {
    if (recorder_ != nullptr) recorder_->HideHelp();
  });
}

app::WindowRect QtPlatform::MainWindowRect() { return main_.OuterRect(); }

void QtPlatform::MoveHelpWindow(std::int32_t left, std::int32_t top) {
  if (help_ == nullptr) return;
  help_->move(left, top);
  // Qt keeps the move of a hidden widget to itself until the widget is
  // shown; the window itself is to be in place while hidden too.
  if (!help_->isVisible()) {
    if (QWindow* window = help_->windowHandle()) window->setPosition(left, top);
  }
}

void QtPlatform::ShowCountdown(const app::ScreenRect& area, std::int32_t seconds) {
  countdown_.Show(area, seconds);
  if (on_countdown_) on_countdown_(seconds);
}

void QtPlatform::HideCountdown() {
  if (!countdown_.Shown()) return;
  if (on_countdown_) on_countdown_(0);
  countdown_.Hide();
  // As for MainWindow: gone once the server has handled the hide (the root
  // window's own background is painted back at once; other windows under
  // it have the recorder's pause before the first capture to redraw).
  SyncWithQtsDisplay();
  RoundTripWithQtsCompositor();
  screen_.WaitForPictureAfter(std::chrono::steady_clock::now());
}

void QtPlatform::SetMainWindowVisible(bool visible) {
  if (!visible) HideOtherWindows();
  main_.setVisible(visible);
  if (visible) {
    ShowOtherWindowsAgain();
    return;
  }
  // The window is off the screen once the display server has handled the
  // hide; a capture source that gets its pictures later than they are
  // drawn (the portal's stream) then waits for one drawn after that.
  SyncWithQtsDisplay();
  RoundTripWithQtsCompositor();
  screen_.WaitForPictureAfter(std::chrono::steady_clock::now());
}

void QtPlatform::HideOtherWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == &main_ || outline_.Holds(window) || !window->isVisible()) continue;
    window->hide();
    // A menu or a tooltip that was open is closed for good.
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Popup && type != Qt::ToolTip) hidden_windows_.emplace_back(window);
  }
}

void QtPlatform::ShowOtherWindowsAgain() {
  for (const QPointer<QWidget>& window : hidden_windows_) {
    if (window) window->show();
  }
  hidden_windows_.clear();
}

void QtPlatform::ShowOutline(const app::ScreenRect& area) { outline_.Show(area, screen_.ScreenSize()); }

void QtPlatform::HideOutline() { outline_.Hide(); }

void QtPlatform::ShowPaused(bool paused) {
  if (on_paused_) on_paused_(paused);
}

void QtPlatform::SetHelpWindowVisible(bool visible) {
  if (help_ != nullptr) help_->setVisible(visible);
}

std::int32_t QtPlatform::RegisterHotKey(app::HotKey key) {
  return hot_keys_ != nullptr ? hot_keys_->Register(key) : 0;
}

std::string QtPlatform::BoxText(app::EditBox box) { return main_.Box(box).text().toStdString(); }

void QtPlatform::SetBoxText(app::EditBox box, const std::string& text) {
  main_.Box(box).setText(QString::fromStdString(text));
}

void QtPlatform::SetTimerPeriod(app::Timer timer, std::int32_t milliseconds) {
  // Without X there are no key grabs to ask for again.
  if (timer == app::Timer::kHotKeyRetry && hot_keys_ == nullptr) return;
  timers_.SetPeriod(timer, milliseconds);
}

void QtPlatform::MarkBox(app::EditBox box, bool marked) { main_.MarkBox(box, marked); }

app::Size QtPlatform::ScreenSize() { return screen_.ScreenSize(); }

Bytes QtPlatform::Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return screen_.Capture(x, y, width, height);
}

app::Point QtPlatform::PointerPosition() { return screen_.PointerPosition(); }

void QtPlatform::ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

std::optional<std::string> QtPlatform::AskSavePath(const app::SaveDialogSettings& settings) {
  return host::AskSavePath(&main_, settings);
}

void QtPlatform::ShowMessage(const std::string& title, const std::string& text) {
  QMessageBox::warning(DialogParent(), QString::fromStdString(title), QString::fromStdString(text));
}

QWidget* QtPlatform::DialogParent() {
  // Over the dialog that is open, if any: a message about it shows on top.
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr ? modal : &main_;
}

app::ScreenRect QtPlatform::PrimaryMonitor() { return screen_.PrimaryMonitor(); }

bool QtPlatform::RememberedChoice(app::Choice choice, bool fallback) {
  QSettings settings("moyuan", "moyuan");
  return settings.value(ChoiceKey(choice), fallback).toBool();
}

void QtPlatform::RememberChoice(app::Choice choice, bool on) {
  QSettings settings("moyuan", "moyuan");
  settings.setValue(ChoiceKey(choice), on);
}

std::int32_t QtPlatform::RememberedNumber(app::Choice choice, std::int32_t fallback) {
  QSettings settings("moyuan", "moyuan");
  bool ok = false;
  const int value = settings.value(ChoiceKey(choice), fallback).toInt(&ok);
  return ok ? value : fallback;
}

void QtPlatform::RememberNumber(app::Choice choice, std::int32_t value) {
  QSettings settings("moyuan", "moyuan");
  settings.setValue(ChoiceKey(choice), value);
}

std::string QtPlatform::RememberedFolder() {
  QSettings settings("moyuan", "moyuan");
  return settings.value(QStringLiteral("save_folder")).toString().toStdString();
}

void QtPlatform::RememberFolder(const std::string& folder) {
  QSettings settings("moyuan", "moyuan");
  settings.setValue(QStringLiteral("save_folder"), QString::fromStdString(folder));
}

std::string QtPlatform::SpoolFolder() { return app::DefaultSpoolFolder(); }

bool QtPlatform::AskYesNo(const std::string& title, const std::string& text) {
  return QMessageBox::question(&main_, QString::fromStdString(title), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

app::SaveChoice QtPlatform::AskSaveOrDiscard(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::NoButton, &main_);
  box.setObjectName(QStringLiteral("save_or_discard"));
  QPushButton* save = box.addButton(QCoreApplication::translate("moyuan::host::QtPlatform", "保存"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QCoreApplication::translate("moyuan::host::QtPlatform", "不保存(&N)"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QCoreApplication::translate("moyuan::host::QtPlatform", "取消"), QMessageBox::RejectRole);
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);  // also the window manager's close
  box.exec();
  if (box.clickedButton() == save) return app::SaveChoice::kSave;
  if (box.clickedButton() == discard) return app::SaveChoice::kDiscard;
  return app::SaveChoice::kCancel;
}

void QtPlatform::BringDialogForward() {
  QWidget* dialog = QApplication::activeModalWidget();
  if (dialog == nullptr) return;
  dialog->raise();
  dialog->activateWindow();
  if (x11_ != nullptr) ActivateX11Window(*x11_, static_cast<xcb_window_t>(dialog->winId()));
}

void QtPlatform::SaveProgress(std::size_t done, std::size_t total) {
  // A dialog only for saves that take a while; events keep running so the
  // window is redrawn (the dialog is modal, and the recorder ignores F1 and
  // F2 while it saves).
  if (done <= 1 || !save_start_.isValid()) {
    save_start_.start();
    progress_.reset();
  }
  if (done >= total) {
    progress_.reset();
    save_start_.invalidate();
    return;
  }
  if (progress_ == nullptr) {
    if (save_start_.elapsed() < 500) return;
    progress_ = std::make_unique<QProgressDialog>(QCoreApplication::translate("moyuan::host::QtPlatform", "正在保存录象图片……"), QString(), 0, 1000, &main_);
    progress_->setWindowTitle(QCoreApplication::translate("moyuan::host::QtPlatform", "保存录象图片"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    progress_->show();
  }
  progress_->setValue(static_cast<int>(1000.0 * static_cast<double>(done) / static_cast<double>(total)));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtPlatform::ShowReview(app::ReviewSession& session) {
  ReviewWindow window(session, &main_);
  window.exec();
}

}  // namespace moyuan::host
