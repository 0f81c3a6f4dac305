/*
 * Uses one option table both to parse arguments and to write help. ParseCommandLine hands operands
 * to a callback and calls the first matching option's apply. HelpOf prints the usage, a row for
 * each visible option or run of options, then the epilogue.
 */
#include "cli/options.h"

#include "cli/args.h"

namespace moyuan::cli {

namespace {

// Help lines: two spaces, the names padded to 24 columns, the text.
constexpr std::size_t kNameIndent = 2;
constexpr std::size_t kNameWidth = 24;

std::string Label(const Option& option) {
  std::string label;
  for (const std::string& name : option.names) {
    if (!label.empty()) label += ", ";
    label += name;
  }
  if (!option.value.empty()) label += " " + option.value;
  return label;
}

void AppendRow(std::string& out, int indent, const std::string& label, const std::string& help) {
  std::string row(kNameIndent + static_cast<std::size_t>(indent), ' ');
  row += label;
  const std::size_t text_column = kNameIndent + kNameWidth;
  // A label that reaches the text column gets a single space instead of padding. For example,
  // "--width N" makes a row of 11 characters, which is padded with 15 spaces to column 26.
  row += row.size() < text_column ? std::string(text_column - row.size(), ' ') : " ";
  std::size_t start = 0;
  while (true) {
    const std::size_t end = help.find('\n', start);
    // On the last line end is npos, so the substring takes the rest of the help. Each later line
    // starts at the text column.
    row += help.substr(start, end - start);
    out += row + "\n";
    if (end == std::string::npos) break;
    row.assign(text_column, ' ');
    start = end + 1;
  }
}

}  // namespace

void ParseCommandLine(std::vector<std::string> args, const CommandLine& line,
                      const std::function<void(const std::string&)>& operand) {
  bool only_operands = false;
  ArgCursor cur(std::move(args));
  while (!cur.AtEnd()) {
    const std::string arg = cur.Take();
    if (only_operands || arg.size() < 2 || arg[0] != '-') {
      operand(arg);
      continue;
    }
    if (arg == "--") {
      only_operands = true;
      continue;
    }
    const Option* found = nullptr;
    for (const Option& option : line.options) {
      // Entries without apply, such as "--", only appear in the help and are never matched.
      if (!option.apply) continue;
      for (const auto* list : {&option.names, &option.aliases}) {
        for (const std::string& name : *list) {
          // Flags are matched with IsFlag and valued options with Is. The first entry in table
          // order that matches wins.
          const bool match = option.value.empty() ? cur.IsFlag(arg, name.c_str()) : cur.Is(arg, name.c_str());
          if (match) {
            found = &option;
            break;
          }
        }
        if (found != nullptr) break;
      }
      if (found != nullptr) break;
    }
    if (found == nullptr) throw UsageError("unknown option '" + arg + "'");
    // Only options that take a value read one from the cursor; flags get an empty string.
    found->apply(found->value.empty() ? std::string() : cur.Value(), arg);
  }
}

std::string HelpOf(const CommandLine& line) {
  std::string out = line.usage;
  for (std::size_t i = 0; i < line.options.size(); ++i) {
    const Option& option = line.options[i];
    out += option.before;
    if (option.hidden) continue;
    // Options without text of their own join this help line.
    std::string label = Label(option);
    // Joins the following visible options with empty help into one row, e.g. "--width N, --height
    // N". The index then skips past them.
    std::size_t last = i;
    while (last + 1 < line.options.size() && line.options[last + 1].help.empty() &&
           !line.options[last + 1].hidden) {
      label += ", " + Label(line.options[++last]);
    }
    AppendRow(out, option.indent, label, option.help);
    i = last;
  }
  return out + line.epilogue;
}

}  // namespace moyuan::cli
