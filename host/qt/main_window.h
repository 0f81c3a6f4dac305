// MainWindow, "墨鸢动画录制": the rectangle's four edge boxes, the delay box,
// the start, stop, pick and help buttons. A fixed-size window with minimise
// and close buttons, centred on the screen when it is made. Every control
// carries its layout name as objectName ("left_edge_box", "pick_button", ...).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include <QWidget>

#include "app/platform.h"

class QAction;
class QLineEdit;
class QPushButton;


namespace moyuan::host {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // The client size that an outer size of 256 x 205 with a fixed border and
  // a normal title bar leaves: the Chinese window's. Captions that need more
  // room (the English ones) widen their controls and the window with them.
  static constexpr int kClientWidth = 250;
  static constexpr int kClientHeight = 180;

  MainWindow();

  QLineEdit& Box(app::EditBox box) const;
  // A box whose text a start refused stands out (a red ground) and takes
  // the focus with its text selected; typing in it takes the mark off.
  void MarkBox(app::EditBox box, bool marked);
  // Asked before the window closes (its close button, the window
  // manager's close); false keeps it open.
  void SetCloseGuard(std::function<bool()> may_close) { may_close_ = std::move(may_close); }
  // Outer rectangle (frame included) in screen pixels.
  app::WindowRect OuterRect() const;
  // "精细色彩" in the window's context menu, with a check mark.
  QAction& FineColorsAction() const { return *fine_colors_; }
  QAction& OptimizedSavingAction() const { return *optimized_saving_; }
  // "按延时实时录制", with a check mark.
  QAction& RealTimeAction() const { return *real_time_; }
  // "保存前查看", with a check mark.
  QAction& ReviewAction() const { return *review_; }
  // The "倒计时" submenu's choices, one checked: the seconds and the entry.
  using CountdownChoices = std::array<std::pair<std::int32_t, QAction*>, 3>;
  const CountdownChoices& CountdownActions() const { return countdown_; }
  // "录制窗口" and "显示鼠标点击", with check marks. Where the desktop does
  // not let us have them they are greyed, the reason in their text and
  // tooltip (SetUnavailable).
  QAction& RecordWindowAction() const { return *record_window_; }
  QAction& ShowClicksAction() const { return *show_clicks_; }
  // "显示按键", last in the menu, greyed the same way where the desktop does
  // not tell us the keys.
  QAction& ShowKeysAction() const { return *show_keys_; }
  // `action` greyed with `why` added to its caption and as its tooltip.
  static void SetUnavailable(QAction& action, const QString& why);

 signals:
  void StartClicked();    // start_button
  void StopClicked();     // stop_button
  void HelpClicked();     // help_button
  void PickPressed();     // pick_button, left button down
  void PickReleased();    // pick_button, left button up (wherever)
  void Moved();           // position changed
  void ContextMenuOpening();  // the context menu is about to show its entries

 protected:
  void moveEvent(QMoveEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* boxes_[5] = {};
  QAction* fine_colors_ = nullptr;
  QAction* optimized_saving_ = nullptr;
  QAction* real_time_ = nullptr;
  QAction* record_window_ = nullptr;
  QAction* show_clicks_ = nullptr;
  QAction* review_ = nullptr;
  QAction* show_keys_ = nullptr;
  CountdownChoices countdown_{};
  std::function<bool()> may_close_;
};

}  // namespace moyuan::host
