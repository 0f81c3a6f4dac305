// The options of a moyuan-gif command, declared once: the same table parses
// the command line and writes the command's --help.
//
// Arguments are read left to right. "-" and anything not starting with "-"
// is an operand; after "--" every argument is. An option takes its value
// as the next argument or inline ("--delay=10"; never "-o=x"); a flag given
// a value, an option without one and an unknown option are usage errors.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace moyuan::cli {

struct Option {
  // Names shown in the help ("-o", "--output"), then any accepted but not
  // shown (other spellings).
  std::vector<std::string> names = {};
  std::vector<std::string> aliases = {};
  // The value's name in the help ("N", "OUT.gif"); empty for a flag.
  std::string value = {};
  // Its text in the help: lines after the first are indented to the text
  // column. An option with no text shares the help line of the option
  // before it ("--width N, --height N").
  std::string help = {};
  // Text printed just before the option's help line (a heading, blank lines).
  std::string before = {};
  // Extra indent of the names (options that belong to the option above).
  int indent = 0;
  // Accepted but left out of the help (it is in the usage lines).
  bool hidden = false;
  // What the option does with its value ("" for a flag) and the argument as
  // it was written (for messages). Not called for "--".
  std::function<void(const std::string& value, const std::string& arg)> apply = {};
};

// A command's help is `usage`, the options' lines, then `epilogue`.
struct CommandLine {
  std::string usage;
  std::vector<Option> options;
  std::string epilogue;
};

// Parses `args` by the table; operands go to `operand` in order. Throws
// UsageError.
void ParseCommandLine(std::vector<std::string> args, const CommandLine& line,
                      const std::function<void(const std::string&)>& operand);

// The command's --help text.
std::string HelpOf(const CommandLine& line);

}  // namespace moyuan::cli
