// moyuan --record: one recording through the recorder's own handlers, with
// no window shown, saved to the given file, and a report of what it cost.
#pragma once

#include "host/command_line.h"

namespace moyuan::host {

// 0 on success; 1 (with a message on stderr) when there is no display or
// nothing could be saved.
int RunScriptedRecording(int argc, char** argv, const RecordOptions& options);

}  // namespace moyuan::host
