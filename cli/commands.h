// The moyuan-gif commands. Each takes the arguments after its name and
// returns the exit status (kExitOk, kExitFailure); command-line mistakes
// throw UsageError (cli/args.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace moyuan::cli {

int RunMake(std::vector<std::string> args);
int RunInfo(std::vector<std::string> args);
int RunExtract(std::vector<std::string> args);
int RunEdit(std::vector<std::string> args);
int RunOptimize(std::vector<std::string> args);

// Help text of the whole tool (empty command) or of one command; nullptr for
// an unknown command.
const char* HelpText(std::string_view command);

// True for "-h" and "--help".
bool IsHelp(const std::string& arg);

}  // namespace moyuan::cli
