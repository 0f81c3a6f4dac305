/*
 * Shows Qt's own save dialog, set up from app::SaveDialogSettings, and returns the chosen path.
 * QtNameFilters turns the settings' description|pattern string into Qt name filters. AskSavePath
 * builds a SaveFileDialog, which selects the suggested name up to its extension once shown and,
 * when asked to, refuses a path whose folder does not exist while keeping the dialog open.
 */
#include "host/qt/save_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace moyuan::host {
namespace {

class SaveFileDialog : public QFileDialog {
 public:
  SaveFileDialog(QWidget* parent, bool folder_must_exist)
      : QFileDialog(parent), folder_must_exist_(folder_must_exist) {}

  // The suggested name is selected up to its extension, so that typing
  // replaces it and keeps ".gif".
  void SelectNameWhenShown(const QString& name) { name_ = name; }

  // The name edit is filled in only after the show has been processed, so the selection is made
  // from a zero-delay timer. It is skipped when the edit cannot be found or the user has already
  // changed its text.
  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    if (name_.isEmpty()) return;
    QTimer::singleShot(0, this, [this] {
      auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (edit == nullptr || edit->text() != name_) return;
      const qsizetype dot = name_.lastIndexOf('.');
      edit->setFocus();
      // For "clip.gif" the dot is at 4, so characters 0 to 4 are selected; a name with no dot, or
      // only a leading one such as ".gif", is selected whole.
      edit->setSelection(0, static_cast<int>(dot > 0 ? dot : name_.size()));
    });
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (folder_must_exist_ && !files.isEmpty()) {
      const QFileInfo chosen(files.first());
      // A chosen folder passes. Otherwise the folder holding the named file must exist; if it does
      // not, the warning is shown and returning without accept keeps the dialog open for another
      // try.
      if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir()) {
        QMessageBox::warning(this, windowTitle(),
                             QCoreApplication::translate("moyuan::host::SaveDialog", "路径不存在。\n%1\n请检查路径是否正确。")
                                 .arg(QDir::toNativeSeparators(chosen.absolutePath())));
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  bool folder_must_exist_;
  QString name_;
};

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  // Pieces are read in pairs: "GIF|*.gif;*.GIF" yields "GIF (*.gif *.GIF)", the semicolons
  // becoming the spaces Qt separates patterns with.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    const QString bracketed = '(' + patterns + ')';
    filters << (description.endsWith(bracketed) ? description : description + ' ' + bracketed);
  }
  if (parts.size() % 2 == 1 && !parts.back().isEmpty()) filters << parts.back();
  return filters;
}

std::optional<std::string> AskSavePath(QWidget* parent, const app::SaveDialogSettings& settings) {
  SaveFileDialog dialog(parent, settings.folder_must_exist);
  dialog.setObjectName(QStringLiteral("save_dialog"));
  dialog.setWindowTitle(QString::fromStdString(settings.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // prompt_overwrite is inverted into Qt's option, so false lets an existing file be replaced
  // without asking.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !settings.prompt_overwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = QtNameFilters(settings.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!settings.default_extension.empty()) {
    dialog.setDefaultSuffix(QString::fromStdString(settings.default_extension));
  }
  // The folder last saved in, while it is there; else the dialog's own.
  const QString folder = QString::fromStdString(settings.folder);
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
  if (!settings.file_name.empty()) {
    const QString name = QString::fromStdString(settings.file_name);
    dialog.selectFile(name);
    dialog.SelectNameWhenShown(name);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first().toStdString();
}

}  // namespace moyuan::host
