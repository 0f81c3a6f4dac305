// HelpWindow: a borderless 256 x 217 panel owned by MainWindow, with a
// photograph stretched over it, the usage text (透明标签1), the button
// "我明白了" (start_button) and a contact line (透明标签2).
#pragma once

#include <QPixmap>
#include <QWidget>

namespace moyuan::host {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 217;

  // Made hidden; destroyed with `owner`.
  explicit HelpWindow(QWidget* owner);

 signals:
  void Understood();  // start_button "我明白了"

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap background_;
};

}  // namespace moyuan::host
