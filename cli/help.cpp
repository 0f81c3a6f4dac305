/*
 * Keeps one table of subcommands, each with its summary, run function and help function, and
 * answers both lookups from it. FindCommand scans the table in order, and ToolHelp lists the
 * entries in that same order, so adding a row is all it takes to make a command reachable by name
 * and listed in the tool's help.
 */
#include "cli/commands.h"

namespace moyuan::cli {

namespace {

constexpr Command kCommands[] = {
    {"make", "compose an animation from BMP, JPEG, PNG and GIF pictures", RunMake, MakeHelp},
    {"info", "show the settings of a GIF file and of each frame", RunInfo, InfoHelp},
    {"extract", "write one frame as a BMP file, or the whole (edited) GIF", RunExtract, ExtractHelp},
    {"edit", "change fields in place, or cut, delete, speed up and cap still frames", RunEdit, EditHelp},
    {"optimize", "rewrite a GIF smaller, showing the same picture at every moment", RunOptimize, OptimizeHelp},
    {"resize", "scale every frame to a new size, resampled and reduced to 256 colours", RunResize, ResizeHelp},
};

// Command names are padded to this width in the tool's help.
constexpr std::size_t kCommandWidth = 10;

}  // namespace

bool IsHelp(const std::string& arg) { return arg == "-h" || arg == "--help"; }

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

std::string ToolHelp() {
  std::string help = R"(Usage: moyuan-gif COMMAND [ARGUMENTS]
Composes GIF89a animations from pictures, inspects and edits GIF files.

Commands:
)";
  for (const Command& command : kCommands) {
    std::string name = command.name;
    // resize pads a short name with spaces so every summary starts in the same column: "make" gets
    // six spaces. A name longer than ten characters would be cut to ten.
    name.resize(kCommandWidth, ' ');
    help += "  " + name + command.summary + "\n";
  }
  return help + R"(
  moyuan-gif COMMAND --help   help on one command
  moyuan-gif --version        version of the tool

Exit status: 0 success, 1 failure (message on standard error; no output file
is created or changed), 2 mistake in the command line.
)";
}

}  // namespace moyuan::cli
