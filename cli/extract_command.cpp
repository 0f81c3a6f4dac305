// moyuan-gif extract: one frame as a BMP or PNG file, the GIF's own bytes (to
// a file or standard output), or every frame into a folder. Nothing is
// written unless every frame asked for could be extracted; a frame whose image
// data is damaged comes out as far as it decodes, and is named (exit status 1).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "gif/picture/png_encoder.h"
#include "gif/reader/reader_object.h"
#include "gif/util/error_text.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_composer.h"
#include "moyuan/gif_reader.h"

namespace moyuan::cli {

namespace {

// What a single frame is written as: the format OUT's extension names.
enum class FrameFormat { kBmp, kPng };

struct ExtractRequest {
  std::string input;
  std::optional<std::int32_t> frame;  // absent = all
  std::string output;
  bool composed = false;  // the screen as a viewer shows it after frame N
  bool force = false;     // all: frames of an earlier extraction in DIR go
  FrameFormat format = FrameFormat::kBmp;  // frames 1 and up
};

// Whether `name` ends in `extension` (".png"), in any case.
bool HasExtension(const std::string& name, std::string_view extension) {
  if (name.size() <= extension.size()) return false;
  const std::string tail = name.substr(name.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

CommandLine ExtractCommandLine(std::optional<std::string>& output, bool& composed, bool& force) {
  return {R"(Usage: moyuan-gif extract FILE.gif N -o OUT.bmp|OUT.png
       moyuan-gif extract FILE.gif N --composed -o OUT.bmp|OUT.png
       moyuan-gif extract FILE.gif 0 -o OUT.gif|-
       moyuan-gif extract FILE.gif all -o DIR

N from 1 to the frame count writes that frame in the frame's own size and
colour table, in the format OUT's extension names: .bmp (1, 4 or 8 bits per
pixel) or .png (a palette of the same bits); any other name is refused.
N = 0 writes the GIF's bytes to OUT.gif, or with -o - to standard output.
"all" writes every frame as DIR/frame-0001.bmp, frame-0002.bmp, ...,
creating DIR when it is missing; the frames appear only when every one of
them could be extracted. A DIR that already holds frame-*.bmp files is
refused, so that frames of two files never mix; --force replaces them (the
old ones are removed once every new frame is ready). FILE "-" reads
standard input.

A frame whose image data is damaged (it ends before the frame's last pixel,
as in a cut-off file, or holds an invalid LZW code) is written as far as it
decodes, the rows it does not finish in colour 0; the command then names
each such frame and exits with status 1. An index beyond the frame's colour
table shows black (the BMP's table is padded with black).

)",
          {{.names = {"--composed"},
            .before = R"(--composed writes frame N (from 1) as a viewer shows it: the logical screen
after frames 1 to N with their positions, transparency and disposal, as a
24-bit BMP (an RGB PNG), or a 32-bit BMP with alpha (an RGBA PNG) when part
of the screen is still transparent (the screen starts transparent;
disposal 2 clears to transparent). Frames reaching past the screen are cut at its edges. Image
data that ends early draws what it holds.
)",
            .hidden = true,
            .apply = [&composed](const std::string&, const std::string&) { composed = true; }},
           {.names = {"--force"},
            .help = "all: remove the frame-*.bmp files DIR already holds",
            .apply = [&force](const std::string&, const std::string&) { force = true; }},
           {.names = {"-o", "--output"}, .value = "OUT", .hidden = true,
            .apply = [&output](const std::string& v, const std::string&) {
              if (output) throw UsageError("the output is named twice");
              output = v;
            }}},
          R"(
Exit status: 0 success; 1 failure (nothing written) or a damaged frame
(what decodes is written); 2 usage error.
)"};
}

ExtractRequest ParseExtract(std::vector<std::string> args) {
  std::vector<std::string> operands;
  std::optional<std::string> output;
  bool composed = false;
  bool force = false;
  ParseCommandLine(std::move(args), ExtractCommandLine(output, composed, force),
                   [&operands](const std::string& arg) { operands.push_back(arg); });
  if (operands.size() != 2) throw UsageError("extract takes a file and a frame number (or 'all')");
  if (!output) throw UsageError("no output given (-o OUT)");
  if (output->empty()) throw UsageError("the output name is empty");
  ExtractRequest request{operands[0], std::nullopt, *output, composed, force};
  if (operands[1] != "all") {
    if (force) throw UsageError("--force goes with 'all'");
    request.frame = static_cast<std::int32_t>(ParseNumber(operands[1], composed ? 1 : 0, INT32_MAX, "frame number"));
  } else if (composed) {
    throw UsageError("--composed takes one frame number, not 'all'");
  }
  // The output's name says what goes into it.
  const std::string& out = request.output;
  if (!request.frame) {
    if (IsStandardOutput(out)) throw UsageError("'all' writes files into a folder; -o - takes frame 0");
  } else if (*request.frame == 0) {
    if (!IsStandardOutput(out) && !HasExtension(out, ".gif")) {
      throw UsageError("frame 0 is the GIF itself: name a .gif file or - (standard output), not '" + out + "'");
    }
  } else if (IsStandardOutput(out)) {
    throw UsageError("-o - takes frame 0, the GIF itself; a frame goes to a .bmp or .png file");
  } else if (HasExtension(out, ".png")) {
    request.format = FrameFormat::kPng;
  } else if (!HasExtension(out, ".bmp")) {
    throw UsageError("'" + out + "': a frame is written as .bmp or .png, the format its extension names");
  }
  return request;
}

std::string FrameFileName(std::int32_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "frame-%04d.bmp", static_cast<int>(n));
  return buf;
}

// "frame N: MESSAGE".
std::string FrameMessage(std::int32_t n, const std::string& message) {
  return "frame " + std::to_string(n) + ": " + LibraryMessage(message);
}

// GetGifData(n), or a message saying why there is nothing. A frame that
// comes out although its image data is damaged adds a message to `damaged`.
bool ExtractOne(GifReader& reader, std::int32_t n, Bytes& out, std::string& error,
                std::vector<std::string>& damaged) {
  out = reader.GetGifData(n);
  if (!out.empty()) {
    if (n > 0 && !reader.CheckFrame(n)) damaged.push_back(FrameMessage(n, reader.GetError()));
    return true;
  }
  error = reader.GetError().empty() ? "the frame's image descriptor is missing" : LibraryMessage(reader.GetError());
  if (n > 0) error = "frame " + std::to_string(n) + ": " + error;
  return false;
}

// The screen after frame n as a BMP: frames 1..n composed in order; each
// of them whose image data is damaged adds a message to `damaged`.
bool ExtractComposed(GifReader& reader, std::int32_t n, Bytes& out, std::string& error,
                     std::vector<std::string>& damaged) {
  GifComposer composer(reader);
  if (n > composer.FrameCount()) {
    error = "frame " + std::to_string(n) + ": " + detail::EnglishErrorText(Error::kFrameOutOfRange);
    return false;
  }
  while (composer.FrameNumber() < n) {
    if (!composer.Next()) {
      error = FrameMessage(composer.FrameNumber() + 1, composer.GetError());
      return false;
    }
    if (!composer.Complete()) {
      damaged.push_back(FrameMessage(composer.FrameNumber(), detail::EnglishErrorText(composer.Damage())));
    }
  }
  out = ComposedBmp(composer.Pixels(), composer.Width(), composer.Height());
  return true;
}

// Replaces the BMP of frame `n` with a PNG of the same pixels; false (with
// a message naming `output`) when it cannot be made.
bool ToPng(Bytes& bmp, std::int32_t n, const std::string& output) {
  Bytes png;
  switch (picture::EncodeBmpAsPng(ByteView(bmp), png)) {
    case picture::EncodeStatus::kOk:
      bmp = std::move(png);
      return true;
    case picture::EncodeStatus::kNoPixels:
      PrintError(output, "frame " + std::to_string(n) + " has no pixels (a width or height of 0); a PNG cannot hold "
                         "that, a BMP can");
      return false;
    case picture::EncodeStatus::kNoMemory:
      PrintError(output, fileio::DescribeError(ENOMEM));
      return false;
    case picture::EncodeStatus::kUnsupported:
    case picture::EncodeStatus::kFailed:
      break;
  }
  PrintError(output, "the PNG of frame " + std::to_string(n) + " could not be made");
  return false;
}

// Creates `dir` and any missing parents; remembers what it made so that a
// failed extraction can take it away again.
class MadeFolders {
 public:
  bool Make(const std::string& dir, std::string& error) {
    std::vector<std::string> missing;
    std::string path = dir;
    while (!path.empty()) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
          error = path + ": " + fileio::DescribeError(ENOTDIR);
          return false;
        }
        break;
      }
      missing.push_back(path);
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      const std::size_t slash = path.find_last_of('/');
      if (slash == std::string::npos) break;
      path.erase(slash == 0 ? 1 : slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
        error = *it + ": " + fileio::DescribeError(errno);
        return false;
      }
      made_.push_back(*it);
    }
    return true;
  }
  void Undo() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
    made_.clear();
  }

 private:
  std::vector<std::string> made_;
};

// The names of the files frame-*.bmp in `dir` (none when it is missing),
// sorted: what an earlier extraction left.
std::vector<std::string> EarlierFrames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code failed;
  for (std::filesystem::directory_iterator it(dir, failed), end; !failed && it != end; it.increment(failed)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("frame-") && name.ends_with(".bmp") && !it->is_directory()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Writes every frame into a staging folder inside `dir` and moves the files
// into place only when all frames are out, so a failure leaves `dir` as it
// was. Damaged frames are written as far as they decode, then named.
int ExtractAll(GifReader& reader, const std::string& input, const std::string& dir, bool force) {
  const std::int32_t count = reader.GetGifInfo().FrameCount;
  const std::vector<std::string> earlier = EarlierFrames(dir);
  if (!earlier.empty() && !force) {
    PrintError(dir, "already holds " + std::to_string(earlier.size()) + " frame file(s) (" + earlier.front() +
                        "...); remove them or add --force to replace them");
    return kExitFailure;
  }
  MadeFolders folders;
  std::string error;
  if (!folders.Make(dir, error)) {
    PrintError("", error);
    folders.Undo();
    return kExitFailure;
  }
  std::string stage = dir + "/.moyuan-extract-XXXXXX";
  if (::mkdtemp(stage.data()) == nullptr) {
    PrintError(dir, fileio::DescribeError(errno));
    folders.Undo();
    return kExitFailure;
  }
  RemoveOnInterrupt(stage);
  std::vector<std::string> staged;
  const auto clean_up = [&] {
    for (const std::string& file : staged) ::unlink((stage + "/" + file).c_str());
    ::rmdir(stage.c_str());
    KeepOnInterrupt(stage);
  };
  std::vector<std::string> damaged;
  for (std::int32_t n = 1; n <= count; ++n) {
    Bytes bmp;
    if (!ExtractOne(reader, n, bmp, error, damaged)) {
      PrintError(DisplayName(input), error);
      clean_up();
      folders.Undo();
      return kExitFailure;
    }
    const std::string name = FrameFileName(n);
    if (!fileio::WriteWholeFile(stage + "/" + name, ByteView(bmp), error)) {
      PrintError(dir + "/" + name, error);
      clean_up();
      folders.Undo();
      return kExitFailure;
    }
    staged.push_back(name);
  }
  for (const std::string& name : earlier) {
    if (::unlink((dir + "/" + name).c_str()) != 0 && errno != ENOENT) {
      PrintError(dir + "/" + name, fileio::DescribeError(errno));
      clean_up();
      return kExitFailure;
    }
  }
  for (std::size_t i = 0; i < staged.size(); ++i) {
    const std::string from = stage + "/" + staged[i];
    const std::string to = dir + "/" + staged[i];
    if (::rename(from.c_str(), to.c_str()) != 0) {
      PrintError(to, fileio::DescribeError(errno));
      staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(i));
      clean_up();
      return kExitFailure;
    }
  }
  ::rmdir(stage.c_str());
  KeepOnInterrupt(stage);
  for (const std::string& message : damaged) PrintError(DisplayName(input), message);
  return damaged.empty() ? kExitOk : kExitFailure;
}

}  // namespace

std::string ExtractHelp() {
  std::optional<std::string> output;
  bool composed = false;
  bool force = false;
  return HelpOf(ExtractCommandLine(output, composed, force));
}

int RunExtract(std::vector<std::string> args) {
  const ExtractRequest request = ParseExtract(std::move(args));
  const bool to_standard_output = IsStandardOutput(request.output);
  if (to_standard_output && !StandardOutputTakesBinary()) return kExitFailure;
  GifReader reader;
  std::string error;
  if (LoadInput(reader, request.input, error) != LoadResult::kLoaded) {
    PrintError(DisplayName(request.input), error);
    return kExitFailure;
  }
  if (!request.frame) return ExtractAll(reader, request.input, request.output, request.force);

  Bytes bytes;
  std::vector<std::string> damaged;
  const bool got = request.composed ? ExtractComposed(reader, *request.frame, bytes, error, damaged)
                                    : ExtractOne(reader, *request.frame, bytes, error, damaged);
  if (!got) {
    PrintError(DisplayName(request.input), error);
    return kExitFailure;
  }
  if (*request.frame > 0 && request.format == FrameFormat::kPng && !ToPng(bytes, *request.frame, request.output)) {
    return kExitFailure;
  }
  if (to_standard_output) return WriteStandardOutput(ByteView(bytes)) ? kExitOk : kExitFailure;
  if (!fileio::WriteWholeFile(request.output, ByteView(bytes), error)) {
    PrintError(request.output, error);
    return kExitFailure;
  }
  for (const std::string& message : damaged) PrintError(DisplayName(request.input), message);
  return damaged.empty() ? kExitOk : kExitFailure;
}

}  // namespace moyuan::cli
