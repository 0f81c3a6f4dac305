/*
 * Shows a tray icon while the main window is hidden, driven by an event filter on that window. The
 * icon's click and its menu entries call the stop and pause callbacks from zero-delay timers, so
 * they run after the tray's own handler has returned. The tooltip is set by ShowPaused and
 * ShowCountdown. The destructor removes the filter.
 */
#include "host/session/recording_tray.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace moyuan::host {
namespace {

// A red dot: something is being recorded.
QIcon RecordingIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  // The dot has a diameter of 22 on a 32-pixel transparent square, leaving a 5-pixel margin on
  // each side.
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x60, 0x10, 0x10), 2));
  painter.setBrush(QColor(0xd8, 0x20, 0x20));
  painter.drawEllipse(QRectF(5, 5, 22, 22));
  return QIcon(pixmap);
}

}  // namespace

RecordingTray::RecordingTray(QWidget& main, std::function<void()> stop, std::function<void()> pause)
    : main_(main), stop_(std::move(stop)), pause_(std::move(pause)) {
  // Parented to the main window, so Qt deletes it with that window; tray_ is owned by this object.
  menu_ = new QMenu(&main_);
  QObject::connect(menu_->addAction(QCoreApplication::translate("moyuan::host::RecordingTray", "停止")), &QAction::triggered, this, [this] { StopSoon(); });
  QObject::connect(menu_->addAction(QCoreApplication::translate("moyuan::host::RecordingTray", "暂停/继续")), &QAction::triggered, this, [this] {
    // Deferred like the stop, so the pause runs outside the menu's handler.
    QTimer::singleShot(0, this, [this] {
      if (pause_) pause_();
    });
  });
  tray_ = new QSystemTrayIcon(RecordingIcon(), this);
  ShowPaused(false);
  tray_->setContextMenu(menu_);
  QObject::connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason how) {
    // Only a plain click stops the recording; other activation reasons are ignored.
    if (how == QSystemTrayIcon::Trigger) StopSoon();
  });
  main_.installEventFilter(this);
}

// Removed so the window never calls into a destroyed filter.
RecordingTray::~RecordingTray() { main_.removeEventFilter(this); }

bool RecordingTray::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &main_) {
    // Hidden for a recording (a minimised window stays "visible").
    if (event->type() == QEvent::Hide && !main_.isVisible()) {
      ShowPaused(false);  // a new recording
      tray_->show();
    }
    // The window coming back hides the tray icon again.
    if (event->type() == QEvent::Show) tray_->hide();
  }
  // The event is always passed on and never consumed.
  return QObject::eventFilter(watched, event);
}

void RecordingTray::ShowPaused(bool paused) {
  tray_->setToolTip(paused ? QCoreApplication::translate("moyuan::host::RecordingTray", "墨鸢动画录制：已暂停，单击停止")
                           : QCoreApplication::translate("moyuan::host::RecordingTray", "墨鸢动画录制：正在录制，单击停止"));
}

void RecordingTray::ShowCountdown(std::int32_t seconds) {
  // Zero or less ends the countdown and restores the recording tooltip.
  if (seconds <= 0) {
    ShowPaused(false);
    return;
  }
  tray_->setToolTip(QCoreApplication::translate("moyuan::host::RecordingTray", "墨鸢动画录制：%1 秒后开始录制，单击取消")
                        .arg(seconds));
}

void RecordingTray::StopSoon() {
  // Out of the tray's own handler: the stop opens the save dialog.
  QTimer::singleShot(0, this, [this] {
    if (stop_) stop_();
  });
}

}  // namespace moyuan::host
