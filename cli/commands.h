// The moyuan-gif commands. Each takes the arguments after its name and
// returns the exit status (kExitOk, kExitFailure); command-line mistakes
// throw UsageError (cli/args.h). Each declares its options once
// (cli/options.h), which gives its --help too.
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
int RunResize(std::vector<std::string> args);

std::string MakeHelp();
std::string InfoHelp();
std::string ExtractHelp();
std::string EditHelp();
std::string OptimizeHelp();
std::string ResizeHelp();

struct Command {
  const char* name;
  const char* summary;  // its line in the tool's help
  int (*run)(std::vector<std::string> args);
  std::string (*help)();
};

// The commands in the order the tool's help lists them; null for an unknown
// name.
const Command* FindCommand(std::string_view name);

// Help text of the whole tool.
std::string ToolHelp();

// True for "-h" and "--help".
bool IsHelp(const std::string& arg);

}  // namespace moyuan::cli
