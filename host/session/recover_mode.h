// moyuan --recover: recordings left behind by a recorder that died, listed
// or saved as a GIF, without windows or a display.
#pragma once

#include "host/session/command_line.h"

namespace moyuan::host {

// --list: every leftover recording (time, frames, size, file), newest
// first, then those without a complete frame; nothing is changed; 0.
// --clean: those without a complete frame removed; 1 when one cannot be.
// -o: the newest (or `spool`) saved to the output, then removed when it is
// a leftover of the spool folder; 0 on success, 1 with a message when
// there is none or the save fails.
// Files passed over (links, FIFOs, other users' files) get a line on
// standard error.
int RunRecover(int argc, char** argv, const RecoverOptions& options);

}  // namespace moyuan::host
