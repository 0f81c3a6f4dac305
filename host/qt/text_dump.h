// For the tests only: with MOYUAN_DUMP_TEXTS=FILE in the environment,
// every window that shows appends its visible texts to FILE, one a line
// ("object name<TAB>text", line breaks as "\n"): its title, and the
// captions, texts and tool tips of its visible controls and the entries of
// a menu. tests/e2e reads them to check the window's language.
#pragma once

class QApplication;

namespace moyuan::host {

// Starts the dump when the environment asks for it.
void DumpShownTextsIfAsked(QApplication& application);

}  // namespace moyuan::host
