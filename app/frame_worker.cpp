#include "app/frame_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace moyuan::app {

FrameWorker::FrameWorker(std::size_t max_waiting) : max_waiting_(max_waiting == 0 ? 1 : max_waiting) {
  thread_ = std::thread([this] { Run(); });
}

FrameWorker::~FrameWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FrameWorker::DeliverTo(std::function<bool(Outcome&)> sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = std::move(sink);
}

void FrameWorker::Submit(const FrameInfo& frame, Bytes picture, bool interlace, bool for_optimizer) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return jobs_.size() < max_waiting_; });
  jobs_.push_back(Job{frame, std::move(picture), interlace, for_optimizer});
  changed_.notify_all();
}

std::vector<FrameWorker::Outcome> FrameWorker::Collect(bool all) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (all) changed_.wait(lock, [&] { return jobs_.empty() && busy_ == 0; });
  std::vector<Outcome> out;
  out.reserve(done_.size());
  while (!done_.empty()) {
    out.push_back(std::move(done_.front()));
    done_.pop_front();
  }
  return out;
}

Bytes FrameWorker::SpareBuffer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spares_.empty()) return Bytes();
  Bytes spare = std::move(spares_.back());
  spares_.pop_back();
  return spare;
}

std::size_t FrameWorker::Pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.size() + busy_ + done_.size();
}

bool FrameWorker::WaitForRoom(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return jobs_.size() < max_waiting_; });
}

bool FrameWorker::LengthenLastWhenFull(std::uint16_t delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (jobs_.size() < max_waiting_ || jobs_.empty()) return false;
  std::uint16_t& last = jobs_.back().frame.DelayTime;
  last = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{last} + delay, 65535));
  return true;
}

void FrameWorker::KeepDurable(std::function<void()> sync, std::chrono::milliseconds period) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sync_ = std::move(sync);
    sync_period_ = period;
    unsynced_ = false;
    sync_due_ = false;
  }
  changed_.notify_all();
}

void FrameWorker::SyncSoon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sync_due_ = unsynced_ && sync_ != nullptr;
  }
  changed_.notify_all();
}

void FrameWorker::Run() {
  // This thread has pictures waiting to ride out a slow frame; the capture
  // ticks have no slack. Where the two want the same CPU, the tick goes
  // first: this thread runs a few steps nicer than the rest of the process
  // (on Linux a thread's nice value is its own).
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(nice + 5, 19));
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const auto work = [&] { return stop_ || !jobs_.empty() || sync_due_; };
    if (unsynced_ && sync_ != nullptr) {
      changed_.wait_until(lock, last_sync_ + sync_period_, work);
    } else {
      changed_.wait(lock, [&] { return work() || (unsynced_ && sync_ != nullptr); });
    }
    if (stop_) return;
    if (unsynced_ && sync_ != nullptr &&
        (sync_due_ || std::chrono::steady_clock::now() >= last_sync_ + sync_period_)) {
      // A copy: a new recording may bring another while this one runs.
      const std::function<void()> sync = sync_;
      unsynced_ = false;
      sync_due_ = false;
      lock.unlock();
      sync();
      lock.lock();
      last_sync_ = std::chrono::steady_clock::now();
      continue;
    }
    sync_due_ = false;  // nothing left to sync (or no way to)
    if (jobs_.empty()) continue;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++busy_;
    changed_.notify_all();  // room for another picture
    lock.unlock();
    Outcome outcome;
    outcome.ok = GifMaker::PrepareFrame(job.frame, std::nullopt, ByteView(job.picture), outcome.frame, outcome.error);
    // An optimised recording's frames go to the optimiser as they are: it
    // finds where each changed the screen from its colour indices.
    if (outcome.ok && !job.for_optimizer) GifMaker::EncodeAhead(outcome.frame, job.interlace);
    job.picture.clear();
    lock.lock();
    if (spares_.size() < kSpares) spares_.push_back(std::move(job.picture));
    if (sink_ != nullptr) {
      // The sink is only changed while nothing is under way (busy_ is not 0
      // now), so it is safe to call unlocked.
      const std::function<bool(Outcome&)>& sink = sink_;
      lock.unlock();
      const bool wrote = sink(outcome);
      lock.lock();
      if (wrote && sync_ != nullptr) unsynced_ = true;
    } else {
      done_.push_back(std::move(outcome));
    }
    --busy_;
    changed_.notify_all();
  }
}

}  // namespace moyuan::app
