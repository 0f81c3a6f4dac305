// MainWindow, "墨鸢动画录制": the rectangle's four edge boxes, the delay box,
// the start, stop, pick and help buttons. A fixed-size window with minimise
// and close buttons, centred on the screen when it is made. Every control
// carries its layout name as objectName ("编辑框2", "超级按钮1", ...).
#pragma once

#include <QWidget>

class QAction;
class QLineEdit;
class QPushButton;

// Declared here rather than included: moc cannot read app/platform.h.
namespace moyuan::app {
enum class EditBox;
struct WindowRect;
}  // namespace moyuan::app

namespace moyuan::host {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // The client size that an outer size of 256 x 205 with a fixed border and
  // a normal title bar leaves.
  static constexpr int kClientWidth = 250;
  static constexpr int kClientHeight = 180;

  MainWindow();

  QLineEdit& Box(app::EditBox box) const;
  // Outer rectangle (frame included) in screen pixels.
  app::WindowRect OuterRect() const;
  // "精细色彩" in the window's context menu, with a check mark.
  QAction& FineColorsAction() const { return *fineColors_; }
  QAction& OptimizedSavingAction() const { return *optimizedSaving_; }

 signals:
  void startClicked();    // 按钮1
  void stopClicked();     // 按钮2
  void helpClicked();     // 超级按钮2
  void pickPressed();     // 超级按钮1, left button down
  void pickReleased();    // 超级按钮1, left button up (wherever)
  void moved();           // position changed
  void contextMenuOpening();  // the context menu is about to show its entries

 protected:
  void moveEvent(QMoveEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QLineEdit* boxes_[5] = {};
  QAction* fineColors_ = nullptr;
  QAction* optimizedSaving_ = nullptr;
};

}  // namespace moyuan::host
