// ColorSequence and PrepareFrame within one: the fine palette of each frame
// chosen in frame order while the rest of the work runs on any thread.
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>

#include "gif/color/fine_colors.h"
#include "gif/maker/frame_intake.h"
#include "moyuan/gif_maker.h"

namespace moyuan {
namespace detail {

struct ColorSequenceState {
  std::mutex mutex;
  std::condition_variable turn_passed;
  std::size_t turn = 0;               // the number whose turn it is
  std::set<std::size_t> done_early;   // numbers above `turn` already done
  FinePalettePtr palette;             // that of the last frame, when fine

  // Marks `number` done; the lock is held.
  void Pass(std::size_t number) {
    if (number != turn) {
      if (number > turn) done_early.insert(number);
      return;
    }
    ++turn;
    for (auto it = done_early.begin(); it != done_early.end() && *it == turn; it = done_early.erase(it)) ++turn;
    turn_passed.notify_all();
  }
};

}  // namespace detail

ColorSequence::ColorSequence() : state_(std::make_unique<detail::ColorSequenceState>()) {}
ColorSequence::~ColorSequence() = default;

void ColorSequence::Skip(std::size_t number) noexcept {
  try {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->Pass(number);
  } catch (...) {
    // Locking a mutex fails only when the system is out of resources.
  }
}

bool GifMaker::PrepareFrame(const FrameInfo& frame, const std::optional<std::string>& path,
                            std::optional<ByteView> data, PreparedFrame& out, std::string& error,
                            ColorSequence& sequence, std::size_t number) {
  detail::ColorSequenceState& state = *sequence.state_;
  bool ok = PrepareFrame(frame, path, data, out, error);
  try {
    std::unique_lock<std::mutex> lock(state.mutex);
    if (!ok) {
      state.Pass(number);  // a refused picture waits for no one
      return false;
    }
    state.turn_passed.wait(lock, [&] { return state.turn >= number; });
    {
      detail::PreparedFrameData& prepared = *out.data_;
      if (prepared.fine == nullptr) {
        state.palette.reset();
      } else {
        // The palette is chosen in turn; the pixels are mapped after it.
        detail::FineChoice choice;
        detail::ChooseFine(*prepared.fine, state.palette, choice);
        state.palette = choice.palette;
        state.Pass(number);
        lock.unlock();
        detail::MapFine(*prepared.fine, choice, prepared.bitmap);
        prepared.fine_palette = std::move(choice.palette);
        prepared.fine.reset();
        return true;
      }
    }
    state.Pass(number);
    return true;
  } catch (...) {
    // Out of memory or a failing lock: the frame is refused, and its turn
    // is given up so that the frames after it are not held up.
    try {
      std::lock_guard<std::mutex> lock(state.mutex);
      state.Pass(number);
    } catch (...) {
    }
    out = PreparedFrame{};
    try {
      detail::SetError(error, detail::kNoMemoryForBitmap);
    } catch (...) {
      error.clear();
    }
    return false;
  }
}

}  // namespace moyuan
