/*
 * Builds the help panel as a frameless tool window over a photograph: a usage label, a button
 * whose click emits understood, and a contact line. Both text lines are labels with transparent
 * backgrounds, so the picture shows through them. The constructor leaves the window hidden.
 * paintEvent draws the picture stretched over the whole window, or fills it with the palette's
 * window colour when the image resource did not load.
 */
#include "host/help_window.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "host/fonts.h"

namespace moyuan::host {
namespace {

constexpr int kUsagePixels = 14;
constexpr int kContactPixels = 19;
const char* const kContactLine = "墨鸢动画录制 · Moyuan";

// Ink on the pale sky, lighter ink for the line over the hills.
const QColor kUsageInk(0x1c, 0x1c, 0x24);
const QColor kContactInk(0xf4, 0xf1, 0xe8);

// Makes a child label that draws only plain text in `ink`. The translucent attribute and the lack
// of auto-fill let whatever lies behind it, the background photograph here, show through.
QLabel* TransparentLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                         const QColor& ink) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setAutoFillBackground(false);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ink);
  label->setPalette(palette);
  return label;
}

}  // namespace

const char* const HelpWindow::kUsageText =
    "    使用方法:首先按住寻找位置，移\r\n\r\n"
    "    动到你指定的开始位置松开，再\r\n \r\n"
    "    移动鼠标到你指定的结束位置按\r\n \r\n"
    "    快捷键F3，就获取了你要录制动\r\n\r\n"
    "    画的宽度和高度，相信你行的\r\n。\r\n"
    "    接着按开始或者F1就可以录制\r\n\r\n"
    "    动画了，按F2停止\r\n";

HelpWindow::HelpWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint),
      background_(QStringLiteral(":/help_background.jpg")) {
  setObjectName("HelpWindow");
  setWindowTitle(QString());
  setFixedSize(kWidth, kHeight);
  // Shown without taking the focus from the window that owns it.
  setAttribute(Qt::WA_ShowWithoutActivating);

  // Qt draws a line break for "\n" only.
  QString usage = QString::fromUtf8(kUsageText);
  usage.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QLabel* text = TransparentLabel(this, "透明标签1", usage, SongFont(kUsagePixels), kUsageInk);
  // Fixed pixel places inside the kWidth by kHeight panel. The button at 157,164 overlaps this
  // label's area, and since it is created later it sits above it.
  text->setGeometry(2, 2, 238, 182);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* ok = new QPushButton(QString::fromUtf8("我明白了"), this);
  ok->setObjectName(QString::fromUtf8("按钮1"));
  ok->setGeometry(157, 164, 64, 24);
  connect(ok, &QPushButton::clicked, this, &HelpWindow::understood);

  QLabel* contact = TransparentLabel(this, "透明标签2", QString::fromUtf8(kContactLine),
                                     SongFont(kContactPixels, true), kContactInk);
  contact->setGeometry(32, 190, 184, 24);
  contact->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  hide();
}

void HelpWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (background_.isNull()) {
    painter.fillRect(rect(), palette().window());
    return;
  }
  // The picture is stretched to the window's size, so smooth filtering softens the scaling.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(rect(), background_);
}

}  // namespace moyuan::host
