// moyuan --recover: recordings left behind by a recorder that died, listed
// or saved as a GIF, without windows or a display.
#pragma once

#include "host/session/command_line.h"

namespace moyuan::host {

// --list: every leftover recording (time, frames, size, file), newest
// first, then those without a complete frame; nothing is changed; 0.
// -o: the newest saved to the output (its spool removed once saved); 0 on
// success, 1 with a message when there is none or the save fails.
// Files passed over (links, FIFOs, other users' files) get a line on
// standard error.
int RunRecover(const RecoverOptions& options);

}  // namespace moyuan::host
