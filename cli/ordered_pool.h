// A few worker threads that produce results for the items 0 .. count-1 of a
// list in order, never more than a bounded number ahead of the item taken
// last, and hand the results out in order. Used by `moyuan-gif make` to
// prepare pictures while the frames before them are appended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace moyuan::cli {

template <typename Result>
class OrderedPool {
 public:
  // `job(i, result)` fills the result of item i; it must not throw. With
  // `workers` 0, or when no thread can be started, Take runs the job itself.
  OrderedPool(std::size_t count, unsigned workers, std::size_t ahead_per_worker,
              std::function<void(std::size_t, Result&)> job)
      : job_(std::move(job)), results_(count), done_(count, false), ahead_(ahead_per_worker * workers) {
    try {
      for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for; Take runs the job on its own thread if none started.
    }
  }

  // Stops the workers (a job under way is finished) and joins them.
  ~OrderedPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // The result of item i; items must be taken in order, 0 first.
  Result Take(std::size_t i) {
    if (workers_.empty()) {
      Result result{};
      job_(i, result);
      return result;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return done_[i]; });
    Result result = std::move(results_[i]);
    taken_ = i + 1;
    lock.unlock();
    room_.notify_all();
    return result;
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t count = results_.size();
    for (;;) {
      room_.wait(lock, [&] { return stop_ || next_ >= count || next_ < taken_ + ahead_; });
      if (stop_ || next_ >= count) return;
      const std::size_t i = next_++;
      lock.unlock();
      Result result{};
      job_(i, result);
      lock.lock();
      results_[i] = std::move(result);
      done_[i] = true;
      ready_.notify_all();
    }
  }

  const std::function<void(std::size_t, Result&)> job_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a result is done
  std::condition_variable room_;   // an item was taken, or stop
  std::vector<Result> results_;
  std::vector<bool> done_;
  std::size_t next_ = 0;   // the next item a worker takes up
  std::size_t taken_ = 0;  // items handed out by Take
  const std::size_t ahead_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace moyuan::cli
