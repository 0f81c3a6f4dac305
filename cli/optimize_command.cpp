// moyuan-gif optimize: any GIF rewritten by the optimising writer, showing
// the same picture at every moment. OUT is written only when every frame
// could be composed and the whole file was written.
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/options.h"
#include "gif/format/byte_output.h"
#include "gif/optimize/optimize_gif.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_reader.h"

namespace moyuan::cli {
namespace {

struct OptimizeRequest {
  std::string input;
  std::string output;
};

CommandLine OptimizeCommandLine(std::optional<std::string>& output) {
  return {R"(Usage: moyuan-gif optimize FILE.gif -o OUT.gif

Rewrites any GIF so that it shows exactly the same picture at every moment
while storing less: each frame keeps only the rectangle that changed since
the picture before it, unchanged pixels inside it become transparent where
that compresses better, identical consecutive frames become one frame with
their delays added, and one global colour table serves every frame it can.
No colour is changed or reduced. The loop count and the comments are kept
(an empty comment extension is left out); other application and plain-text
extensions are left out. FILE "-" reads standard input; OUT "-" writes
standard output.

A frame that cannot be decoded completely (a damaged or cut-off file, or
image data with an invalid LZW code) stops the command: nothing is written.
A logical screen of no pixels is refused too. OUT is never larger than FILE: where the
rewrite would not be smaller, OUT gets FILE's bytes unchanged.

)",
          {{.names = {"-o", "--output"}, .value = "OUT.gif", .help = "the file to write (required); - writes\nstandard output",
            .apply = [&output](const std::string& v, const std::string&) {
              if (output) throw UsageError("the output is named twice");
              output = v;
            }}},
          R"(
Exit status: 0 success; 1 failure (OUT is left as it was); 2 usage error.
)"};
}

OptimizeRequest ParseOptimize(std::vector<std::string> args) {
  std::vector<std::string> operands;
  std::optional<std::string> output;
  ParseCommandLine(std::move(args), OptimizeCommandLine(output),
                   [&operands](const std::string& arg) { operands.push_back(arg); });
  if (operands.size() != 1) throw UsageError("optimize takes one GIF file");
  if (!output) throw UsageError("no output given (-o OUT)");
  if (output->empty()) throw UsageError("the output name is empty");
  return OptimizeRequest{operands[0], *output};
}

// OUT "-": the rewrite is made in memory (it is never larger than the input,
// which is there already) and only a whole file goes out.
int OptimizeToStandardOutput(GifReader& reader, const OptimizeRequest& request) {
  detail::MemoryOutput out;
  std::string error;
  if (!detail::WriteOptimized(reader, out, error)) {
    PrintError(DisplayName(request.input), LibraryMessage(error));
    return kExitFailure;
  }
  const Bytes input = reader.GetGifData(0);
  const bool keep_input = !input.empty() && out.bytes.size() >= input.size();
  return WriteStandardOutput(ByteView(keep_input ? input : out.bytes)) ? kExitOk : kExitFailure;
}

}  // namespace

std::string OptimizeHelp() {
  std::optional<std::string> output;
  return HelpOf(OptimizeCommandLine(output));
}

int RunOptimize(std::vector<std::string> args) {
  const OptimizeRequest request = ParseOptimize(std::move(args));
  const bool to_standard_output = IsStandardOutput(request.output);
  if (to_standard_output && !StandardOutputTakesBinary()) return kExitFailure;
  GifReader reader;
  std::string error;
  if (LoadInput(reader, request.input, error) != LoadResult::kLoaded) {
    PrintError(DisplayName(request.input), error);
    return kExitFailure;
  }
  if (to_standard_output) return OptimizeToStandardOutput(reader, request);
  fileio::AtomicFileWriter file;
  detail::FileOutput out(file);
  if (!file.Open(request.output, error)) {
    PrintError(request.output, LibraryMessage(error));
    return kExitFailure;
  }
  if (!detail::WriteOptimized(reader, out, error)) {
    // A refused write names the output; anything else is the input's fault.
    if (!out.error.empty()) {
      PrintError(request.output, out.error);
    } else {
      PrintError(DisplayName(request.input), LibraryMessage(error));
    }
    return kExitFailure;  // the writer drops its temporary file
  }
  const Bytes input = reader.GetGifData(0);
  if (!input.empty() && out.written >= input.size()) {
    // Nothing gained: the input's own bytes are the smaller file.
    file.Abort();
    if (!file.Open(request.output, error) || !file.Write(ByteView(input), error)) {
      PrintError(request.output, LibraryMessage(error));
      return kExitFailure;
    }
  }
  if (!file.Commit(error)) {
    PrintError(request.output, LibraryMessage(error));
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace moyuan::cli
