// The recorder with its window: MainWindow shown, HelpWindow loaded hidden,
// F1, F2 and F3 registered, and the event loop run until MainWindow closes.
#pragma once

#include <optional>

#include "host/session/backend.h"

namespace moyuan::host {

// The program's exit status; 1 (with a message on stderr) without a display.
// `backend` as chosen on the command line.
int RunRecorderWindow(int argc, char** argv, std::optional<Backend> backend = std::nullopt);

}  // namespace moyuan::host
