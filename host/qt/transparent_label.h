// A label drawn straight over its parent's background picture: no fill of
// its own, one line per "\n", every line exactly one character height apart
// (as a bitmap Song face sets them; a single line is centred), and a soft halo of `halo` around the
// glyphs so the text stays readable over light and dark parts of a photo.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

namespace moyuan::host {

class TransparentLabel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ Text)

 public:
  TransparentLabel(const QString& text, const QFont& font, QColor ink, QColor halo, QWidget* parent);

  QString Text() const { return lines_.join('\n'); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList lines_;
  QColor ink_;
  QColor halo_;
};

}  // namespace moyuan::host
