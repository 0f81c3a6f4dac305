/*
 * Shows a full-screen picture of the screen (or a dim translucent fill when there is none), lets
 * the user drag a rectangle with the left button, and hands that rectangle to the Done callback in
 * screen pixels. Open puts the overlay on the heap with no parent, and WA_DeleteOnClose frees it
 * once Finish closes it. Presses and moves update from_ and to_, paintEvent redraws from them, and
 * a release or Escape ends it through Finish.
 */
#include "host/qt/pick_overlay.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace moyuan::host {

void PickOverlay::Open(QImage screen, Done done) {
  auto* overlay = new PickOverlay(std::move(screen), std::move(done));
  overlay->showFullScreen();
  overlay->activateWindow();
  overlay->setFocus();
}

PickOverlay::PickOverlay(QImage screen, Done done)
    : QWidget(nullptr), screen_(std::move(screen)), done_(std::move(done)) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // See-through only without a picture of the screen to show.
  if (screen_.isNull()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QCoreApplication::translate("moyuan::host::MainWindow", "寻找位置"));
  setCursor(Qt::CrossCursor);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

QRect PickOverlay::Dragged() const { return QRect(from_, to_).normalized(); }

void PickOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Source mode makes the translucent fill replace the window's contents instead of blending onto
  // them, and later lets the transparent fill clear the dimming inside the rectangle.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (screen_.isNull()) {
    painter.fillRect(rect(), QColor(0, 0, 0, 70));
  } else {
    painter.drawImage(rect(), screen_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(rect(), QColor(0, 0, 0, 70));
  }
  if (!dragging_) return;
  const QRect picked = Dragged();
  if (screen_.isNull()) {
    painter.fillRect(picked, Qt::transparent);
  } else {
    // Maps widget coordinates to picture pixels: a 3840-wide picture on a 1920-wide overlay gives
    // sx 2, so a rectangle at x 100, width 50 is drawn from picture x 200, width 100; max(1, ...)
    // keeps a zero size from dividing by zero.
    const double sx = static_cast<double>(screen_.width()) / std::max(1, width());
    const double sy = static_cast<double>(screen_.height()) / std::max(1, height());
    painter.drawImage(picked, screen_,
                      QRectF(picked.x() * sx, picked.y() * sy, picked.width() * sx, picked.height() * sy));
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setPen(QPen(QColor(255, 40, 40), 1));
  painter.drawRect(picked.adjusted(-1, -1, 0, 0));
}

void PickOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  from_ = to_ = event->position().toPoint();
  update();
}

void PickOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  to_ = event->position().toPoint();
  update();
}

void PickOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  to_ = event->position().toPoint();
  dragging_ = false;
  // The corners the user dragged between, in the screen's own pixels (the
  // captured pictures' pixels where the desktop scales windows up).
  const double scale = devicePixelRatioF();
  const auto pixel = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
  // Makes the corners relative to the overlay's own screen rather than the whole virtual desktop.
  const QPoint origin = mapToGlobal(QPoint(0, 0)) - (screen() ? screen()->geometry().topLeft() : QPoint());
  if (from_.x() == to_.x() || from_.y() == to_.y()) {
    update();  // a click, not a rectangle: go on picking
    return;
  }
  Picked picked;
  // With scale 2, origin (0,0), from (10,20) and to (5,40): left 10, top 40, right 20, bottom 80.
  picked.left = pixel(std::min(from_.x(), to_.x()) + origin.x());
  picked.top = pixel(std::min(from_.y(), to_.y()) + origin.y());
  picked.right = pixel(std::max(from_.x(), to_.x()) + origin.x());
  picked.bottom = pixel(std::max(from_.y(), to_.y()) + origin.y());
  Finish(picked);
}

void PickOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Finish(std::nullopt);
    return;
  }
  QWidget::keyPressEvent(event);
}

void PickOverlay::Finish(std::optional<Picked> picked) {
  // The callback is taken out before close, so a second Finish finds done_ empty and the callback
  // runs at most once.
  Done done = std::move(done_);
  done_ = nullptr;
  close();
  if (done) done(picked);
}

}  // namespace moyuan::host
