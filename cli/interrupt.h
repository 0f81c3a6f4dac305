// Ctrl+C (SIGINT), SIGTERM and SIGHUP end a moyuan-gif command without
// leaving what it had half written: the temporary file of every save under
// way and the folders a command registers here are removed, then the process
// ends by the signal, as it would have without this.
//
// The signals are blocked in every thread and taken by one thread of their
// own (sigwait), so the clean-up runs as ordinary code, whatever the command
// was doing when the signal came.
#pragma once

#include <string>

namespace moyuan::cli {

// Call first in main, before any other thread starts.
void CatchInterrupts();

// A folder that holds files not yet in place (extract all's staging folder):
// removed with its contents if a signal ends the command before
// KeepOnInterrupt names it again.
void RemoveOnInterrupt(const std::string& folder);
void KeepOnInterrupt(const std::string& folder);

}  // namespace moyuan::cli
