// moyuan --record: one recording through the recorder's own handlers, with
// no window shown, saved to the given file, and a report of what it cost.
#pragma once

#include <optional>

#include "host/session/backend.h"
#include "host/session/command_line.h"

namespace moyuan::host {

// 0 on success; 1 (with a message on stderr) when there is no display, the
// screen cannot be captured (on Wayland: no portal, or it refused) or
// nothing could be saved. `backend` as chosen on the command line.
int RunScriptedRecording(int argc, char** argv, const RecordOptions& options,
                         std::optional<Backend> backend = std::nullopt);

}  // namespace moyuan::host
