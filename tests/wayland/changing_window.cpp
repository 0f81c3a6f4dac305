// moyuan-changing-window: a 240 x 160 window (app id "moyuan-test-window")
// with a fixed 10-pixel magenta frame whose inside changes colour every
// 50 ms, so a screen capture has something that moves and something that
// must come out exact. Prints "shown" once it has been drawn.
#include <cstdio>

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

const QColor kFrame(255, 0, 255);
const QColor kInside[] = {QColor(0, 0, 0), QColor(255, 255, 255), QColor(0, 128, 255), QColor(255, 128, 0)};

class ChangingWindow : public QWidget {
 public:
  ChangingWindow() {
    setFixedSize(240, 160);
    setWindowTitle("moyuan test window");
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      ++step_;
      update();
    });
    timer->start(50);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), kFrame);
    painter.fillRect(rect().adjusted(10, 10, -10, -10), kInside[step_ % 4]);
    if (!shown_) {
      shown_ = true;
      std::puts("shown");
      std::fflush(stdout);
    }
  }

 private:
  int step_ = 0;
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName("moyuan-test-window");
  ChangingWindow window;
  window.show();
  return app.exec();
}
