// moyuan-gif: the GIF library from the shell. Dispatches to one command and
// turns usage errors and unexpected failures into messages and exit codes.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"

#ifndef MOYUAN_VERSION
#define MOYUAN_VERSION "unknown"
#endif

namespace moyuan::cli {
namespace {

int Dispatch(const std::vector<std::string>& argv) {
  // Help is checked before --version and before the command lookup.
  if (argv.empty()) throw UsageError("no command given");
  const std::string& name = argv[0];
  if (IsHelp(name)) {
    std::cout << ToolHelp();
    // If flushing standard output fails, help still exits with a failure status.
    return FinishStandardOutput() ? kExitOk : kExitFailure;
  }
  if (name == "--version") {
    std::cout << "moyuan-gif " MOYUAN_VERSION "\n";
    return FinishStandardOutput() ? kExitOk : kExitFailure;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) throw UsageError("unknown command '" + name + "'");
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  // Help anywhere among the command's own arguments shows that command's help instead of running
  // it, but an argument after "--" never counts as a help request.
  for (const std::string& arg : rest) {
    if (arg == "--") break;
    if (IsHelp(arg)) {
      std::cout << command->help();
      return FinishStandardOutput() ? kExitOk : kExitFailure;
    }
  }
  return command->run(std::move(rest));
}

}  // namespace
}  // namespace moyuan::cli

int main(int argc, char** argv) {
  using namespace moyuan::cli;
  CatchInterrupts();
  // Skips argv[0], the program name. When argc is 0 the range is empty, not out of bounds.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    return Dispatch(args);
  } catch (const UsageError& e) {
    // One line: the mistake, and where the usage is.
    std::string help = "moyuan-gif ";
    // The hint points to the command's own help only when the first argument names a known
    // command, e.g. "see moyuan-gif make --help"; otherwise it points to the tool's help.
    if (!args.empty() && FindCommand(args[0]) != nullptr) help += args[0] + " ";
    PrintError("", std::string(e.what()) + "; see " + help + "--help");
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    PrintError("", "out of memory");
  } catch (const std::exception& e) {
    PrintError("", e.what());
  } catch (...) {
    PrintError("", "unexpected failure");
  }
  return kExitFailure;
}
