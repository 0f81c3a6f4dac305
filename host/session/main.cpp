// moyuan: records the screen, or a rectangle of it, into an animated GIF.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host/session/command_line.h"
#include "host/session/record_mode.h"
#include "host/session/session_services.h"
#include "host/session/recover_mode.h"
#include "host/session/window_mode.h"

int main(int argc, char** argv) {
  using moyuan::host::CommandLine;
  // A file grown past the size limit fails its write (the recording then
  // stops and can be saved) instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine cl = moyuan::host::ParseCommandLine(args);
  switch (cl.mode) {
    case CommandLine::Mode::kHelp:
      std::fputs(moyuan::host::UsageText().c_str(), stdout);
      return 0;
    case CommandLine::Mode::kVersion:
      std::fputs(moyuan::host::VersionText().c_str(), stdout);
      return 0;
    case CommandLine::Mode::kError:
      std::fputs(moyuan::host::MistakeLine(cl.error).c_str(), stderr);
      return 2;
    case CommandLine::Mode::kRecord:
      return moyuan::host::RunScriptedRecording(argc, argv, cl.record, cl.backend);
    case CommandLine::Mode::kRemote:
      return moyuan::host::RunRemoteCommand(argc, argv, cl.remote);
    case CommandLine::Mode::kRecover:
      return moyuan::host::RunRecover(argc, argv, cl.recover);
    case CommandLine::Mode::kWindow:
      break;
  }
  return moyuan::host::RunRecorderWindow(argc, argv, cl.backend);
}
