/*
 * Paints a TransparentLabel's lines with no background: each non-blank line is drawn four times in
 * the halo colour, shifted one pixel left, right, up and down, then once in the ink colour on top.
 */
#include "host/qt/transparent_label.h"

#include <QPainter>

namespace moyuan::host {

TransparentLabel::TransparentLabel(const QString& text, const QFont& font, QColor ink, QColor halo,
                                   QWidget* parent)
    : QWidget(parent), lines_(text.split('\n')), ink_(ink), halo_(halo) {
  setFont(font);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

void TransparentLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  // Lines are spaced by the font's pixel size when it has one, else by its metrics height; with
  // pixel size 12, the line at index 2 spans y 24 to 36.
  const int line_height = font().pixelSize() > 0 ? font().pixelSize() : fontMetrics().height();
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const QString& line = lines_[i];
    if (line.trimmed().isEmpty()) continue;
    // A single line sits in the middle of the label.
    const QRect cell = lines_.size() == 1 ? rect() : QRect(0, static_cast<int>(i) * line_height, width(), line_height);
    painter.setPen(halo_);
    for (const QPoint offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
      painter.drawText(cell.translated(offset), flags, line);
    }
    painter.setPen(ink_);
    painter.drawText(cell, flags, line);
  }
}

}  // namespace moyuan::host
