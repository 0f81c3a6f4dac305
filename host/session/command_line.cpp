/*
 * Turns the program's arguments into a CommandLine: the strings go through Qt's parser, each
 * option's value is checked by a small parser of its own, and the mix of options set chooses the
 * mode. Options declares every option once, so the parser and the usage text share one list in one
 * order. ParseCommandLine returns kError at the first mistake, so each later check may assume the
 * earlier ones passed; help, version and the remote actions are settled before any recording
 * option is read. UsageText and VersionText build what kHelp and kVersion print, and MistakeLine
 * formats the kError message.
 */
#include "host/session/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <moyuan/version.h>

namespace moyuan::host {
namespace {

// The upper bound for --seconds: one day, 86400 seconds.
constexpr double kMaxSeconds = 24 * 3600;

// A leading '+' is dropped first, because from_chars would refuse it; the rest must be read whole
// as an int32, so "+12" gives 12, "-3" gives -3, "12a" fails because ptr stops before end, and "+"
// alone fails because nothing is left after the prefix.
bool ParseInt(std::string_view text, std::int32_t& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// Exactly four fields: each of the first three must end at a comma and the fourth must contain
// none. "0,0,640,480" gives {0, 0, 640, 480}; "1,2,3" fails at i == 2, which finds no comma;
// "1,2,3,4,5" fails at i == 3, which finds one; an empty field such as "1,,3,4" fails in ParseInt.
bool ParseRect(const std::string& text, std::array<std::int32_t, 4>& out) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', start);
    const bool last = i == 3;
    if (last != (comma == std::string::npos)) return false;
    const std::size_t end = last ? text.size() : comma;
    if (!ParseInt(std::string_view(text).substr(start, end - start), out[i])) return false;
    start = end + 1;
  }
  return true;
}

// An X window id: decimal or 0x hexadecimal, above 0, within 29 bits.
bool ParseWindow(const std::string& text, std::uint64_t& out) {
  // Hex needs at least one digit after the prefix: "0x" alone is read as decimal and fails at the
  // 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, out, hex ? 16 : 10);
  // 0x1FFFFFFF is the 29-bit ceiling; "0" is refused by out > 0, and a '-' sign fails because the
  // value is unsigned.
  return begin != end && ec == std::errc() && ptr == end && out > 0 && out <= 0x1FFFFFFF;
}

// strtod takes fractions and exponents, so "1.5" and "2e1" both pass; the end check refuses
// trailing text, and isfinite refuses "inf" and "nan". The accepted range is above 0 up to
// kMaxSeconds.
bool ParseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out) && out > 0 && out <= kMaxSeconds;
}

// Only mode and error are set; every other field keeps its default.
CommandLine Error(std::string message) {
  CommandLine cl;
  cl.mode = CommandLine::Mode::kError;
  cl.error = std::move(message);
  return cl;
}

// Every option of the program, declared once: the parser reads them and the
// usage text lists them.
struct Options {
  // The order of the fields in All() is both the order in which the parser learns the options and
  // the order of the lines in the usage text.
  QCommandLineOption record{"record", "run one recording without windows (below)"};
  QCommandLineOption rect{"rect", "the rectangle to record, right and bottom exclusive\n(default: the whole screen)",
                          "LEFT,TOP,RIGHT,BOTTOM"};
  QCommandLineOption delay{"delay", "hundredths of a second a frame, 0 to 65535 (default 10)", "N"};
  QCommandLineOption seconds{"seconds", "how long to record", "S"};
  QCommandLineOption colors{"colors", "popularity (default), cube or fine: see below", "MODE"};
  QCommandLineOption optimize{"optimize", "save the file optimised (below)"};
  QCommandLineOption countdown{"countdown", "count N seconds down (on standard error)\nbefore the first frame, 0 to 60 (default 0)",
                               "N"};
  QCommandLineOption real_time{"real-time", "capture a frame every delay instead of every\n100 ms (below); needs a delay of 2 or more"};
  QCommandLineOption window{"window", "record the window ID (decimal or 0x hex)\ninstead of a rectangle, following it (below)",
                            "ID"};
  QCommandLineOption show_clicks{"show-clicks", "a ring at the pointer while a mouse button\nis held (below)"};
  QCommandLineOption show_keys{"show-keys", "the keys typed, in a caption at the bottom-left\ncorner (below)"};
  QCommandLineOption verbose{"verbose", "with --record: print the tick figures too (below)"};
  QCommandLineOption output{{"o", "output"}, "the GIF to write; - for standard output", "OUT.gif"};
  QCommandLineOption start{"start", "act in the running window as F1 does"};
  QCommandLineOption stop{"stop", "act in the running window as F2 does"};
  QCommandLineOption freeze{"freeze", "act in the running window as F3 does"};
  QCommandLineOption pause{"pause", "pause or resume the running window's recording\n(as F9 does)"};
  QCommandLineOption recover{"recover",
                             "save the newest recording left by a recorder\nthat died, or FILE.spool (-o); list them\n"
                             "(--list); remove those with no frame (--clean)"};
  QCommandLineOption list{"list", "with --recover: list the recordings left behind"};
  QCommandLineOption clean{"clean",
                           "with --recover: remove the recordings left\nbehind that hold no complete frame"};
  QCommandLineOption backend{"backend",
                             "capture from X11 or through the Wayland screen-cast\nportal (default: Wayland in a "
                             "Wayland session)",
                             "x11|wayland"};
  QCommandLineOption help{{"h", "help"}, "show this text"};
  QCommandLineOption version{"version", "show the version"};

  QList<QCommandLineOption> All() const {
    return {record, rect,   delay,  seconds, colors, optimize, countdown, real_time, window, show_clicks, show_keys,
            verbose, output, start,  stop,   freeze,  pause,  recover,  list,      clean,     backend, help,       version};
  }
};

// toStdString gives UTF-8; ParseCommandLine also uses it to check that an argument survives the
// round trip through QString.
std::string Utf8(const QString& text) { return text.toStdString(); }

// The options' lines in the usage text: names and value, then the
// description in a column of its own.
std::string OptionLines(const Options& options) {
  // Descriptions start at column 25. "  --record" (10 characters) is padded to 25 on the same
  // line; "  --rect LEFT,TOP,RIGHT,BOTTOM" is 30 characters, so it gets a line of its own and its
  // description starts on the next line.
  constexpr int kColumn = 25;
  std::string out;
  for (const QCommandLineOption& option : options.All()) {
    std::string names;
    for (const QString& name : option.names()) {
      if (!names.empty()) names += ", ";
      // One-letter names get one dash, so the output option reads "-o, --output OUT.gif".
      names += (name.size() == 1 ? "-" : "--") + Utf8(name);
    }
    if (!option.valueName().isEmpty()) names += " " + Utf8(option.valueName());
    std::string line = "  " + names;
    // The +1 keeps at least one space between the names and the description; a longer line is
    // printed alone and cleared, so the padding below gives a full indent.
    if (static_cast<int>(line.size()) + 1 > kColumn) {
      out += line + "\n";
      line.clear();
    }
    // A description breaks its lines with '\n'; each part goes on a line of its own, indented to
    // kColumn by resizing the line, which is either the short names or empty.
    const QStringList text = option.description().split('\n');
    for (const QString& part : text) {
      line.resize(kColumn, ' ');
      out += line + Utf8(part) + "\n";
      line.clear();
    }
  }
  return out;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // parse() takes the first entry as the program name and skips it, so a name goes in front of the
  // real arguments.
  QStringList list{QStringLiteral("moyuan")};
  for (const std::string& arg : args) {
    const QString text = QString::fromStdString(arg);
    // File names go back as they came; a byte that is not UTF-8 could not.
    if (Utf8(text) != arg) return Error("an argument is not UTF-8 text");
    list << text;
  }
  const Options o;
  QCommandLineParser parser;
  // A single-dash word is split into one-letter options, so a long option written as "-record" is
  // read as unknown short options and fails.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  parser.addOptions(o.All());
  // parse() neither prints nor exits, unlike process(); a failure is only kept in errorText for
  // the checks below.
  const bool parsed = parser.parse(list);
  // --help wins over everything that was understood around it.
  if (parser.isSet(o.help)) {
    // A parse error still wins over --help, so "--help --bogus" ends in kError and not in the
    // usage text.
    if (!parsed) return Error(Utf8(parser.errorText()));
    CommandLine cl;
    cl.mode = CommandLine::Mode::kHelp;
    return cl;
  }
  if (!parsed) return Error(Utf8(parser.errorText()));
  if (parser.isSet(o.version)) {
    // The raw argument count is checked, so any second argument, including an option's value, is
    // refused.
    if (args.size() != 1) return Error("--version goes alone");
    CommandLine cl;
    cl.mode = CommandLine::Mode::kVersion;
    return cl;
  }
  // One file name, for --recover; nothing else takes one.
  const QStringList positional = parser.positionalArguments();
  // A positional argument is allowed only as the single file after --recover.
  if (!positional.isEmpty() && (!parser.isSet(o.recover) || positional.size() > 1)) {
    // With --recover set, the first positional argument is the file, so the message names the
    // second one: "--recover a.spool b" reports "b".
    return Error("unknown argument: " + Utf8(positional.at(parser.isSet(o.recover) ? 1 : 0)));
  }

  CommandLine cl;
  // Since each action must be the only argument, at most one can succeed; two together return an
  // error from the first one set, in this order.
  for (const auto& [option, action] : {std::pair{&o.start, "Start"}, {&o.stop, "Stop"}, {&o.freeze, "Freeze"},
                                        {&o.pause, "Pause"}}) {
    if (!parser.isSet(*option)) continue;
    // Each of these options has exactly one name, so front() is its long name, as in "--start".
    const std::string name = "--" + Utf8(option->names().front());
    if (args.size() != 1) return Error(name + " goes alone");
    cl.mode = CommandLine::Mode::kRemote;
    cl.remote = action;
    return cl;
  }

  if (parser.isSet(o.backend)) {
    const std::string value = Utf8(parser.value(o.backend));
    // Only exact lower-case values match: "X11" is refused.
    if (value == "x11") {
      cl.backend = Backend::kX11;
    } else if (value == "wayland") {
      cl.backend = Backend::kWayland;
    } else {
      return Error("--backend wants x11 or wayland, not \"" + value + "\"");
    }
  }
  if (parser.isSet(o.rect)) {
    const std::string value = Utf8(parser.value(o.rect));
    // Negative coordinates pass ParseInt; only the order of the edges is checked below.
    std::array<std::int32_t, 4> rect{};
    if (!ParseRect(value, rect)) {
      return Error("--rect wants LEFT,TOP,RIGHT,BOTTOM as four integers, not \"" + value + "\"");
    }
    // Right and bottom are exclusive: an empty rectangle would record
    // nothing for the whole time.
    if (rect[2] <= rect[0] || rect[3] <= rect[1]) {
      return Error("--rect needs RIGHT above LEFT and BOTTOM above TOP, not \"" + value + "\"");
    }
    // Assigning fills the optional; an unset rect stays empty, which means the whole screen.
    cl.record.rect = rect;
  }
  if (parser.isSet(o.delay)) {
    const std::string value = Utf8(parser.value(o.delay));
    // ParseInt writes straight into the field; on failure the whole result is dropped, so the
    // half-written value is never seen.
    if (!ParseInt(value, cl.record.delay) || cl.record.delay < 0 || cl.record.delay > 65535) {
      return Error("--delay wants hundredths of a second from 0 to 65535, not \"" + value + "\"");
    }
  }
  if (parser.isSet(o.seconds)) {
    const std::string value = Utf8(parser.value(o.seconds));
    if (!ParseSeconds(value, cl.record.seconds)) {
      return Error("--seconds wants a number of seconds above 0, not \"" + value + "\"");
    }
  }
  if (parser.isSet(o.colors)) {
    const std::string value = Utf8(parser.value(o.colors));
    if (value != "popularity" && value != "cube" && value != "fine") {
      return Error("--colors wants popularity, cube or fine, not \"" + value + "\"");
    }
    // "popularity" leaves both flags false, "cube" sets only dither and "fine" sets only
    // fine_colors, so the two are never both true.
    cl.record.dither = value == "cube";
    cl.record.fine_colors = value == "fine";
  }
  if (parser.isSet(o.countdown)) {
    const std::string value = Utf8(parser.value(o.countdown));
    if (!ParseInt(value, cl.record.countdown) || cl.record.countdown < 0 || cl.record.countdown > 60) {
      return Error("--countdown wants seconds from 0 to 60, not \"" + value + "\"");
    }
  }
  cl.record.real_time = parser.isSet(o.real_time);
  // A tick every hundredth or none at all: the recorder refuses it too.
  if (cl.record.real_time && cl.record.delay < 2) {
    return Error("--real-time needs --delay 2 or more, not " + std::to_string(cl.record.delay));
  }
  if (parser.isSet(o.window)) {
    const std::string value = Utf8(parser.value(o.window));
    std::uint64_t id = 0;
    if (!ParseWindow(value, id)) {
      return Error("--window wants an X window id, decimal or 0x hexadecimal, not \"" + value + "\"");
    }
    // This comes after the id check, so a malformed id is reported before the clash with --rect.
    if (parser.isSet(o.rect)) return Error("--window and --rect go apart");
    cl.record.window = id;
  }
  cl.record.show_clicks = parser.isSet(o.show_clicks);
  cl.record.show_keys = parser.isSet(o.show_keys);
  cl.record.optimize = parser.isSet(o.optimize);
  cl.record.verbose = parser.isSet(o.verbose);
  const bool have_output = parser.isSet(o.output);
  if (have_output) {
    // "-" is kept as it is (standard output); only an empty name is refused.
    cl.record.output = Utf8(parser.value(o.output));
    if (cl.record.output.empty()) return Error("-o needs a file name");
  }
  // Options that mean something only with --record.
  const bool record_only = parser.isSet(o.rect) || parser.isSet(o.delay) || parser.isSet(o.seconds) ||
                           parser.isSet(o.colors) || parser.isSet(o.optimize) || parser.isSet(o.countdown) ||
                           parser.isSet(o.real_time) || parser.isSet(o.window) || parser.isSet(o.show_clicks) ||
                           parser.isSet(o.show_keys) || parser.isSet(o.verbose);

  if (parser.isSet(o.recover)) {
    if (parser.isSet(o.record)) return Error("--record and --recover go apart");
    if (record_only) {
      return Error("--rect, --delay, --seconds, --colors, --optimize, --countdown, --real-time, --window, "
                   "--show-clicks, --show-keys and --verbose go with --record");
    }
    const bool list_them = parser.isSet(o.list);
    const bool clean = parser.isSet(o.clean);
    // Exactly one of the three: a bare "--recover" and "--recover --list -o x.gif" both fail here.
    if (int{list_them} + int{clean} + int{have_output} != 1) {
      return Error("--recover needs one of -o OUT.gif, --list and --clean");
    }
    if (!positional.isEmpty()) {
      // A named spool file goes only with -o, so "--recover a.spool --list" is refused.
      if (!have_output) return Error("--recover FILE.spool needs -o OUT.gif");
      cl.recover.spool = Utf8(positional.front());
      if (cl.recover.spool.empty()) return Error("--recover needs a file name, not \"\"");
    }
    cl.mode = CommandLine::Mode::kRecover;
    cl.recover.list = list_them;
    cl.recover.clean = clean;
    // The -o value was parsed into record.output; it moves to recover.output and is cleared from
    // record, so a kRecover result carries it only there.
    cl.recover.output = cl.record.output;
    cl.record.output.clear();
    return cl;
  }
  // Reached only without --recover, so --list or --clean on its own is a mistake.
  if (parser.isSet(o.list)) return Error("--list goes with --recover");
  if (parser.isSet(o.clean)) return Error("--clean goes with --recover");
  if (!parser.isSet(o.record)) {
    // Without --record the result is kWindow; --backend alone is still allowed and selects the
    // window's backend.
    if (record_only || have_output) {
      return Error("--rect, --delay, --seconds, --colors, --optimize, --countdown, --real-time, --window, "
                   "--show-clicks, --show-keys, --verbose and -o go with --record");
    }
    return cl;
  }
  // Neither option has a usable default for a recording: seconds starts at 0 and output starts
  // empty.
  if (!parser.isSet(o.seconds)) return Error("--record needs --seconds S");
  if (!have_output) return Error("--record needs -o OUT.gif");
  cl.mode = CommandLine::Mode::kRecord;
  return cl;
}

// The option lines come from a fresh Options, so the list printed always matches what the parser
// accepts; the rest is fixed text.
std::string UsageText() {
  return "Usage:\n"
         "  moyuan                 open the recorder's window\n"
         "  moyuan --record [--rect LEFT,TOP,RIGHT,BOTTOM] [--delay N] [--colors MODE]\n"
         "                 [--optimize] [--countdown N] [--real-time] [--window ID]\n"
         "                 [--show-clicks] [--show-keys] [--verbose]\n"
         "                 --seconds S -o OUT.gif\n"
         "  moyuan --start | --stop | --freeze | --pause\n"
         "  moyuan --recover [FILE.spool] -o OUT.gif | --list | --clean\n"
         "  moyuan --help | --version\n"
         "Each may add --backend x11|wayland.\n"
         "\n"
         "Options:\n" +
         OptionLines(Options()) +
         "\n"
         "--record runs one recording without windows: the rectangle (right and bottom\n"
         "exclusive; the whole screen without --rect) is captured every 100 ms for S\n"
         "seconds with the mouse pointer drawn in, and saved to OUT.gif (-o - writes it\n"
         "to standard output) with a delay of N hundredths of a second a frame (default\n"
         "10, which plays at the speed it was recorded). Ctrl+C or SIGTERM ends it\n"
         "sooner and saves what was recorded. A rectangle off the screen is refused, one\n"
         "reaching past its edge is cut to it. It then prints one line: the frames\n"
         "saved, the seconds recorded and the file (on standard error when the GIF goes\n"
         "to standard output). --verbose adds the frames captured, the frame size, the\n"
         "median and worst cost of a tick (capture, compose, AddFrame), how the slowest\n"
         "tick was spent and the memory a frame holds. --colors chooses how each frame\n"
         "is reduced to 256 colours: popularity (default: its most frequent colours at 4\n"
         "bits per component), cube (216 fixed colours, ordered dithering) or fine\n"
         "(exact where 256 colours suffice, else a full-precision palette kept from\n"
         "frame to frame). --optimize saves the file optimised: each frame keeps only\n"
         "what changed, and every frame shows the same picture as without it.\n"
         "--countdown N waits N seconds, counted on standard error, before the first\n"
         "frame; S seconds are recorded after it, and Ctrl+C during it ends the run with\n"
         "nothing saved. --real-time captures a frame every N hundredths of a second\n"
         "instead of every 100 ms, so a short delay gives a smooth file that still plays\n"
         "at the speed recorded: a frame the machine could not capture in time is not\n"
         "made up, the frame before it stays on longer instead, so the delays add up to\n"
         "the time recorded. --window ID records that window (X11) instead of a\n"
         "rectangle: the frames have its size when the recording starts and follow it\n"
         "as it moves (a window made larger is cut, one made smaller shows what lies\n"
         "beside it; kept on the screen); when it is closed the recording stops and\n"
         "what was recorded is saved. --show-clicks draws a ring at the pointer in the\n"
         "frames taken while a mouse button is held: red for the left button, blue for\n"
         "the right, green for the middle (X11). --show-keys shows the keys typed during\n"
         "the recording (\"Ctrl+Shift+T\", each for 1.5 s) in a dark box at the\n"
         "frames' bottom-left corner (X11 only; refused elsewhere). Typed passwords\n"
         "would be recorded too; the keys are kept nowhere but in the frames.\n"
         "\n"
         "Every recording waits in a file under $XDG_CACHE_HOME/moyuan/ (by default\n"
         "~/.cache/moyuan/) until it is saved; after a crash --recover saves it, and the\n"
         "window offers it when it starts. --recover -o saves the newest, or the file\n"
         "named (removed once saved when it is in that folder); --list changes nothing;\n"
         "--clean removes the recordings that hold no complete frame. Only your own\n"
         "regular files are read or removed there: links, FIFOs and other users' files\n"
         "are passed over with a note.\n"
         "\n"
         "In the window: F1 starts a recording, F2 stops it and asks where to save,\n"
         "F3 fixes the second corner while picking the rectangle with \"Find position\",\n"
         "F9 pauses the recording and resumes it into the same file (no frames are made\n"
         "while paused; F2 stops a paused recording as any other).\n"
         "--start, --stop, --freeze and --pause reach the window over the session bus,\n"
         "for binding to keys in the desktop's settings; they exit 1 when no window runs.\n"
         "Starting moyuan while its window is open brings that window forward.\n"
         "A right click on the window opens a menu of choices, each remembered between\n"
         "runs:\n"
         "  Fine colors         each frame reduced as --colors fine does (off: popularity)\n"
         "  Optimize file size  optimised saving, as --optimize (off by default)\n"
         "  Record in real time a frame every delay, as --real-time (off by default)\n"
         "  Countdown           None (default), 3 seconds or 5 seconds between F1 and\n"
         "                      the first frame, shown over the rectangle and never\n"
         "                      recorded; F2 cancels it, F1, F3 and F9 wait for the\n"
         "                      recording\n"
         "  Record a window     \"Find position\" picks a window with a click (Esc\n"
         "                      cancels); F1 records it as --window does (X11)\n"
         "  Show mouse clicks   rings as --show-clicks draws them (X11)\n"
         "  Review Before Saving  F2 opens a review window first: the recording plays,\n"
         "                      its first and last frame, speed and scale are chosen\n"
         "                      there with the exact size they make; save, copy to the\n"
         "                      clipboard or discard (off by default)\n"
         "  Show keys           the keys typed, as --show-keys shows them (X11)\n"
         "\n"
         "The window speaks Chinese under a Chinese locale (LC_ALL, LC_MESSAGES or LANG\n"
         "starting with zh), English otherwise; what moyuan prints here is English.\n";
}

// The macro is joined to the literals at compile time, so it must expand to a string literal.
std::string VersionText() { return "moyuan " MOYUAN_VERSION_STRING "\n"; }

std::string MistakeLine(const std::string& error) {
  // Qt's parser ends its messages with a full stop; the pointer to the help follows.
  const std::string text = !error.empty() && error.back() == '.' ? error.substr(0, error.size() - 1) : error;
  // For example, the error "--record needs --seconds S" becomes "moyuan: --record needs --seconds
  // S; see moyuan --help" followed by a newline.
  return "moyuan: " + text + "; see moyuan --help\n";
}

}  // namespace moyuan::host
