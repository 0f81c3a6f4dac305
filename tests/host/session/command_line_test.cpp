/*
 * Checks how ParseCommandLine picks a mode (window, help, version, record, remote action, recover
 * or error) and the fields it fills for each. It also checks the fixed texts from UsageText,
 * VersionText and MistakeLine. Argument vectors hold only the options, and on kError the error
 * field carries a reason that usually names the offending option. Options may come in any order,
 * and values follow as the next argument or after =. Record-only options are refused elsewhere
 * with a reason containing "go with --record".
 */
#include "host/session/command_line.h"

#include <gtest/gtest.h>
#include <moyuan/version.h>

#include <algorithm>
#include <string>
#include <vector>

namespace moyuan::host {
namespace {

using Mode = CommandLine::Mode;

// --help and -h win over whatever else is given, even --record.
TEST(CommandLineTest, NoArgumentsOpensTheWindowAndHelpWins) {
  EXPECT_EQ(ParseCommandLine({}).mode, Mode::kWindow);
  EXPECT_EQ(ParseCommandLine({"--help"}).mode, Mode::kHelp);
  EXPECT_EQ(ParseCommandLine({"-h"}).mode, Mode::kHelp);
  EXPECT_EQ(ParseCommandLine({"--record", "--help"}).mode, Mode::kHelp);
  EXPECT_NE(UsageText().find("--record"), std::string::npos);
}

TEST(CommandLineTest, VersionGoesAloneAndMistakesAreOneLine) {
  EXPECT_EQ(ParseCommandLine({"--version"}).mode, Mode::kVersion);
  // --version takes no companion and no value; only --help beside it still wins.
  EXPECT_EQ(ParseCommandLine({"--version", "--record"}).mode, Mode::kError);
  EXPECT_EQ(ParseCommandLine({"--version=1"}).mode, Mode::kError);
  EXPECT_EQ(ParseCommandLine({"--version", "--help"}).mode, Mode::kHelp);
  EXPECT_EQ(VersionText(), "moyuan " MOYUAN_VERSION_STRING "\n");
  // MistakeLine prefixes the program name and points to --help.
  EXPECT_EQ(MistakeLine("--record needs --seconds S"), "moyuan: --record needs --seconds S; see moyuan --help\n");
  const CommandLine unknown = ParseCommandLine({"--frobnicate"});
  const std::string line = MistakeLine(unknown.error);
  // The reason for an unknown option quotes it, so the line ends with the option and a closing
  // quote; only the ends are pinned.
  EXPECT_TRUE(line.starts_with("moyuan: ") && line.ends_with("frobnicate'; see moyuan --help\n")) << line;
}

// The tick figures are for whoever asks: --verbose, with --record only.
TEST(CommandLineTest, VerboseGoesWithRecord) {
  // --verbose is off unless given.
  const CommandLine quiet = ParseCommandLine({"--record", "--seconds", "1", "-o", "x.gif"});
  ASSERT_EQ(quiet.mode, Mode::kRecord) << quiet.error;
  EXPECT_FALSE(quiet.record.verbose);
  const CommandLine verbose = ParseCommandLine({"--record", "--verbose", "--seconds", "1", "-o", "x.gif"});
  ASSERT_EQ(verbose.mode, Mode::kRecord) << verbose.error;
  EXPECT_TRUE(verbose.record.verbose);
  // --verbose is refused alone, with --recover, and with a value; each reason names --verbose.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--verbose"}, {"--recover", "--list", "--verbose"}, {"--record", "--verbose=yes", "--seconds", "1", "-o", "x"}}) {
    const CommandLine cl = ParseCommandLine(args);
    EXPECT_EQ(cl.mode, Mode::kError) << args.front();
    EXPECT_NE(cl.error.find("--verbose"), std::string::npos) << cl.error;
  }
  // "-" is standard output, not an option.
  const CommandLine piped = ParseCommandLine({"--record", "--seconds", "1", "-o", "-"});
  ASSERT_EQ(piped.mode, Mode::kRecord) << piped.error;
  EXPECT_EQ(piped.record.output, "-");
}

// Every option the parser takes, and every entry of the window's context
// menu (by its English name), is in the usage text, which is English
// whatever the locale: plain ASCII.
TEST(CommandLineTest, UsageNamesEveryOptionAndMenuEntry) {
  const std::string usage = UsageText();
  for (const char* text : {"--record", "--rect", "--delay", "--seconds", "--colors", "--optimize", "--verbose", "-o, --output",
                           "--start", "--stop", "--freeze", "--pause", "--recover", "--list", "--backend", "-h, --help",
                           "--version", "--countdown", "--real-time", "Fine colors", "Optimize file size",
                           "Record in real time", "Countdown", "--window", "--show-clicks", "Record a window",
                           "Show mouse clicks", "--show-keys", "Show keys"}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
  // Any byte with the high bit set is outside ASCII; a failure prints up to 80 characters from the
  // first such byte.
  const auto not_ascii = std::find_if(usage.begin(), usage.end(), [](char c) { return (c & 0x80) != 0; });
  EXPECT_TRUE(not_ascii == usage.end()) << std::string(not_ascii, usage.end()).substr(0, 80);
}

TEST(CommandLineTest, RecordTakesEveryOptionInBothSpellings) {
  // --rect takes four comma-separated integers, negatives allowed; --seconds may be fractional.
  const CommandLine full = ParseCommandLine(
      {"--record", "--rect", "-50,100,420,340", "--delay=60", "--seconds", "2.5", "-o", "out.gif"});
  ASSERT_EQ(full.mode, Mode::kRecord) << full.error;
  ASSERT_TRUE(full.record.rect.has_value());
  EXPECT_EQ(*full.record.rect, (std::array<std::int32_t, 4>{-50, 100, 420, 340}));
  EXPECT_EQ(full.record.delay, 60);
  EXPECT_DOUBLE_EQ(full.record.seconds, 2.5);
  EXPECT_EQ(full.record.output, "out.gif");

  // Settings may come before --record. Defaults are no rectangle and delay 10, and the output name
  // keeps its spaces and non-ASCII text as given.
  const CommandLine plain = ParseCommandLine({"--seconds=1", "--output=录制 a.gif", "--record"});
  ASSERT_EQ(plain.mode, Mode::kRecord) << plain.error;
  EXPECT_FALSE(plain.record.rect.has_value());
  EXPECT_EQ(plain.record.delay, 10);
  EXPECT_EQ(plain.record.output, "录制 a.gif");
  EXPECT_FALSE(plain.record.dither);  // popularity
  EXPECT_FALSE(plain.record.fine_colors);
  EXPECT_FALSE(plain.record.optimize);
  EXPECT_TRUE(ParseCommandLine({"--record", "--optimize", "--seconds", "1", "-o", "x.gif"}).record.optimize);

  struct Colors {
    std::string arg;
    bool dither, fine;
  };
  // --colors picks one of three: popularity sets neither flag, cube sets dither, and fine sets
  // fine_colors.
  for (const Colors& c : {Colors{"--colors=popularity", false, false}, Colors{"--colors=cube", true, false},
                          Colors{"--colors=fine", false, true}}) {
    const CommandLine cl = ParseCommandLine({"--record", c.arg, "--seconds", "1", "-o", "x.gif"});
    ASSERT_EQ(cl.mode, Mode::kRecord) << cl.error;
    EXPECT_EQ(cl.record.dither, c.dither) << c.arg;
    EXPECT_EQ(cl.record.fine_colors, c.fine) << c.arg;
  }
}

// --countdown and --real-time: off unless asked for, with --record only,
// and what the recorder would refuse is a mistake here.
TEST(CommandLineTest, CountdownAndRealTime) {
  const CommandLine plain = ParseCommandLine({"--record", "--seconds", "1", "-o", "x.gif"});
  ASSERT_EQ(plain.mode, Mode::kRecord) << plain.error;
  EXPECT_EQ(plain.record.countdown, 0);
  EXPECT_FALSE(plain.record.real_time);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::int32_t countdown;  // -1: a mistake
    bool real_time;
    const char* mistake;
  };
  // --countdown takes a whole number from 0 to 60. --real-time needs a delay of at least 2, so the
  // default 10 passes while 1 or 0 are refused, in either order.
  const Case cases[] = {
      {"countdown 3", {"--countdown", "3"}, 3, false, ""},
      {"countdown 60", {"--countdown=60"}, 60, false, ""},
      {"countdown 0", {"--countdown", "0"}, 0, false, ""},
      {"countdown 61", {"--countdown", "61"}, -1, false, "--countdown"},
      {"countdown -1", {"--countdown", "-1"}, -1, false, "--countdown"},
      {"countdown 2.5", {"--countdown", "2.5"}, -1, false, "--countdown"},
      {"real time at the default delay", {"--real-time"}, 0, true, ""},
      {"real time, delay 2", {"--real-time", "--delay", "2"}, 0, true, ""},
      {"real time, delay 1", {"--real-time", "--delay", "1"}, -1, false, "--real-time needs --delay 2"},
      {"real time, delay 0", {"--delay=0", "--real-time"}, -1, false, "--real-time needs --delay 2"},
      {"both", {"--real-time", "--delay", "5", "--countdown", "5"}, 5, true, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--record", "--seconds", "1", "-o", "x.gif"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine cl = ParseCommandLine(args);
    // A negative countdown marks a case that must fail with a reason containing mistake.
    if (c.countdown < 0) {
      EXPECT_EQ(cl.mode, Mode::kError) << c.name;
      EXPECT_NE(cl.error.find(c.mistake), std::string::npos) << c.name << ": " << cl.error;
      continue;
    }
    ASSERT_EQ(cl.mode, Mode::kRecord) << c.name << ": " << cl.error;
    EXPECT_EQ(cl.record.countdown, c.countdown) << c.name;
    EXPECT_EQ(cl.record.real_time, c.real_time) << c.name;
  }
  // Both options are refused without --record, in recover mode too.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--countdown", "3"}, {"--real-time"}, {"--recover", "--list", "--real-time"}}) {
    const CommandLine cl = ParseCommandLine(args);
    EXPECT_EQ(cl.mode, Mode::kError) << args.front();
    EXPECT_NE(cl.error.find("go with --record"), std::string::npos) << cl.error;
  }
}

TEST(CommandLineTest, WindowAndClicks) {
  const CommandLine plain = ParseCommandLine({"--record", "--seconds", "1", "-o", "x.gif"});
  ASSERT_EQ(plain.mode, Mode::kRecord) << plain.error;
  EXPECT_FALSE(plain.record.window.has_value());
  EXPECT_FALSE(plain.record.show_clicks);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::uint64_t window;  // 0: none
    bool show_clicks;
    const char* mistake;  // empty: accepted
  };
  // --window takes a decimal, 0x or 0X hexadecimal id from 1 to 0x1fffffff. Zero, values over 29
  // bits, a sign, a name, a bare 0x and trailing text are refused, as is pairing it with --rect.
  const Case cases[] = {
      {"decimal", {"--window", "12582919"}, 12582919, false, ""},
      {"hexadecimal", {"--window=0xc00007"}, 0xc00007, false, ""},
      {"upper-case X", {"--window", "0XC00007"}, 0xc00007, false, ""},
      {"the largest X id", {"--window", "0x1fffffff"}, 0x1fffffff, false, ""},
      {"clicks", {"--show-clicks"}, 0, true, ""},
      {"both", {"--show-clicks", "--window", "7"}, 7, true, ""},
      {"zero", {"--window", "0"}, 0, false, "--window wants an X window id"},
      {"beyond 29 bits", {"--window", "0x20000000"}, 0, false, "--window wants"},
      {"negative", {"--window", "-5"}, 0, false, "--window wants"},
      {"a name", {"--window", "firefox"}, 0, false, "--window wants"},
      {"0x alone", {"--window", "0x"}, 0, false, "--window wants"},
      {"trailing text", {"--window", "12ab"}, 0, false, "--window wants"},
      {"with --rect", {"--window", "7", "--rect", "0,0,10,10"}, 0, false, "--window and --rect go apart"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--record", "--seconds", "1", "-o", "x.gif"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine cl = ParseCommandLine(args);
    // An empty mistake means the case must parse.
    if (*c.mistake != '\0') {
      EXPECT_EQ(cl.mode, Mode::kError) << c.name;
      EXPECT_NE(cl.error.find(c.mistake), std::string::npos) << c.name << ": " << cl.error;
      continue;
    }
    ASSERT_EQ(cl.mode, Mode::kRecord) << c.name << ": " << cl.error;
    // value_or(0) turns no window into the 0 that Case uses for none.
    EXPECT_EQ(cl.record.window.value_or(0), c.window) << c.name;
    EXPECT_EQ(cl.record.show_clicks, c.show_clicks) << c.name;
  }
  // --show-keys is set on its own and leaves show_clicks untouched.
  const CommandLine keys = ParseCommandLine({"--record", "--seconds", "1", "-o", "x.gif", "--show-keys"});
  ASSERT_EQ(keys.mode, Mode::kRecord) << keys.error;
  EXPECT_TRUE(keys.record.show_keys);
  EXPECT_FALSE(keys.record.show_clicks);
  EXPECT_FALSE(plain.record.show_keys);
  // --window, --show-clicks and --show-keys are record-only, and so are refused alone and with
  // --recover.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--window", "7"}, {"--show-clicks"}, {"--show-keys"}, {"--recover", "--list", "--show-keys"},
           {"--recover", "--list", "--window", "7"}}) {
    const CommandLine cl = ParseCommandLine(args);
    EXPECT_EQ(cl.mode, Mode::kError) << args.front();
    EXPECT_NE(cl.error.find("go with --record"), std::string::npos) << cl.error;
  }
}

TEST(CommandLineTest, ActionsForTheRunningWindowGoAlone) {
  // Each action maps to a method name for the running window. It must be the only argument, takes
  // no value and is refused next to --record.
  const std::pair<const char*, const char*> actions[] = {
      {"--start", "Start"}, {"--stop", "Stop"}, {"--freeze", "Freeze"}, {"--pause", "Pause"}};
  for (const auto& [option, method] : actions) {
    const CommandLine cl = ParseCommandLine({option});
    EXPECT_EQ(cl.mode, Mode::kRemote) << option;
    EXPECT_EQ(cl.remote, method);
    EXPECT_EQ(ParseCommandLine({option, "--stop"}).mode, Mode::kError) << option;
    EXPECT_EQ(ParseCommandLine({"--record", option, "--seconds", "1", "-o", "x"}).mode, Mode::kError) << option;
    EXPECT_EQ(ParseCommandLine({std::string(option) + "=1"}).mode, Mode::kError) << option;
  }
}

TEST(CommandLineTest, RecoverSavesListsOrCleans) {
  // --recover takes exactly one of three forms: save to -o, --list or --clean; spool stays empty
  // unless a leftover file is named.
  const CommandLine save = ParseCommandLine({"--recover", "-o", "back.gif"});
  ASSERT_EQ(save.mode, Mode::kRecover) << save.error;
  EXPECT_FALSE(save.recover.list);
  EXPECT_FALSE(save.recover.clean);
  EXPECT_EQ(save.recover.spool, "");
  EXPECT_EQ(save.recover.output, "back.gif");
  const CommandLine list = ParseCommandLine({"--list", "--recover"});
  ASSERT_EQ(list.mode, Mode::kRecover) << list.error;
  EXPECT_TRUE(list.recover.list);
  EXPECT_FALSE(list.recover.clean);
  const CommandLine clean = ParseCommandLine({"--recover", "--clean"});
  ASSERT_EQ(clean.mode, Mode::kRecover) << clean.error;
  EXPECT_TRUE(clean.recover.clean);
  EXPECT_FALSE(clean.recover.list);
  // A leftover named, before or after -o.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--recover", "a b.spool", "-o", "x.gif"},
                                               std::vector<std::string>{"--recover", "-o", "x.gif", "a b.spool"}}) {
    // A positional spool name is taken on either side of -o and may contain spaces.
    const CommandLine named = ParseCommandLine(args);
    ASSERT_EQ(named.mode, Mode::kRecover) << named.error;
    EXPECT_EQ(named.recover.spool, "a b.spool");
    EXPECT_EQ(named.recover.output, "x.gif");
  }
  for (const char* text : {"--recover", "--clean", "FILE.spool"}) EXPECT_NE(UsageText().find(text), std::string::npos);
}

TEST(CommandLineTest, BadArgumentsAreRefusedWithAReason) {
  // Every case must end in kError with a reason. They cover missing or malformed values and
  // rectangles of zero or negative size. They also cover a coordinate too big for 32 bits, delays
  // of -1 or 65536, options outside their mode, clashing recover forms, and stray or doubled
  // positional arguments.
  const std::vector<std::vector<std::string>> cases = {
      {"--record", "-o", "x.gif"},                            // no --seconds
      {"--record", "--seconds", "1"},                          // no output
      {"--record", "--seconds", "0", "-o", "x.gif"},           // not above 0
      {"--record", "--seconds", "nan", "-o", "x.gif"},
      {"--record", "--seconds", "1s", "-o", "x.gif"},
      {"--record", "--seconds"},                               // value missing
      {"--record", "--seconds", "1", "-o", ""},
      {"--record", "--seconds", "1", "-o", "x", "--rect", "1,2,3"},
      {"--record", "--seconds", "1", "-o", "x", "--rect", "1,2,3,4,5"},
      {"--record", "--seconds", "1", "-o", "x", "--rect", "1,,3,4"},
      {"--record", "--seconds", "1", "-o", "x", "--rect", "1,2,3,99999999999"},
      {"--record", "--seconds", "1", "-o", "x", "--rect", "100,0,100,50"},   // right = left
      {"--record", "--seconds", "1", "-o", "x", "--rect", "100,0,99,50"},    // right < left
      {"--record", "--seconds", "1", "-o", "x", "--rect", "0,40,50,40"},     // bottom = top
      {"--record", "--seconds", "1", "-o", "x", "--rect", "0,-5,50,-6"},     // bottom < top
      {"--record", "--seconds", "1", "-o", "x", "--delay", "-1"},
      {"--record", "--seconds", "1", "-o", "x", "--delay", "65536"},
      {"--record", "--seconds", "1", "-o", "x", "--delay", "ten"},
      {"--record", "--seconds", "1", "-o", "x", "--colors", "exact"},
      {"--record", "--seconds", "1", "-o", "x", "--colors"},
      {"--colors", "fine"},                                    // without --record
      {"--optimize"},                                          // without --record
      {"--recover", "--optimize", "-o", "x.gif"},
      {"--record", "--seconds", "1", "-o", "x", "--optimize=yes"},
      {"--record=yes", "--seconds", "1", "-o", "x"},
      {"--seconds", "1", "-o", "x.gif"},                       // options without --record
      {"--frobnicate"},
      {"--recover"},                                           // none of -o, --list, --clean
      {"--recover", "--list", "-o", "x.gif"},                  // both
      {"--recover", "--seconds", "1", "-o", "x.gif"},          // a --record option
      {"--recover", "--record", "--seconds", "1", "-o", "x.gif"},
      {"--list"},                                              // without --recover
      {"--clean"},                                             // without --recover
      {"--recover", "--clean", "-o", "x.gif"},                 // two at once
      {"--recover", "--clean", "--list"},
      {"--recover", "a.spool"},                                // a file but no -o
      {"--recover", "a.spool", "--list"},
      {"--recover", "a.spool", "--clean"},
      {"--recover", "a.spool", "b.spool", "-o", "x.gif"},      // two files
      {"--recover", "", "-o", "x.gif"},                        // an empty name
      {"--record", "--seconds", "1", "-o", "x", "a.spool"},    // a file without --recover
      {"-o", "x.gif"},                                         // output alone
      {"stray"},
      {"--record", "--seconds", "1", "-o", "\xff\xfe.gif"},  // a name that would not come back as given
      {"--record", "--seconds", "1", "--", "-o", "x.gif"},
  };
  for (const auto& args : cases) {
    std::string joined;
    // The joined arguments label each failure.
    for (const auto& a : args) joined += a + " ";
    const CommandLine cl = ParseCommandLine(args);
    EXPECT_EQ(cl.mode, Mode::kError) << joined;
    EXPECT_FALSE(cl.error.empty()) << joined;
  }
}

}  // namespace
}  // namespace moyuan::host
