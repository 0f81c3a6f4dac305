/*
 * Turns the program's arguments into a CommandLine: one mode (help, remote command, headless
 * recording, recovery or error) plus the recording or recovery settings. ParseCommandLine walks
 * the arguments once, filling in settings and noting which flags appeared, then checks how they
 * combine after the loop. Small helpers parse integers, rectangles and seconds, and Error builds
 * the failing result. UsageText holds the help text.
 */
#include "host/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace moyuan::host {
namespace {

// Upper bound for --seconds: one day, 86400 seconds.
constexpr double kMaxSeconds = 24 * 3600;

// Parses the whole text as an integer. from_chars rejects a leading '+', so one is dropped first.
// It returns true only when text remains and every character was consumed within int32 range: "",
// "+", "12x" and "99999999999" fail, while "+7" and "-3" give 7 and -3.
bool ParseInt(std::string_view text, std::int32_t& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end;
}

bool ParseRect(const std::string& text, std::array<std::int32_t, 4>& out) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', start);
    const bool last = i == 3;
    // Each of the first three fields must end at a comma and the fourth must find none, so "1,2,3"
    // and "1,2,3,4,5" both fail; "0,0,640,480" gives {0, 0, 640, 480}.
    if (last != (comma == std::string::npos)) return false;
    const std::size_t end = last ? text.size() : comma;
    if (!ParseInt(std::string_view(text).substr(start, end - start), out[i])) return false;
    start = end + 1;
  }
  return true;
}

bool ParseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod must consume the whole string; it also takes exponents, so "1e2" gives 100. NaN,
  // infinities, zero, negatives and anything past kMaxSeconds are refused.
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out) && out > 0 && out <= kMaxSeconds;
}

// The error result: mode kError with the message, every other field as a fresh CommandLine has it.
CommandLine Error(std::string message) {
  CommandLine cl;
  cl.mode = CommandLine::Mode::kError;
  cl.error = std::move(message);
  return cl;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool record = false;
  bool haveSeconds = false;
  bool haveOutput = false;
  bool recordOnly = false;  // an option that means something only with --record
  bool recover = false;
  bool list = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only "--" options may carry "=VALUE", split at the first '='. "--delay=10" becomes name
    // "--delay" with value "10", while "-o=x" stays whole and is rejected as unknown.
    if (name.rfind("--", 0) == 0) {
      if (const std::size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
    }
    // Help ends the parse at once; later arguments are not looked at.
    if (name == "--help" || name == "-h") {
      if (value) return Error("--help takes no value");
      cl.mode = CommandLine::Mode::kHelp;
      return cl;
    }
    if (name == "--start" || name == "--stop" || name == "--freeze") {
      if (value) return Error(name + " takes no value");
      // A remote command must be the sole argument, so "--start --backend x11" is an error.
      if (args.size() != 1) return Error(name + " goes alone");
      cl.mode = CommandLine::Mode::kRemote;
      cl.remote = name == "--start" ? "Start" : name == "--stop" ? "Stop" : "Freeze";
      return cl;
    }
    if (name == "--record") {
      if (value) return Error("--record takes no value");
      record = true;
      continue;
    }
    if (name == "--backend") {
      if (!value) {
        if (i + 1 >= args.size()) return Error("--backend needs a value");
        // With no "=VALUE", the value is taken from the next argument, which is then skipped even
        // if it looks like an option. A repeated --backend keeps the last one.
        value = args[++i];
      }
      if (*value == "x11") {
        cl.backend = Backend::kX11;
      } else if (*value == "wayland") {
        cl.backend = Backend::kWayland;
      } else {
        return Error("--backend wants x11 or wayland, not \"" + *value + "\"");
      }
      continue;
    }
    if (name == "--optimize") {
      if (value) return Error("--optimize takes no value");
      cl.record.optimize = true;
      recordOnly = true;
      continue;
    }
    if (name == "--recover" || name == "--list") {
      if (value) return Error(name + " takes no value");
      (name == "--recover" ? recover : list) = true;
      continue;
    }
    // Any other name must be one of the value-taking options; positional words and unknown flags
    // end the parse here.
    if (name != "--rect" && name != "--delay" && name != "--seconds" && name != "-o" &&
        name != "--output" && name != "--colors") {
      return Error("unknown argument: " + args[i]);
    }
    if (!value) {
      if (i + 1 >= args.size()) return Error(name + " needs a value");
      value = args[++i];
    }
    // Only -o/--output is shared with --recover; every other value option counts as
    // recording-only.
    if (name != "-o" && name != "--output") recordOnly = true;
    if (name == "--rect") {
      std::array<std::int32_t, 4> rect{};
      if (!ParseRect(*value, rect)) {
        return Error("--rect wants LEFT,TOP,RIGHT,BOTTOM as four integers, not \"" + *value + "\"");
      }
      // Right and bottom are exclusive: an empty rectangle would record
      // nothing for the whole time.
      if (rect[2] <= rect[0] || rect[3] <= rect[1]) {
        return Error("--rect needs RIGHT above LEFT and BOTTOM above TOP, not \"" + *value + "\"");
      }
      cl.record.rect = rect;
    } else if (name == "--delay") {
      // ParseInt writes straight into the delay, which must also lie within 0 to 65535. A value
      // that is not an integer or falls outside that range is refused.
      if (!ParseInt(*value, cl.record.delay) || cl.record.delay < 0 || cl.record.delay > 65535) {
        return Error("--delay wants hundredths of a second from 0 to 65535, not \"" + *value + "\"");
      }
    } else if (name == "--seconds") {
      if (!ParseSeconds(*value, cl.record.seconds)) {
        return Error("--seconds wants a number of seconds above 0, not \"" + *value + "\"");
      }
      haveSeconds = true;
    } else if (name == "--colors") {
      if (*value != "popularity" && *value != "cube" && *value != "fine") {
        return Error("--colors wants popularity, cube or fine, not \"" + *value + "\"");
      }
      // Both flags are assigned each time, so the last --colors wins, and "popularity" leaves both
      // false.
      cl.record.dither = *value == "cube";
      cl.record.fine_colors = *value == "fine";
    } else {
      // An empty name, as from "--output=", is refused.
      if (value->empty()) return Error(name + " needs a file name");
      cl.record.output = *value;
      haveOutput = true;
    }
  }
  // Combinations are checked only after every argument has been read, so errors about single
  // arguments are reported first.
  if (recover) {
    if (record) return Error("--record and --recover go apart");
    if (recordOnly) return Error("--rect, --delay, --seconds, --colors and --optimize go with --record");
    // Exactly one of --list and an output is needed: both, or neither, is an error.
    if (list == haveOutput) return Error("--recover needs either -o OUT.gif or --list");
    cl.mode = CommandLine::Mode::kRecover;
    cl.recover.list = list;
    // The output moves from the recording settings to the recovery ones.
    cl.recover.output = cl.record.output;
    cl.record.output.clear();
    return cl;
  }
  if (list) return Error("--list goes with --recover");
  // Without --record or --recover, the result keeps its starting mode and carries only a --backend
  // choice, provided no recording option was given.
  if (!record) {
    if (recordOnly || haveOutput) {
      return Error("--rect, --delay, --seconds, --colors, --optimize and -o go with --record");
    }
    return cl;
  }
  // A recording needs both a duration and a file; --rect, --delay, --colors and --optimize are
  // optional.
  if (!haveSeconds) return Error("--record needs --seconds S");
  if (!haveOutput) return Error("--record needs -o OUT.gif");
  cl.mode = CommandLine::Mode::kRecord;
  return cl;
}

std::string UsageText() {
  return "Usage:\n"
         "  moyuan                 open the recorder's window (墨鸢动画录制)\n"
         "  moyuan --record [--rect LEFT,TOP,RIGHT,BOTTOM] [--delay N] [--colors MODE]\n"
         "                 [--optimize] --seconds S -o OUT.gif\n"
         "  moyuan --start | --stop | --freeze\n"
         "                         act in the running window as F1, F2 and F3 do\n"
         "  moyuan --recover -o OUT.gif   save the newest recording left by a recorder that died\n"
         "  moyuan --recover --list       list the recordings left behind\n"
         "  moyuan --help          show this text\n"
         "  --backend x11|wayland  capture from X11 or through the Wayland screen-cast\n"
         "                         portal (default: Wayland in a Wayland session)\n"
         "\n"
         "--record runs one recording without windows: the rectangle (right and bottom\n"
         "exclusive; the whole screen without --rect) is captured every 100 ms for S\n"
         "seconds with the mouse pointer drawn in, and saved to OUT.gif with a delay of\n"
         "N hundredths of a second a frame (default 10, which plays at the speed it was\n"
         "recorded). It then prints the frames captured and the median and worst cost of\n"
         "a tick (capture, compose, AddFrame). --colors chooses how each frame is reduced\n"
         "to 256 colours: popularity (default: its most frequent colours at 4 bits per\n"
         "component), cube (216 fixed colours, ordered dithering) or fine (exact where\n"
         "256 colours suffice, else a full-precision palette kept from frame to frame).\n"
         "--optimize saves the file optimised: each frame keeps only what changed, and\n"
         "every frame shows the same picture as without it.\n"
         "\n"
         "Every recording waits in a file under $XDG_CACHE_HOME/moyuan/ (by default\n"
         "~/.cache/moyuan/) until it is saved; after a crash --recover saves it, and the\n"
         "window offers it when it starts.\n"
         "\n"
         "In the window: F1 starts a recording, F2 stops it and asks where to save,\n"
         "F3 fixes the second corner while picking the rectangle with \"寻找位置\".\n"
         "--start, --stop and --freeze reach the window over the session bus, for\n"
         "binding to keys in the desktop's settings; they exit 1 when no window runs.\n"
         "Starting moyuan while its window is open brings that window forward.\n"
         "A right click on the window offers \"精细色彩\" (fine colours, remembered).\n";
}

}  // namespace moyuan::host
