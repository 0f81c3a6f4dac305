// A button with a caption and a hover tooltip that reports the left mouse
// button's press and release as they happen. The release is reported
// wherever the pointer is let go: Qt keeps sending the mouse to the widget
// that took the press until the button comes up.
#pragma once

#include <QPushButton>

namespace moyuan::host {

class PressReleaseButton : public QPushButton {
  Q_OBJECT

 public:
  PressReleaseButton(const QString& caption, QWidget* parent);

 signals:
  void LeftPressed();
  void LeftReleased();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace moyuan::host
