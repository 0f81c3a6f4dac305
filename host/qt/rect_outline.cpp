/*
 * Keeps up to four bar widgets, made the first time they are needed and kept for reuse. Show turns
 * the area from screen pixels into Qt's pixels, asks app::OutlineBars for the bars around it, then
 * places and raises one widget per bar and hides the slots left over. Hide hides every bar without
 * destroying it. Holds compares a widget against the four slots.
 */
#include "host/qt/rect_outline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "app/outline.h"

namespace moyuan::host {
namespace {

// A red that stands out on most screens.
const QColor kOutlineColor(0xff, 0x30, 0x30);

std::unique_ptr<QWidget> MakeBar() {
  // Each bar is a top-level widget with no parent, owned only by its slot in bars_.
  auto bar = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                    Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                                                    Qt::WindowTransparentForInput);
  bar->setObjectName(QStringLiteral("rect_outline"));
  bar->setAttribute(Qt::WA_ShowWithoutActivating);
  bar->setAttribute(Qt::WA_TransparentForMouseEvents);
  bar->setFocusPolicy(Qt::NoFocus);
  // Filling the background with the palette's Window colour paints the whole bar solid red without
  // any paint handler.
  bar->setAutoFillBackground(true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, kOutlineColor);
  bar->setPalette(palette);
  return bar;
}

}  // namespace

RectOutline::RectOutline() = default;

RectOutline::~RectOutline() = default;

void RectOutline::Show(const app::ScreenRect& area, app::Size screen) {
  // On Wayland it returns at once, so bars from an earlier Show stay as they were.
  if (QGuiApplication::platformName() == QLatin1String("wayland")) return;
  // Qt places windows in its own pixels, which are the screen's unless Qt
  // scales. Scaled, the outline goes around the smallest rectangle of Qt's
  // pixels that holds the area, so it still never covers any of it.
  const QScreen* primary = QGuiApplication::primaryScreen();
  // Worked case at ratio 2: left 101 and width 51 give down(101) = 50 and up(152) = 76, so width
  // 26. In screen pixels that spans 100 to 152 and still holds 101 to 152.
  const double scale = primary != nullptr && primary->devicePixelRatio() > 0 ? primary->devicePixelRatio() : 1.0;
  const auto down = [scale](double v) { return static_cast<std::int32_t>(std::floor(v / scale)); };
  const auto up = [scale](double v) { return static_cast<std::int32_t>(std::ceil(v / scale)); };
  const std::int32_t left = down(area.left);
  const std::int32_t top = down(area.top);
  const app::ScreenRect held{left, top, up(static_cast<double>(area.left) + area.width) - left,
                             up(static_cast<double>(area.top) + area.height) - top};
  const std::vector<app::ScreenRect> bars =
      app::OutlineBars(held, {down(screen.width), down(screen.height)}, std::max(1, up(app::kOutlineThickness)));
  // Slots past the number of bars returned are hidden, not destroyed, so a later Show can reuse
  // them.
  for (std::size_t i = 0; i < bars_.size(); ++i) {
    if (i >= bars.size()) {
      if (bars_[i]) bars_[i]->hide();
      continue;
    }
    if (!bars_[i]) bars_[i] = MakeBar();
    bars_[i]->setGeometry(bars[i].left, bars[i].top, bars[i].width, bars[i].height);
    bars_[i]->show();
    // Raised on every Show, so the bar stays above windows that opened after it.
    bars_[i]->raise();
  }
}

void RectOutline::Hide() {
  for (const auto& bar : bars_) {
    if (bar) bar->hide();
  }
}

bool RectOutline::Holds(const QWidget* window) const {
  for (const auto& bar : bars_) {
    if (bar.get() == window) return true;
  }
  return false;
}

}  // namespace moyuan::host
