// moyuan-gif resize: every frame as a viewer shows it, resampled to a new
// size and reduced to 256 colours again, written optimised (ResizeGif).
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/options.h"
#include "gif/optimize/edit_gif.h"
#include "moyuan/gif_edit.h"
#include "moyuan/gif_reader.h"

namespace moyuan::cli {
namespace {

// Once ParseResize returns, either scale or at least one side is set, never both. Input and output
// are filled only after every check passes.
struct ResizeRequest {
  std::string input, output;
  std::optional<std::uint32_t> scale;  // hundredths of a percent
  std::optional<std::uint16_t> width, height;
};

// The output is kept as an optional apart from the request so that a repeated -o and a missing -o
// can each be reported.
struct ResizeParse {
  ResizeRequest request;
  std::optional<std::string> output;
};

CommandLine ResizeCommandLine(ResizeParse& p) {
  // Builds an apply callback bound to one side field. ParseNumber bounds the value to 1..65535, so
  // the cast cannot wrap; a repeated --width replaces the earlier value.
  const auto side = [&p](std::optional<std::uint16_t>& field, const char* name) {
    return [&field, name](const std::string& v, const std::string&) {
      field = static_cast<std::uint16_t>(ParseNumber(v, 1, 65535, name));
    };
  };
  return {R"(Usage: moyuan-gif resize FILE.gif -o OUT.gif (--scale P% | --width W | --height H
                                               | --width W --height H)

Resizes an animation: every frame as a viewer shows it is resampled (area
averaging where a side shrinks, a cubic filter where it grows), reduced to
256 colours again (exact where the frame has no more, else a fine palette
kept from frame to frame) and written optimised. A pixel stays transparent
where less than half of what it covers was drawn. Timing, loop count and
comments are kept. Given one side, the other follows the aspect ratio.
FILE "-" reads standard input; OUT "-" writes standard output.

)",
          {
              {.names = {"-o", "--output"}, .value = "OUT.gif", .help = "the file to write (required)",
               .apply = [&p](const std::string& v, const std::string&) {
                 if (p.output) throw UsageError("the output is named twice");
                 p.output = v;
               }},
              {.names = {"--scale"}, .value = "P%", .help = "new size in percent of the old, 1% to 1000%",
               .apply = [&p](const std::string& v, const std::string&) {
                 // One trailing '%' is dropped, so "50%" and "50" parse alike. The bounds 100 and
                 // 100000 are 1% and 1000% in hundredths, so "12.5%" is stored as 1250.
                 std::string number = v;
                 if (!number.empty() && number.back() == '%') number.pop_back();
                 p.request.scale = static_cast<std::uint32_t>(ParseDecimal(number, 2, 100, 100000, "--scale"));
               }},
              {.names = {"--width"}, .value = "W", .help = "new width in pixels, 1 to 65535",
               .apply = side(p.request.width, "--width")},
              {.names = {"--height"}, .value = "H", .help = "new height in pixels, 1 to 65535",
               .apply = side(p.request.height, "--height")},
          },
          R"(
Exit status: 0 success; 1 failure (OUT is left as it was); 2 usage error.
)"};
}

ResizeRequest ParseResize(std::vector<std::string> args) {
  ResizeParse p;
  std::vector<std::string> operands;
  ParseCommandLine(std::move(args), ResizeCommandLine(p),
                   [&operands](const std::string& arg) { operands.push_back(arg); });
  // The checks run in this order, so a wrong operand count is reported before a missing output.
  if (operands.size() != 1) throw UsageError("resize takes one GIF file");
  if (!p.output) throw UsageError("no output given (-o OUT)");
  if (p.output->empty()) throw UsageError("the output name is empty");
  ResizeRequest& request = p.request;
  // Width and height together are allowed; only --scale excludes them.
  if (request.scale && (request.width || request.height)) {
    throw UsageError("--scale and --width/--height each give the size; use one");
  }
  if (!request.scale && !request.width && !request.height) {
    throw UsageError("no new size given (--scale P%, --width W or --height H)");
  }
  request.input = operands[0];
  request.output = *p.output;
  // This moves out of p.request, which is discarded on return.
  return std::move(request);
}

}  // namespace

std::string ResizeHelp() {
  ResizeParse p;
  return HelpOf(ResizeCommandLine(p));
}

int RunResize(std::vector<std::string> args) {
  const ResizeRequest request = ParseResize(std::move(args));
  // Gives up before the input is loaded when standard output cannot take binary data.
  if (IsStandardOutput(request.output) && !StandardOutputTakesBinary()) return kExitFailure;
  GifReader reader;
  std::string error;
  if (LoadInput(reader, request.input, error) != LoadResult::kLoaded) {
    PrintError(DisplayName(request.input), error);
    return kExitFailure;
  }
  ResizeOptions options;
  // An unset side becomes 0, which the help text describes as following from the aspect ratio.
  options.width = request.width.value_or(0);
  options.height = request.height.value_or(0);
  if (request.scale) {
    const AnimationInfo info = reader.GetGifInfo();
    const auto scaled = [&](std::uint32_t side) {
      // For example, a 333-pixel side at 1250 gives 333 * 1250 / 10000 = 41.625, which rounds to
      // 42. A 1-pixel side at 1% rounds to 0 and is raised to 1 below.
      const double size = std::round(static_cast<double>(side) * *request.scale / 10000.0);
      // Only a scale can overflow here; this is found after loading, because it depends on the
      // file's size, and it is still raised as a usage error.
      if (size > 65535) {
        throw UsageError("--scale: " + std::to_string(side) + " pixels become more than the 65535 a GIF holds");
      }
      return static_cast<std::uint16_t>(std::max(size, 1.0));
    };
    options.width = scaled(info.Width);
    // Depth is the animation's height.
    options.height = scaled(info.Depth);
  }
  options.progress = TerminalProgress();
  // The callback holds reader and options by reference; both live until WriteRebuilt returns.
  return WriteRebuilt(request.input, request.output, [&](detail::ByteOutput& out, std::string& why) {
    return detail::WriteResized(reader, options, out, why);
  });
}

}  // namespace moyuan::cli
