// The recorder with its window: MainWindow shown, HelpWindow loaded hidden,
// F1, F2 and F3 registered, and the event loop run until MainWindow closes.
#pragma once

namespace moyuan::host {

// The program's exit status; 1 (with a message on stderr) without a display.
int RunRecorderWindow(int argc, char** argv);

}  // namespace moyuan::host
