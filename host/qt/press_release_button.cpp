#include "host/qt/press_release_button.h"

#include <QMouseEvent>

namespace moyuan::host {

PressReleaseButton::PressReleaseButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

void PressReleaseButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  setDown(true);
  event->accept();
  emit LeftPressed();
}

void PressReleaseButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  setDown(false);
  event->accept();
  emit LeftReleased();
}

// QPushButton would let the button come up (and report a release) as soon as
// the pointer leaves it; here the press lasts until the button is let go.
void PressReleaseButton::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

}  // namespace moyuan::host
