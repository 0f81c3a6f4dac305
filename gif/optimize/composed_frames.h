// Composed frames for the writers that rewrite a loaded file: the frames of
// GifComposer taken on a thread of their own, a frame or two ahead of the
// optimiser, and the colours the file's tables hold.
#pragma once

#include <condition_variable>
#include <functional>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "gif/format/byte_output.h"
#include "gif/optimize/gif_optimizer.h"
#include "gif/optimize/true_colors.h"
#include "gif/reader/reader_object.h"
#include "moyuan/gif_composer.h"

namespace moyuan::detail {

// The colours of every colour table in the file, when there are 256 or
// fewer of them (a frame shows no other but the black of an index beyond
// its table, which a table of the frame's own then holds); empty otherwise
// or when some frame has no table at all.
std::vector<std::uint32_t> TableColors(const GifReaderObject& reader);

// One composed frame on its way from the composer to the optimiser.
struct ComposedFrame {
  TrueColorScreen pixels;  // resized without clearing, then filled whole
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
  // Out of line: a thread started in an inline function would export its
  // state's type information from the shared library.
  explicit ComposingThread(GifComposer& composer);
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

// What every rewrite of a loaded file does: composes its frames in order
// (on a ComposingThread), refuses one that is damaged (kFrameDamaged, the
// text naming the frame: a guess is no more the picture than a frame cut
// short), begins `optimizer` at the first frame with the file's settings
// (the first frame's screen, the loop, the tables' colours) as `settle`
// leaves them, hands each frame to `frame`, calls `progress`, and at the
// end `finish` with the comments after the last image. `settle`, `frame`
// and `finish` answer false to stop, `error` set (or the optimiser's
// error taken when they leave it empty). False with `error` and `*code`
// (when given) on any failure.
struct FrameRewrite {
  std::function<bool(OptimizeSettings& settings, std::string& error)> settle;
  std::function<bool(const ComposedFrame& frame, std::string& error)> frame;
  std::function<bool(const std::vector<std::string>& trailing_comments)> finish;
};
bool RewriteFrames(GifReader& reader, GifOptimizer& optimizer, const FrameRewrite& rewrite, std::string& error,
                   Error* code, const SaveProgress& progress);

// Writes what `write` makes to `path` through a temporary file that
// replaces it only once whole: the public functions' way to a file.
// Error::kOk, or the kind of the failure with its text in `*error` (the
// system's reason when the file refused bytes).
Error WriteGifFile(const std::string& path, std::string* error,
                   const std::function<bool(ByteOutput& out, std::string& error, Error& code)>& write);

}  // namespace moyuan::detail
