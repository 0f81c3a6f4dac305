// moyuan-gif make: composes an animation with GifMaker, one frame per
// picture, and saves it only once every picture was accepted. Pictures are
// read, decoded, reduced and compressed on a few threads ahead of the frame
// being appended; frames still go in one by one in the order given, and the
// first picture refused ends the command as if they had been added one
// after the other.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "gif/gif.h"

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

MakeRequest ParseMake(std::vector<std::string> args) {
  MakeRequest request;
  FrameInfo frame;  // the frame options in force
  bool have_output = false;
  bool no_loop = false;
  bool loop_count = false;
  bool stdin_used = false;
  bool only_pictures = false;

  const auto add_picture = [&](const std::string& name) {
    if (name == "-") {
      if (stdin_used) throw UsageError("standard input ('-') can be named only once");
      stdin_used = true;
    }
    request.pictures.push_back({name, frame});
  };

  ArgCursor cur(std::move(args));
  while (!cur.AtEnd()) {
    const std::string arg = cur.Take();
    if (only_pictures || arg == "-" || arg.empty() || arg[0] != '-') {
      add_picture(arg);
    } else if (arg == "--") {
      only_pictures = true;
    } else if (cur.Is(arg, "-o") || cur.Is(arg, "--output")) {
      if (have_output) throw UsageError("the output is named twice");
      request.output = cur.Value();
      have_output = true;
    } else if (cur.Is(arg, "--width")) {
      request.animation.Width = ParseUint16Field(cur.Value(), "--width");
    } else if (cur.Is(arg, "--height")) {
      request.animation.Depth = ParseUint16Field(cur.Value(), "--height");
    } else if (cur.IsFlag(arg, "--no-loop")) {
      no_loop = true;
    } else if (cur.Is(arg, "--loop-count")) {
      request.animation.LoopCount = ParseUint16Field(cur.Value(), "--loop-count");
      loop_count = true;
    } else if (cur.Is(arg, "--comment")) {
      request.animation.exposition = CheckComment(cur.Value(), "--comment");
    } else if (cur.IsFlag(arg, "--interlace")) {
      request.animation.Interlace = true;
    } else if (cur.IsFlag(arg, "--optimize")) {
      request.optimize = true;
    } else if (cur.Is(arg, "--delay")) {
      frame.DelayTime = ParseUint16Field(cur.Value(), "--delay");
    } else if (cur.Is(arg, "--left")) {
      frame.Left = ParseUint16Field(cur.Value(), "--left");
    } else if (cur.Is(arg, "--top")) {
      frame.Top = ParseUint16Field(cur.Value(), "--top");
    } else if (cur.Is(arg, "--disposal")) {
      frame.DisposalMethod = static_cast<std::uint8_t>(ParseNumber(cur.Value(), 0, 7, "--disposal"));
    } else if (cur.IsFlag(arg, "--transparent")) {
      frame.Transparency = true;
    } else if (cur.IsFlag(arg, "--opaque")) {
      frame.Transparency = false;
    } else if (cur.Is(arg, "--frame-comment")) {
      frame.exposition = CheckComment(cur.Value(), "--frame-comment");
    } else if (cur.IsFlag(arg, "--dither")) {
      frame.Dither = true;
      frame.FineColors = false;
    } else if (cur.IsFlag(arg, "--no-dither")) {
      frame.Dither = false;
      frame.FineColors = false;
    } else if (cur.Is(arg, "--colors")) {
      const std::string mode = cur.Value();
      if (mode != "popularity" && mode != "cube" && mode != "fine")
        throw UsageError("--colors takes popularity, cube or fine, not '" + mode + "'");
      frame.Dither = mode == "cube";
      frame.FineColors = mode == "fine";
    } else {
      throw UsageError("unknown option '" + arg + "'");
    }
  }
  if (no_loop && loop_count) throw UsageError("--no-loop and --loop-count contradict each other");
  request.animation.LOOP = !no_loop;
  if (request.optimize && request.animation.Interlace)
    throw UsageError("--interlace and --optimize contradict each other (optimised images are not interlaced)");
  if (request.pictures.empty()) throw UsageError("no picture given");
  if (!have_output) throw UsageError("no output given (-o OUT.gif)");
  if (request.output.empty()) throw UsageError("the output name is empty");
  return request;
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
  bool done = false;
  bool ok = false;
  PreparedFrame frame;
  std::string subject;  // what the message names
  std::string message;
};

// Prepares the pictures on worker threads, in order of the list but never
// more than a bounded number ahead of the one taken last, and hands the
// outcomes out in order. Stops and joins its workers when destroyed.
class FramePreparer {
 public:
  FramePreparer(const MakeRequest& request, const Bytes& stdin_data, const std::optional<std::string>& stdin_error,
                unsigned workers)
      : request_(request),
        stdin_data_(stdin_data),
        stdin_error_(stdin_error),
        outcomes_(request.pictures.size()),
        ahead_(kAheadPerWorker * workers) {
    try {
      for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for; Take prepares on this thread if none started.
    }
  }

  ~FramePreparer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  FramePreparer(const FramePreparer&) = delete;
  FramePreparer& operator=(const FramePreparer&) = delete;

  // The outcome of picture i; pictures must be taken in order, 0 first.
  Outcome Take(std::size_t i) {
    if (workers_.empty()) {
      Outcome outcome;
      Prepare(i, outcome);
      return outcome;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return outcomes_[i].done; });
    Outcome outcome = std::move(outcomes_[i]);
    taken_ = i + 1;
    lock.unlock();
    room_.notify_all();
    return outcome;
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t count = outcomes_.size();
    for (;;) {
      room_.wait(lock, [&] { return stop_ || next_ >= count || next_ < taken_ + ahead_; });
      if (stop_ || next_ >= count) return;
      const std::size_t i = next_++;
      lock.unlock();
      Outcome outcome;
      Prepare(i, outcome);
      lock.lock();
      outcomes_[i] = std::move(outcome);
      outcomes_[i].done = true;
      ready_.notify_all();
    }
  }

  // What adding picture i would do, up to appending its frame.
  void Prepare(std::size_t i, Outcome& outcome) {
    outcome.done = true;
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
        // The optimiser compresses what it keeps itself, from true colour.
        if (request_.optimize) {
          GifMaker::ComposeAhead(outcome.frame);
        } else {
          GifMaker::EncodeAhead(outcome.frame, request_.animation.Interlace);
        }
      } else {
        outcome.subject = DisplayName(picture.name);
        outcome.message = OrUnknown(error);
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
  std::mutex mutex_;
  std::condition_variable ready_;  // an outcome is done
  std::condition_variable room_;   // a picture was taken, or stop
  std::vector<Outcome> outcomes_;
  std::size_t next_ = 0;   // the next picture a worker takes up
  std::size_t taken_ = 0;  // pictures handed out by Take
  const std::size_t ahead_;
  bool stop_ = false;
  const bool fine_ = std::any_of(request_.pictures.begin(), request_.pictures.end(),
                                 [](const Picture& picture) { return picture.frame.FineColors; });
  ColorSequence colors_;  // used when some picture has FineColors
  std::vector<std::thread> workers_;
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
      PrintError(DisplayName(picture.name), OrUnknown(maker.GetError()));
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
      PrintError(DisplayName(request.pictures[i].name), OrUnknown(maker.GetError()));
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
void KeepFramesOnDisk(GifMaker& maker, const MakeRequest& request) {
  const std::string& output = request.output;
  const std::size_t slash = output.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
  if (maker.SpoolInFolder(folder, ".moyuan-make-") && !maker.RemoveSpoolFile()) {
    maker.Create(request.animation);  // drops the spool whose name could not go
    if (request.optimize) maker.Optimize();
  }
}

}  // namespace

int RunMake(std::vector<std::string> args) {
  const MakeRequest request = ParseMake(std::move(args));
  KeepLargeBlocksForReuse();

  GifMaker maker;
  if (!maker.Create(request.animation) || (request.optimize && !maker.Optimize())) {
    PrintError("", OrUnknown(maker.GetError()));
    return kExitFailure;
  }
  KeepFramesOnDisk(maker, request);
  const unsigned workers =
      std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), kMaxWorkers);
  const std::size_t pictures = request.pictures.size();
  const bool added = workers < 2 || pictures < 2
                         ? AddInTurn(request, maker)
                         : AddPrepared(request, maker, static_cast<unsigned>(std::min<std::size_t>(workers, pictures)));
  if (!added) return kExitFailure;
  if (!maker.SaveGif(request.output)) {
    PrintError(request.output, OrUnknown(maker.GetError()));
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace moyuan::cli
