// The tool's help, version and command dispatch.
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"

namespace moyuan::clitest {
namespace {

TEST(HelpTest, HelpVersionAndUnknownCommands) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_has;  // in standard output
    std::string err_has;  // in standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: moyuan-gif COMMAND", ""},
      {{"-h"}, 0, "Exit status: 0 success, 1 failure", ""},
      {{"make", "--help"}, 0, "--frame-comment TEXT", ""},
      {{"make", "a.png", "--help", "-o", "x.gif"}, 0, "Usage: moyuan-gif make", ""},
      {{"info", "--help"}, 0, "surrogateescape", ""},
      {{"extract", "--help"}, 0, "frame-0001.bmp", ""},
      {{"edit", "--help"}, 0, "--color F:I=RRGGBB", ""},
      {{"optimize", "--help"}, 0, "Usage: moyuan-gif optimize", ""},
      {{"extract", "--help"}, 0, "--composed", ""},
      {{"--version"}, 0, "moyuan-gif 0.1.0\n", ""},
      {{}, 2, "", "moyuan-gif: no command given; see moyuan-gif --help\n"},
      {{"frobnicate"}, 2, "", "moyuan-gif: unknown command 'frobnicate'"},
      {{""}, 2, "", "unknown command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = RunTool(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(r.err, "");
    }
  }
}

// A mistake in the command line is one line on standard error: what is
// wrong, and the help that shows the usage (the command's own when the
// command is known), never the whole usage.
TEST(HelpTest, MistakesAreOneLineThatPointsToTheHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{}, "moyuan-gif: no command given; see moyuan-gif --help\n"},
      {{"frobnicate"}, "moyuan-gif: unknown command 'frobnicate'; see moyuan-gif --help\n"},
      {{"--frobnicate"}, "moyuan-gif: unknown command '--frobnicate'; see moyuan-gif --help\n"},
      {{"info", "--xml", "a.gif"}, "moyuan-gif: unknown option '--xml'; see moyuan-gif info --help\n"},
      {{"make", "a.png"}, "moyuan-gif: no output given (-o OUT.gif); see moyuan-gif make --help\n"},
      {{"extract", "a.gif", "x", "-o", "b.bmp"},
       "moyuan-gif: frame number: 'x' is not a number (0 to 2147483647); see moyuan-gif extract --help\n"},
      {{"edit", "a.gif", "--delay", "5", "-o", "b.gif"},
       "moyuan-gif: --delay needs a --frame N before it; see moyuan-gif edit --help\n"},
      {{"optimize", "a.gif", "b.gif", "-o", "c.gif"},
       "moyuan-gif: optimize takes one GIF file; see moyuan-gif optimize --help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = RunTool(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");
  }
}

TEST(HelpTest, HelpAfterDoubleDashIsAPictureName) {
  // "--" ends the options: a picture may be called --help.
  const RunResult r = RunTool({"make", "-o", "/nonexistent-dir/x.gif", "--", "--help"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace moyuan::clitest
