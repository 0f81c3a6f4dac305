#include "host/qt/countdown_overlay.h"

#include <algorithm>

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>

namespace moyuan::host {
namespace {

// The square's side: large enough to read across the room, smaller on a
// small rectangle (but never unreadable).
constexpr int kLargestSide = 200;
constexpr int kSmallestSide = 64;

}  // namespace

CountdownOverlay::CountdownOverlay() = default;

CountdownOverlay::~CountdownOverlay() = default;

void CountdownOverlay::Show(const app::ScreenRect& area, std::int32_t seconds) {
  if (!label_) {
    // On X11 a window the window manager leaves alone, placed where we say.
    // A Wayland compositor places windows itself and gives a popup only to
    // a parent that is shown (MainWindow is hidden): there it is a
    // frameless window of its own, wherever the compositor puts it.
    const bool wayland = QGuiApplication::platformName() == QLatin1String("wayland");
    const Qt::WindowFlags kind = wayland ? Qt::WindowFlags(Qt::Window)
                                         : Qt::WindowFlags(Qt::ToolTip | Qt::X11BypassWindowManagerHint);
    label_ = std::make_unique<QLabel>(nullptr, kind | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                   Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    label_->setObjectName(QStringLiteral("countdown_overlay"));
    label_->setAttribute(Qt::WA_ShowWithoutActivating);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setFocusPolicy(Qt::NoFocus);
    label_->setAlignment(Qt::AlignCenter);
    label_->setAutoFillBackground(true);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::WindowText, Qt::white);
    label_->setPalette(palette);
  }
  // Qt's pixels are the screen's unless Qt scales.
  const QScreen* primary = QGuiApplication::primaryScreen();
  const double scale = primary != nullptr && primary->devicePixelRatio() > 0 ? primary->devicePixelRatio() : 1.0;
  const int width = static_cast<int>(area.width / scale);
  const int height = static_cast<int>(area.height / scale);
  const int side = std::clamp(std::min(width, height) * 2 / 3, kSmallestSide, kLargestSide);
  QFont font = label_->font();
  font.setPixelSize(side * 3 / 4);
  font.setBold(true);
  label_->setFont(font);
  label_->setText(QString::number(seconds));
  // A fixed size: a tiling compositor floats such a window instead of
  // giving it a tile.
  label_->setFixedSize(side, side);
  label_->move(static_cast<int>(area.left / scale) + (width - side) / 2,
               static_cast<int>(area.top / scale) + (height - side) / 2);
  label_->show();
  label_->raise();
}

void CountdownOverlay::Hide() {
  if (label_) label_->hide();
}

bool CountdownOverlay::Shown() const { return label_ && label_->isVisible(); }

}  // namespace moyuan::host
