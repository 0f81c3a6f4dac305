// The command line of `moyuan`: no arguments opens the recorder's window;
// --record runs one recording without windows; --start, --stop, --freeze and --pause
// send an action to the running window; --help prints the usage and
// --version the version.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/session/backend.h"

namespace moyuan::host {

struct RecordOptions {
  // left, top, right (exclusive), bottom (exclusive); none = the whole screen.
  std::optional<std::array<std::int32_t, 4>> rect;
  std::int32_t delay = 10;  // hundredths of a second a frame: real-time playback
  double seconds = 0;
  std::string output;  // "-": standard output
  // --colors: popularity (default), cube (Dither) or fine (FineColors).
  bool dither = false;
  bool fine_colors = false;
  bool optimize = false;  // --optimize: optimised saving (GifMaker::Optimize)
  std::int32_t countdown = 0;  // --countdown: seconds before the first frame
  bool real_time = false;      // --real-time: a frame every delay, not every 100 ms
  // --window ID: the window whose place is recorded, following it.
  std::optional<std::uint64_t> window;
  bool show_clicks = false;  // --show-clicks: a ring at the pointer while a button is held
  bool show_keys = false;    // --show-keys: the keys typed in a caption (X11 only)
  // --verbose: the tick figures beside the one line of the result.
  bool verbose = false;
};

// moyuan --recover: the newest recording left behind (or the spool file
// `spool`) saved to `output`; or (`list`) every one listed; or (`clean`)
// those without a complete frame removed.
struct RecoverOptions {
  bool list = false;
  bool clean = false;
  std::string spool;  // FILE.spool given on the command line; empty: the newest
  std::string output;
};

struct CommandLine {
  enum class Mode { kWindow, kHelp, kVersion, kRecord, kRecover, kError, kRemote };
  Mode mode = Mode::kWindow;
  RecordOptions record;
  RecoverOptions recover;
  std::optional<Backend> backend;  // --backend; none: chosen from the session
  // For kRemote (--start, --stop, --freeze, --pause): the action for the
  // running window, "Start", "Stop", "Freeze" or "Pause".
  std::string remote;
  std::string error;  // for kError
};

// `args` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

// "moyuan VERSION", the project's version.
std::string VersionText();

// The line a command-line mistake prints: the mistake and where the usage
// is, never the whole usage.
std::string MistakeLine(const std::string& error);

}  // namespace moyuan::host
