// moyuan-gif make: composes an animation with GifMaker, one frame per
// picture, and saves it only once every picture was accepted. Pictures are
// read, decoded, reduced and compressed on a few threads ahead of the frame
// being appended; frames still go in one by one in the order given, and the
// first picture refused ends the command as if they had been added one
// after the other.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/ordered_pool.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_maker.h"

namespace moyuan::cli {

namespace {

struct Picture {
  std::string name;  // "-" = standard input
  FrameInfo frame;
};

struct MakeRequest {
  AnimationInfo animation;
  std::vector<Picture> pictures;
  std::string output;
  bool optimize = false;  // --optimize: GifMaker::Optimize
};

// What the options set while the command line is read.
struct MakeParse {
  MakeRequest request;
  FrameInfo frame;  // the frame options in force
  bool have_output = false;
  bool no_loop = false;
  bool loop_count = false;
};

CommandLine MakeCommandLine(MakeParse& p) {
  const auto u16 = [](std::uint16_t& field, const char* name) {
    return [&field, name](const std::string& v, const std::string&) { field = ParseUint16Field(v, name); };
  };
  const auto set = [](bool& field, bool value) {
    return [&field, value](const std::string&, const std::string&) { field = value; };
  };
  const auto colors = [&p](bool dither, bool fine) {
    p.frame.Dither = dither;
    p.frame.FineColors = fine;
  };
  AnimationInfo& animation = p.request.animation;
  return {
      R"(Usage: moyuan-gif make [animation options] [frame options] PICTURE
                       [[frame options] PICTURE ...] -o OUT.gif

Composes a GIF89a animation, one frame per PICTURE (BMP, JPEG, PNG, GIF; for
an animated GIF its first image). PICTURE "-" reads the picture from standard
input (at most once). OUT is written only after every picture was taken in.
A single picture gives a still image without timing, looping or frame comment.

)",
      {
          {.names = {"--width"}, .value = "N",
           .help = "logical screen size, 0 to 65535 (0 = size of the\nfirst picture; default 0)",
           .before = "Animation options (anywhere on the line):\n", .apply = u16(animation.Width, "--width")},
          {.names = {"--height"}, .value = "N", .apply = u16(animation.Depth, "--height")},
          {.names = {"--no-loop"}, .help = "play once: no looping extension", .apply = set(p.no_loop, true)},
          {.names = {"--loop-count"}, .value = "N", .help = "loops, 0 to 65535 (0 = forever; default 0)",
           .apply = [&p](const std::string& v, const std::string&) {
             p.request.animation.LoopCount = ParseUint16Field(v, "--loop-count");
             p.loop_count = true;
           }},
          {.names = {"--comment"}, .value = "TEXT", .help = "animation comment, at most 255 bytes",
           .apply = [&animation](const std::string& v, const std::string&) {
             animation.exposition = CheckComment(v, "--comment");
           }},
          {.names = {"--interlace"}, .help = "store every frame interlaced", .apply = set(animation.Interlace, true)},
          {.names = {"--optimize"},
           .help = "store only what changes from frame to frame (as\n'optimize' does; not with --interlace)",
           .apply = set(p.request.optimize, true)},
          {.names = {"--delay"}, .value = "N", .help = "time on screen in 1/100 s, 0 to 65535 (default 60)",
           .before = "\nFrame options apply to every PICTURE after them until changed:\n",
           .apply = u16(p.frame.DelayTime, "--delay")},
          {.names = {"--left"}, .value = "N", .help = "position on the logical screen, 0 to 65535",
           .apply = u16(p.frame.Left, "--left")},
          {.names = {"--top"}, .value = "N", .apply = u16(p.frame.Top, "--top")},
          {.names = {"--disposal"}, .value = "N",
           .help = "0 not defined, 1 leave, 2 restore background,\n3 restore foreground (4 to 7 reserved)",
           .apply = [&p](const std::string& v, const std::string&) {
             p.frame.DisposalMethod = static_cast<std::uint8_t>(ParseNumber(v, 0, 7, "--disposal"));
           }},
          {.names = {"--transparent"}, .help = "palette index 0 is transparent, or not (default)",
           .apply = set(p.frame.Transparency, true)},
          {.names = {"--opaque"}, .apply = set(p.frame.Transparency, false)},
          {.names = {"--frame-comment"}, .value = "TEXT",
           .help = "comment of the frame, at most 255 bytes (\"\" = none)",
           .apply = [&p](const std::string& v, const std::string&) {
             p.frame.exposition = CheckComment(v, "--frame-comment");
           }},
          {.names = {"--colors"}, .value = "MODE",
           .help = "how a picture is reduced to 256 colours:\n"
                   "popularity  its own most frequent colours at 4 bits\n"
                   "            per component (default)\n"
                   "cube        fixed 216-colour cube, ordered dithering\n"
                   "fine        exact where 256 colours suffice, else a\n"
                   "            full-precision palette with ordered\n"
                   "            dithering; kept from frame to frame\n"
                   "            while it serves",
           .apply = [colors](const std::string& mode, const std::string&) {
             if (mode != "popularity" && mode != "cube" && mode != "fine")
               throw UsageError("--colors takes popularity, cube or fine, not '" + mode + "'");
             colors(mode == "cube", mode == "fine");
           }},
          {.names = {"--dither"}, .help = "the same as --colors cube, --colors popularity",
           .apply = [colors](const std::string&, const std::string&) { colors(true, false); }},
          {.names = {"--no-dither"}, .apply = [colors](const std::string&, const std::string&) { colors(false, false); }},
          {.names = {"-o", "--output"}, .value = "OUT.gif", .help = "the file to write (required); - writes\nstandard output", .before = "\n",
           .apply = [&p](const std::string& v, const std::string&) {
             if (p.have_output) throw UsageError("the output is named twice");
             p.request.output = v;
             p.have_output = true;
           }},
          {.names = {"--"}, .help = "every later argument is a PICTURE"},
      },
      R"(
Values may also be given as --option=VALUE.
Exit status: 0 success; 1 a picture was refused or OUT could not be written
(the message names the picture; OUT is left as it was); 2 usage error.
)"};
}

MakeRequest ParseMake(std::vector<std::string> args) {
  MakeParse p;
  bool stdin_used = false;
  ParseCommandLine(std::move(args), MakeCommandLine(p), [&](const std::string& name) {
    if (name == "-") {
      if (stdin_used) throw UsageError("standard input ('-') can be named only once");
      stdin_used = true;
    }
    p.request.pictures.push_back({name, p.frame});
  });
  MakeRequest& request = p.request;
  if (p.no_loop && p.loop_count) throw UsageError("--no-loop and --loop-count contradict each other");
  request.animation.LOOP = !p.no_loop;
  if (request.optimize && request.animation.Interlace)
    throw UsageError("--interlace and --optimize contradict each other (optimised images are not interlaced)");
  if (request.pictures.empty()) throw UsageError("no picture given");
  if (!p.have_output) throw UsageError("no output given (-o OUT.gif)");
  if (request.output.empty()) throw UsageError("the output name is empty");
  return std::move(request);
}

// Most threads that prepare pictures: beyond that the file reads and the
// appending in order gain nothing.
constexpr unsigned kMaxWorkers = 4;
// Pictures a worker may run ahead of the frame being appended, per worker.
// Bounds the memory of frames waiting for their turn (a 1920 x 1080 picture
// waits as about 2 MB of reduced pixels and its compressed data).
constexpr std::size_t kAheadPerWorker = 2;

// How main reports an unexpected failure.
std::string FailureText(const std::exception_ptr& failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    try {
      return e.what();
    } catch (...) {
    }
  } catch (...) {
  }
  return "unexpected failure";
}

// The outcome of one picture: a frame, or the message that refuses it.
struct Outcome {
  bool ok = false;
  PreparedFrame frame;
  std::string subject;  // what the message names
  std::string message;
};

// Prepares the pictures on worker threads (an OrderedPool), in order of the
// list but never more than a bounded number ahead of the one taken last, and
// hands the outcomes out in order. Stops and joins its workers when destroyed.
class FramePreparer {
 public:
  FramePreparer(const MakeRequest& request, const Bytes& stdin_data, const std::optional<std::string>& stdin_error,
                unsigned workers)
      : request_(request),
        stdin_data_(stdin_data),
        stdin_error_(stdin_error),
        pool_(request.pictures.size(), workers, kAheadPerWorker,
              [this](std::size_t i, Outcome& outcome) { Prepare(i, outcome); }) {}

  // The outcome of picture i; pictures must be taken in order, 0 first.
  Outcome Take(std::size_t i) { return pool_.Take(i); }

 private:
  // What adding picture i would do, up to appending its frame.
  void Prepare(std::size_t i, Outcome& outcome) {
    const Picture& picture = request_.pictures[i];
    try {
      if (picture.name == "-" && stdin_error_.has_value()) {
        if (fine_) colors_.Skip(i);
        outcome.subject = kStdinName;
        outcome.message = *stdin_error_;
        return;
      }
      std::string error;
      const std::optional<std::string> path = picture.name == "-" ? std::nullopt : std::optional(picture.name);
      const std::optional<ByteView> data = picture.name == "-" ? std::optional(ByteView(stdin_data_)) : std::nullopt;
      // Fine palettes follow from frame to frame: the sequence chooses them
      // in order while the rest of the work stays on the workers.
      outcome.ok = fine_ ? GifMaker::PrepareFrame(picture.frame, path, data, outcome.frame, error, colors_, i)
                         : GifMaker::PrepareFrame(picture.frame, path, data, outcome.frame, error);
      if (outcome.ok) {
        // The optimiser compresses what it keeps itself, and finds where a
        // picture changed the screen from its colour indices.
        if (!request_.optimize) GifMaker::EncodeAhead(outcome.frame, request_.animation.Interlace);
      } else {
        outcome.subject = DisplayName(picture.name);
        outcome.message = LibraryMessage(error);
      }
    } catch (...) {
      // What the command says when the failure reaches main.
      if (fine_) colors_.Skip(i);
      outcome.ok = false;
      outcome.frame = PreparedFrame{};
      outcome.subject.clear();
      outcome.message = FailureText(std::current_exception());
    }
  }

  const MakeRequest& request_;
  const Bytes& stdin_data_;
  const std::optional<std::string>& stdin_error_;
  const bool fine_ = std::any_of(request_.pictures.begin(), request_.pictures.end(),
                                 [](const Picture& picture) { return picture.frame.FineColors; });
  ColorSequence colors_;  // used when some picture has FineColors
  OrderedPool<Outcome> pool_;  // last: its workers stop before the rest goes
};

// Adds the pictures one after the other on this thread.
bool AddInTurn(const MakeRequest& request, GifMaker& maker) {
  for (const Picture& picture : request.pictures) {
    bool added;
    if (picture.name == "-") {
      Bytes data;
      std::string error;
      if (!ReadStandardInput(data, error)) {
        PrintError(kStdinName, error);
        return false;
      }
      added = maker.AddFrame(picture.frame, std::nullopt, ByteView(data));
    } else {
      added = maker.AddFrame(picture.frame, picture.name);
    }
    if (!added) {
      PrintError(DisplayName(picture.name), LibraryMessage(maker.GetError()));
      return false;
    }
  }
  return true;
}

// Adds the pictures with their preparation spread over `workers` threads.
// Standard input is read first, but a failure to read it counts only when
// its turn comes.
bool AddPrepared(const MakeRequest& request, GifMaker& maker, unsigned workers) {
  Bytes stdin_data;
  std::optional<std::string> stdin_error;
  const bool uses_stdin = std::any_of(request.pictures.begin(), request.pictures.end(),
                                      [](const Picture& picture) { return picture.name == "-"; });
  if (uses_stdin) {
    std::string error;
    if (!ReadStandardInput(stdin_data, error)) stdin_error = error;
  }
  FramePreparer preparer(request, stdin_data, stdin_error, workers);
  for (std::size_t i = 0; i < request.pictures.size(); ++i) {
    Outcome outcome = preparer.Take(i);
    if (!outcome.ok) {
      PrintError(outcome.subject, outcome.message);
      return false;
    }
    if (!maker.AddPreparedFrame(std::move(outcome.frame))) {
      PrintError(DisplayName(request.pictures[i].name), LibraryMessage(maker.GetError()));
      return false;
    }
  }
  return true;
}

// Every picture takes working buffers of several megabytes (a 1920 x 1080
// picture decodes into 6 MB, its PNG data into up to 17 MB) that are freed
// again before the next one. By default glibc gives blocks that large back
// to the system each time and the next picture faults all their pages in
// anew; keeping them for reuse saves that.
void KeepLargeBlocksForReuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

// The frames wait in a spool beside the output rather than in memory, so
// memory does not grow with the number of pictures. The spool's name is
// removed at once: nothing is left behind however the command ends. Where
// no spool can be made the frames wait in memory, compressed.
bool CreateMaker(GifMaker& maker, const MakeRequest& request, const std::string& output) {
  const std::size_t slash = output.rfind('/');
  MakerOptions options;
  options.optimize = request.optimize;
  options.spool_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
  options.spool_prefix = ".moyuan-make-";
  if (maker.Create(request.animation, options) && maker.RemoveSpoolFile()) return true;
  options.spool_folder.clear();  // no spool, or one whose name could not go
  return maker.Create(request.animation, options);
}

// OUT "-": the GIF is saved whole into a private folder of its own under
// $TMPDIR (or /tmp), with the spool, and goes to standard output only once
// complete. The folder goes when the object does, or with Ctrl+C.
class StagedOutput {
 public:
  StagedOutput() = default;
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  ~StagedOutput() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    KeepOnInterrupt(folder_);
  }

  // False, with a message printed, when the folder cannot be made.
  bool Make() {
    std::string error;
    folder_ = fileio::MakeTemporaryFolder("moyuan-gif-", error);
    if (folder_.empty()) {
      PrintError("", error);
      return false;
    }
    RemoveOnInterrupt(folder_);
    return true;
  }
  std::string File() const { return folder_ + "/out.gif"; }

 private:
  std::string folder_;
};

}  // namespace

std::string MakeHelp() {
  MakeParse p;
  return HelpOf(MakeCommandLine(p));
}

int RunMake(std::vector<std::string> args) {
  const MakeRequest request = ParseMake(std::move(args));
  KeepLargeBlocksForReuse();
  std::optional<StagedOutput> staged;
  if (IsStandardOutput(request.output)) {
    if (!StandardOutputTakesBinary()) return kExitFailure;
    staged.emplace();
    if (!staged->Make()) return kExitFailure;
  }
  // Where the GIF is saved: OUT, or for "-" a file that then goes out.
  const std::string target = staged ? staged->File() : request.output;

  GifMaker maker;
  if (!CreateMaker(maker, request, target)) {
    PrintError("", LibraryMessage(maker.GetError()));
    return kExitFailure;
  }
  const unsigned workers =
      std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), kMaxWorkers);
  const std::size_t pictures = request.pictures.size();
  const bool added = workers < 2 || pictures < 2
                         ? AddInTurn(request, maker)
                         : AddPrepared(request, maker, static_cast<unsigned>(std::min<std::size_t>(workers, pictures)));
  if (!added) return kExitFailure;
  if (!maker.SaveGif(target)) {
    PrintError(target, LibraryMessage(maker.GetError()));
    return kExitFailure;
  }
  if (staged) return CopyToStandardOutput(target) ? kExitOk : kExitFailure;
  return kExitOk;
}

}  // namespace moyuan::cli
