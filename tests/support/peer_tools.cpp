/*
 * Runs shell commands silently; the parentheses make the redirection cover the whole command,
 * pipelines included.
 */
#include "tests/support/peer_tools.h"

#include <cstdlib>

namespace moyuan::testing {

bool RunQuiet(const std::string& command) {
  const std::string quiet = "(" + command + ") >/dev/null 2>&1";
  return std::system(quiet.c_str()) == 0;
}

bool HaveTool(const std::string& name) { return RunQuiet("command -v " + name); }

}  // namespace moyuan::testing
