/*
 * Writes the visible texts of each shown window to a file for tests. DumpShownTextsIfAsked
 * installs a TextDump event filter on the application only when MOYUAN_DUMP_TEXTS names a file,
 * and sets the shared flag that lets TextsChanged post its private event. The filter dumps a
 * window once its show has been processed, and again whenever that event arrives.
 */
#include "host/qt/text_dump.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace moyuan::host {
namespace {

// Posted to a window by TextsChanged; only the dump asks for it.
const QEvent::Type kTextsChanged = static_cast<QEvent::Type>(QEvent::registerEventType());
bool dumping = false;

class TextDump : public QObject {
 public:
  TextDump(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && window != nullptr && window->isWindow()) {
      // After the show has finished: a menu or a message box fills itself in.
      QTimer::singleShot(0, window, [this, window] { Dump(*window); });
    }
    if (event->type() == kTextsChanged && window != nullptr) {
      Dump(*window);
      // The private event is consumed here, so no widget ever receives it.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Dump(const QWidget& window) {
    QFile file(path_);
    // The file is reopened in append mode for each dump, so later windows add lines after earlier
    // ones; a file that cannot be opened drops that dump without a word.
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    const auto line = [&file](const QObject& from, QString text, int text_width = 0, int width = 0) {
      if (text.trimmed().isEmpty()) return;
      text.replace('\n', QStringLiteral("\\n"));
      file.write(QStringLiteral("%1\t%2\t%3\t%4\n").arg(from.objectName(), text).arg(text_width).arg(width).toUtf8());
    };
    line(window, window.windowTitle());
    QList<const QWidget*> widgets{&window};
    for (const QWidget* child : window.findChildren<QWidget*>()) {
      if (child->isVisibleTo(&window)) widgets << child;
    }
    for (const QWidget* widget : widgets) {
      // QLabel, QAbstractButton, QLineEdit, QSpinBox; TransparentLabel's
      // "text"; the item a QComboBox shows.
      QVariant text = widget->property("text");
      if (!text.isValid()) text = widget->property("currentText");
      // The window's own text property is skipped because its title was written above; every
      // widget, the window included, still gets a tool tip line.
      if (widget != &window && text.canConvert<QString>()) {
        const QString shown = text.toString();
        line(*widget, shown, widget->fontMetrics().horizontalAdvance(shown), widget->width());
      }
      line(*widget, widget->toolTip());
    }
    if (const auto* menu = qobject_cast<const QMenu*>(&window)) {
      for (const QAction* action : menu->actions()) line(*action, action->text());
    }
  }

  QString path_;
};

}  // namespace

void DumpShownTextsIfAsked(QApplication& application) {
  const QString path = qEnvironmentVariable("MOYUAN_DUMP_TEXTS");
  if (path.isEmpty()) return;
  application.installEventFilter(new TextDump(path, &application));
  dumping = true;
}

void TextsChanged(QWidget& window) {
  if (dumping) QCoreApplication::postEvent(&window, new QEvent(kTextsChanged));
}

}  // namespace moyuan::host
