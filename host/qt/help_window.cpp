#include "host/qt/help_window.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPushButton>

#include "app/usage_text.h"
#include "host/qt/fonts.h"
#include "host/qt/transparent_label.h"

namespace moyuan::host {
namespace {

constexpr int kUsagePixels = 14;
constexpr int kContactPixels = 19;
const char* const kContactLine = QT_TRANSLATE_NOOP("moyuan::host::HelpWindow", "墨鸢项目 · Moyuan");

// Dark ink with a paper-coloured halo for the usage text over the sky and
// the hills; light text with a dark halo for the line over the dark foot.
const QColor kUsageInk(0x1c, 0x1c, 0x24);
const QColor kUsageHalo(0xf4, 0xf1, 0xe8, 0xb0);
const QColor kContactInk(0xf4, 0xf1, 0xe8);
const QColor kContactHalo(0x20, 0x20, 0x28, 0xa0);

}  // namespace

HelpWindow::HelpWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint),
      background_(QStringLiteral(":/help_background.jpg")) {
  setObjectName("HelpWindow");
  setWindowTitle(QString());
  setFixedSize(kWidth, kHeight);
  setAttribute(Qt::WA_ShowWithoutActivating);

  // Qt draws a line break for "\n" only.
  QString usage = QCoreApplication::translate("app", app::kUsageText);
  usage.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  auto* text = new TransparentLabel(usage, SongFont(kUsagePixels), kUsageInk, kUsageHalo, this);
  text->setObjectName(QStringLiteral("usage_label"));
  text->setGeometry(2, 2, 238, 182);

  auto* ok = new QPushButton(tr("我明白了"), this);
  ok->setObjectName(QStringLiteral("understood_button"));
  ok->setGeometry(157, 164, 64, 24);
  connect(ok, &QPushButton::clicked, this, &HelpWindow::Understood);

  auto* contact = new TransparentLabel(tr(kContactLine), SongFont(kContactPixels, true),
                                       kContactInk, kContactHalo, this);
  contact->setObjectName(QStringLiteral("contact_label"));
  contact->setGeometry(32, 190, 184, 24);

  // Created now, hidden, as a window of its own, so that it can be placed
  // before it is first shown.
  // (create(), not winId(): the latter would make every sibling control of
  // MainWindow a native window too.)
  hide();
  create();
}

void HelpWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (background_.isNull()) {
    painter.fillRect(rect(), palette().window());
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(rect(), background_);
}

}  // namespace moyuan::host
