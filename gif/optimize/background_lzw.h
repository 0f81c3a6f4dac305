// Compressing an image on a thread of the optimiser's own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "moyuan/gif_maker.h"

namespace moyuan::detail {

// Compresses one image at a time (EncodeWithChoices) on a thread of its
// own, so that the optimiser plans the next frame meanwhile, or compresses
// the other fill of the same frame. Only compressions that would be done
// the same way on the optimiser's thread go there, so the file is the same
// whether the thread runs or not.
class BackgroundLzw {
 public:
  BackgroundLzw() = default;
  BackgroundLzw(const BackgroundLzw&) = delete;
  BackgroundLzw& operator=(const BackgroundLzw&) = delete;
  ~BackgroundLzw();

  // Whether the thread runs (started on first use); false when it cannot.
  bool Available();

  // Starts compressing `count` pixels of `first` (and `second` when
  // `choices`); the rows are taken and buffers of an earlier image left
  // in their place. An image still being compressed (whose data nobody
  // waited for, after a failure) is finished first.
  // `extra`: what the image costs besides its data (a local table), for
  // Written. `rows`, when given, first fills the two buffers (with the
  // rows taken, on the thread).
  using Rows = std::function<void(std::vector<std::uint8_t>& first, std::vector<std::uint8_t>& second)>;
  void Start(std::vector<std::uint8_t>& first, std::vector<std::uint8_t>& second, bool choices, std::size_t count,
             unsigned code_size, bool keep_full, std::size_t extra = 0, Rows rows = {});

  // The image started last stops once its data and `extra` reach `size`
  // bytes (it then loses to an image smaller than that).
  void GiveUpAt(std::size_t size);

  // Its data's size and `extra` once it is done (not given up); until then
  // the largest size_t. A compression of the other fill may give up at it.
  const std::atomic<std::size_t>& Written() const { return written_; }

  // Waits for the image started last and gives its data, and whether it
  // gave up (GiveUpAt); false when the memory for it ran out.
  bool Wait(Bytes& data, bool* gave_up = nullptr);

 private:
  void Run();

  std::thread thread_;
  bool cannotStart_ = false;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stop_ = false;
  bool job_ = false;  // an image is being compressed
  // The job: read by the thread only while job_ is set.
  std::vector<std::uint8_t> first_, second_;
  bool choices_ = false;
  std::size_t count_ = 0;
  unsigned codeSize_ = 2;
  bool keepFull_ = true;
  std::size_t extra_ = 0;
  Rows rows_;
  Bytes data_;
  bool noMemory_ = false;
  bool gaveUp_ = false;
  std::atomic<std::size_t> giveUpAt_{SIZE_MAX};
  std::atomic<std::size_t> written_{SIZE_MAX};
};

}  // namespace moyuan::detail
