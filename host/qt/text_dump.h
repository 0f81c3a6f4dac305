// For the tests only: with MOYUAN_DUMP_TEXTS=FILE in the environment,
// every window that shows appends its visible texts to FILE, one a line
// ("object name<TAB>text<TAB>text width<TAB>control width", line breaks as
// "\n", widths in pixels, 0 where they mean nothing): its title, and the
// captions, texts and tool tips of its visible controls and the entries of
// a menu. tests/e2e reads them to check the window's language and that
// each caption fits its control.
#pragma once

class QApplication;
class QWidget;

namespace moyuan::host {

// Starts the dump when the environment asks for it.
void DumpShownTextsIfAsked(QApplication& application);

// A window whose texts changed while it shows (a figure worked out late)
// has them dumped again, when the dump runs.
void TextsChanged(QWidget& window);

}  // namespace moyuan::host
