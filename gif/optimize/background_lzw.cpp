/*
 * Runs EncodeWithChoices jobs one at a time on a worker thread started by Available. Start waits
 * for the previous job, swaps the buffers in under mutex_, sets job_ and wakes Run. Run encodes
 * without the lock, then records the outcome, clears job_ and signals done_. Wait blocks on done_
 * and swaps the result out. giveUpAt_ and written_ are atomics read during encoding.
 */
#include "gif/optimize/background_lzw.h"

#include <new>
#include <utility>
#include <system_error>

#include "gif/optimize/choice_lzw.h"

namespace moyuan::detail {

BackgroundLzw::~BackgroundLzw() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Run checks stop_ only between jobs, so a job in progress is finished before the join.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool BackgroundLzw::Available() {
  if (thread_.joinable()) return true;
  if (cannotStart_) return false;
  try {
    thread_ = std::thread([this] { Run(); });
    return true;
  } catch (const std::system_error&) {
    // Remembered, so later calls do not try again to create the thread.
    cannotStart_ = true;
    return false;
  }
}

void BackgroundLzw::Start(std::vector<std::uint8_t>& first, std::vector<std::uint8_t>& second, bool choices,
                          std::size_t count, unsigned code_size, bool keep_full, std::size_t extra, Rows rows) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The previous job's buffers must not be swapped while the thread still reads them.
    done_.wait(lock, [&] { return !job_; });
    first_.swap(first);
    if (choices) second_.swap(second);
    choices_ = choices;
    count_ = count;
    codeSize_ = code_size;
    keepFull_ = keep_full;
    extra_ = extra;
    rows_ = std::move(rows);
    noMemory_ = false;
    gaveUp_ = false;
    // The limit is reset before job_ is set, so a limit left from the previous image cannot stop
    // this one.
    giveUpAt_.store(SIZE_MAX, std::memory_order_relaxed);
    written_.store(SIZE_MAX, std::memory_order_relaxed);
    job_ = true;
  }
  wake_.notify_all();
}

void BackgroundLzw::GiveUpAt(std::size_t size) { giveUpAt_.store(size, std::memory_order_relaxed); }

bool BackgroundLzw::Wait(Bytes& data, bool* gave_up) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return !job_; });
  data.swap(data_);
  if (gave_up != nullptr) *gave_up = gaveUp_;
  return !noMemory_;
}

void BackgroundLzw::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || job_; });
    if (stop_) return;
    // Unlocked while encoding, so Wait and Start can take the mutex to sleep on done_.
    lock.unlock();
    bool no_memory = false;
    bool done = false;
    try {
      data_.clear();
      if (rows_) rows_(first_, second_);
      done = EncodeWithChoices(first_.data(), choices_ ? second_.data() : first_.data(), count_, codeSize_, data_,
                               keepFull_, GiveUp{&giveUpAt_, extra_});
      // For example, 900 bytes of data plus an extra 48-byte local table gives 948.
      if (done) written_.store(data_.size() + extra_, std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
      no_memory = true;
    }
    lock.lock();
    noMemory_ = no_memory;
    // EncodeWithChoices returns false only when it gave up, and a bad_alloc is counted apart.
    gaveUp_ = !done && !no_memory;
    job_ = false;
    done_.notify_all();
  }
}

}  // namespace moyuan::detail
