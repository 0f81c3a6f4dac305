// moyuan-gif: the GIF library from the shell. Dispatches to one command and
// turns usage errors and unexpected failures into messages and exit codes.
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"

#ifndef MOYUAN_VERSION
#define MOYUAN_VERSION "unknown"
#endif

namespace moyuan::cli {
namespace {

int Dispatch(const std::vector<std::string>& argv) {
  if (argv.empty()) {
    std::fputs(HelpText(""), stderr);
    return kExitUsage;
  }
  const std::string& command = argv[0];
  if (IsHelp(command)) {
    std::cout << HelpText("");
    return FinishStandardOutput() ? kExitOk : kExitFailure;
  }
  if (command == "--version") {
    std::cout << "moyuan-gif " MOYUAN_VERSION "\n";
    return FinishStandardOutput() ? kExitOk : kExitFailure;
  }
  const char* help = HelpText(command);
  if (help == nullptr || command.empty()) {
    throw UsageError("unknown command '" + command + "'");
  }
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  for (const std::string& arg : rest) {
    if (arg == "--") break;
    if (IsHelp(arg)) {
      std::cout << help;
      return FinishStandardOutput() ? kExitOk : kExitFailure;
    }
  }
  if (command == "make") return RunMake(std::move(rest));
  if (command == "info") return RunInfo(std::move(rest));
  if (command == "extract") return RunExtract(std::move(rest));
  if (command == "optimize") return RunOptimize(std::move(rest));
  return RunEdit(std::move(rest));
}

}  // namespace
}  // namespace moyuan::cli

int main(int argc, char** argv) {
  using namespace moyuan::cli;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    return Dispatch(args);
  } catch (const UsageError& e) {
    PrintError("", e.what());
    std::string hint = "try 'moyuan-gif ";
    if (!args.empty() && HelpText(args[0]) != nullptr) hint += args[0] + " ";
    PrintError("", hint + "--help'");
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
