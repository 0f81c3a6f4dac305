// Picking the capture rectangle where a program cannot follow the pointer
// over other windows (Wayland): a window over the whole screen on which the
// user drags the rectangle. It shows the screen as captured when it opened,
// dimmed outside the rectangle (see-through where there is no such picture
// and the desktop composes translucent windows). Releasing the button ends
// it with the rectangle; Escape ends it with none.
#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace moyuan::host {

class PickOverlay final : public QWidget {
 public:
  // Screen pixels; right and bottom exclusive, as in the edit boxes.
  struct Picked {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
  };
  using Done = std::function<void(std::optional<Picked>)>;

  // Shows itself over the whole screen; deletes itself when done. `screen`
  // is a picture of the whole screen, or a null image.
  static void Open(QImage screen, Done done);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PickOverlay(QImage screen, Done done);
  void Finish(std::optional<Picked> picked);
  QRect Dragged() const;

  QImage screen_;
  Done done_;
  bool dragging_ = false;
  QPoint from_;
  QPoint to_;
};

}  // namespace moyuan::host
