#include "gif/optimize/optimize_gif.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "gif/util/object_access.h"
#include "gif/optimize/gif_optimizer.h"
#include "gif/optimize/true_colors.h"
#include "gif/format/descriptor_walk.h"
#include "gif/format/color_table.h"
#include "gif/reader/reader_object.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_optimize.h"
#include "moyuan/gif_composer.h"

namespace moyuan {
namespace {

// The colours of every colour table in the file, when there are 256 or
// fewer of them (a frame shows no other but the black of an index beyond
// its table, which a table of the frame's own then holds); empty otherwise
// or when some frame has no table at all.
std::vector<std::uint32_t> TableColors(const detail::GifReaderObject& reader) {
  const ByteView bytes = reader.View();
  std::vector<std::uint32_t> colors;
  auto add = [&](std::size_t at, std::uint8_t packed) {
    const std::size_t entries = detail::ColorTableEntries(packed);
    for (std::size_t i = 0; i < entries && at + 3 * i + 2 < bytes.size(); ++i) {
      const std::uint8_t* p = bytes.data() + at + 3 * i;
      colors.push_back(kOpaque | p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
    }
    std::sort(colors.begin(), colors.end());
    colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
  };
  const bool global = (bytes[10] & 0x80) != 0;
  if (global) add(13, bytes[10]);
  for (std::uint32_t entry : reader.frame_table) {
    const auto descriptor = detail::ScanToDescriptor(bytes, entry);
    if (!descriptor) continue;
    const std::uint8_t packed = bytes[*descriptor + 9];
    if (packed & 0x80) {
      add(*descriptor + 10, packed);
    } else if (!global) {
      return {};
    }
    if (colors.size() > 256) return {};
  }
  return colors;
}

// One composed frame on its way from the composer to the optimiser.
struct ComposedFrame {
  detail::TrueColorScreen pixels;  // resized without clearing, then filled whole
  std::vector<std::string> comments;
  std::uint32_t width = 0, height = 0;
  std::int32_t number = 0;
  std::uint16_t delay = 0;
  bool opaque = false;
  bool complete = true;
  Error damage = Error::kOk;  // why it is not complete
};

// Composes the frames on a thread of its own, at most kSlots - 1 frames
// ahead of the one the optimiser works on, and hands them out in order;
// without a thread, each Take composes the frame itself. Either way the
// optimiser gets the same frames.
class ComposingThread {
 public:
  explicit ComposingThread(GifComposer& composer) : composer_(composer) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // Composed on the optimiser's thread instead.
    }
  }
  ~ComposingThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  ComposingThread(const ComposingThread&) = delete;
  ComposingThread& operator=(const ComposingThread&) = delete;

  // The next frame, valid until the next Take; null at the end, and then
  // the composer may be asked why (or NoMemory() says it ran out).
  const ComposedFrame* Take() {
    if (!thread_.joinable()) {
      ComposedFrame& slot = slots_[0];
      if (ended_ || !Compose(slot)) {
        ended_ = true;
        return nullptr;
      }
      return &slot;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    released_ = taken_;  // the frame handed out before is done with
    room_.notify_all();
    ready_.wait(lock, [&] { return produced_ > taken_ || ended_; });
    if (produced_ == taken_) return nullptr;
    return &slots_[taken_++ % kSlots];
  }

  bool NoMemory() const { return noMemory_; }

 private:
  static constexpr std::size_t kSlots = 3;

  // Composes the next frame into `slot`; false at the end. Runs on the
  // composing thread, which alone touches the composer until it ends.
  bool Compose(ComposedFrame& slot) {
    try {
      if (!composer_.Next()) return false;
      slot.width = composer_.Width();
      slot.height = composer_.Height();
      const std::size_t count = std::size_t{slot.width} * slot.height;
      slot.pixels.resize(count);
      // A screen of no pixels has none to copy (the optimiser refuses it).
      if (count != 0) std::memcpy(slot.pixels.data(), composer_.Pixels(), count * sizeof(std::uint32_t));
      slot.comments = composer_.Comments();
      slot.number = composer_.FrameNumber();
      slot.delay = composer_.Delay();
      slot.opaque = composer_.Opaque();
      slot.complete = composer_.Complete();
      slot.damage = composer_.Damage();
      return true;
    } catch (const std::bad_alloc&) {
      noMemory_ = true;
      return false;
    }
  }

  void Run() {
    for (;;) {
      std::size_t k = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return stop_ || produced_ < released_ + kSlots; });
        if (stop_) return;
        k = produced_;
      }
      // The slot's last frame has been released; the optimiser reads only
      // slots of frames produced and not yet released.
      bool more = !stopAfterIncomplete_ && Compose(slots_[k % kSlots]);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!more) {
        ended_ = true;
        ready_.notify_all();
        return;
      }
      stopAfterIncomplete_ = !slots_[k % kSlots].complete;  // the optimiser stops there
      ++produced_;
      ready_.notify_all();
    }
  }

  GifComposer& composer_;
  ComposedFrame slots_[kSlots];
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::size_t produced_ = 0, taken_ = 0, released_ = 0;
  bool ended_ = false;
  bool stop_ = false;
  bool noMemory_ = false;
  bool stopAfterIncomplete_ = false;
};

}  // namespace

bool detail::WriteOptimized(GifReader& reader, ByteOutput& out, std::string& error, Error* code,
                            const SaveProgress& progress) {
  // The kind of the failure whose text is `error`, unless given.
  const auto fail = [&](Error given = Error::kOk) {
    if (code != nullptr) *code = given != Error::kOk ? given : CodeOf(error);
    return false;
  };
  try {
    const AnimationInfo info = reader.GetGifInfo();
    if (ObjectOf(reader) == nullptr || !reader.GetError().empty()) {
      error = reader.GetError();
      return fail(reader.ErrorCode());
    }
    // Read before the composing thread starts reading the file too.
    std::vector<std::uint32_t> colors = TableColors(*ObjectOf(reader));
    GifComposer composer(reader);
    GifOptimizer optimizer(out);
    bool begun = false;
    {
      ComposingThread frames(composer);
      while (const ComposedFrame* frame = frames.Take()) {
        const std::int32_t n = frame->number;
        if (!frame->complete) {
          // A guess is no more the picture than a frame cut short.
          error = "frame " + std::to_string(n) + ": " + ErrorText(frame->damage);
          return fail(Error::kFrameDamaged);
        }
        if (!begun) {
          OptimizeSettings settings;
          settings.width = static_cast<std::uint16_t>(frame->width);
          settings.height = static_cast<std::uint16_t>(frame->height);
          settings.loop = info.LOOP;
          settings.loop_count = info.LoopCount;
          settings.colors = std::move(colors);
          if (!optimizer.Begin(settings)) {
            error = optimizer.GetError();
            return fail();
          }
          begun = true;
        }
        if (!optimizer.AddFrame(frame->pixels.data(), frame->delay, frame->comments, frame->opaque)) {
          error = optimizer.GetError();
          return fail();
        }
        if (progress) progress(static_cast<std::size_t>(n), static_cast<std::size_t>(composer.FrameCount()));
      }
      if (frames.NoMemory()) {
        error = fileio::DescribeError(ENOMEM);
        return fail();
      }
    }
    // The composing thread has ended: the composer may be asked.
    if (composer.ErrorCode() != Error::kOk) {
      error = "frame " + std::to_string(composer.FrameNumber() + 1) + ": " + composer.GetError();
      return fail(composer.ErrorCode());
    }
    if (!begun) {
      SetError(error, kNoFramesYet);
      return fail();
    }
    if (!optimizer.Finish(composer.TrailingComments())) {
      error = optimizer.GetError();
      return fail();
    }
    return true;
  } catch (const std::bad_alloc&) {
    error = fileio::DescribeError(ENOMEM);
    return fail();
  }
}

Error OptimizeGif(GifReader& reader, const std::string& path, const OptimizeOptions& options, std::string* error) {
  std::string text;
  Error code = Error::kOk;
  fileio::AtomicFileWriter file;
  detail::FileOutput out(file);
  if (!file.Open(path, text) || !detail::WriteOptimized(reader, out, text, &code, options.progress) ||
      !file.Commit(text)) {
    if (!out.error.empty()) text = out.error;  // the file refused bytes: its reason, not the optimiser's
    if (code == Error::kOk || !out.error.empty()) code = detail::CodeOf(text);
    if (error != nullptr) *error = detail::OrUnknown(text);
    return code;
  }
  if (error != nullptr) error->clear();
  return Error::kOk;
}

}  // namespace moyuan
