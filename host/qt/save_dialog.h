// 通用对话框1: the save-file dialog, Qt's own (not the desktop's) so that it
// behaves the same everywhere and can be driven from tests.
#pragma once

#include <optional>
#include <string>

#include <QStringList>

#include "app/platform.h"

class QWidget;

namespace moyuan::host {

// Modal over `parent`; the full path chosen, or nothing when cancelled.
std::optional<std::string> AskSavePath(QWidget* parent, const app::SaveDialogSettings& settings);

// "GIF图片(*.gif)|*.gif" -> {"GIF图片(*.gif)"}: description|pattern pairs as
// Qt's name filters (the pattern is added in brackets when the description
// does not already end with it).
QStringList QtNameFilters(const std::string& filter);

}  // namespace moyuan::host
