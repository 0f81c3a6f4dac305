// Running other programs from tests.
#pragma once

#include <string>

namespace moyuan::testing {

// Runs a shell command with its output thrown away; true when it exits with 0.
bool RunQuiet(const std::string& command);
// Whether `name` is a command on PATH.
bool HaveTool(const std::string& name);

}  // namespace moyuan::testing
