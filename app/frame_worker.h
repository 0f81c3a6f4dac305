// Prepares recorded frames (decoding, colour reduction, compression) on a
// thread of its own, so a capture tick only captures and composes. Frames
// come out in the order they went in: to Collect, or, with a sink, to the
// sink on this thread as each is done (so that writing them to a spool
// does not hold a tick up either).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "moyuan/gif_maker.h"

namespace moyuan::app {

class FrameWorker {
 public:
  struct Outcome {
    bool ok = false;
    PreparedFrame frame;
    std::string error;  // what AddFrame would have said
  };

  // At most `max_waiting` pictures wait for the thread; Submit blocks beyond.
  explicit FrameWorker(std::size_t max_waiting);
  ~FrameWorker();  // finishes nothing more; joins the thread
  FrameWorker(const FrameWorker&) = delete;
  FrameWorker& operator=(const FrameWorker&) = delete;

  // From now on each frame done goes to `sink`, called on the thread, one
  // frame at a time and in order, instead of waiting for Collect. It
  // returns true when it wrote to the file KeepDurable syncs. Null: back to
  // Collect. Set it while no picture is under way.
  void DeliverTo(std::function<bool(Outcome&)> sink);

  // Hands over one picture, to be compressed for `interlace`, or, for an
  // animation saved optimised (`for_optimizer`), only decoded and reduced
  // (the optimiser compresses what it keeps itself).
  void Submit(const FrameInfo& frame, Bytes picture, bool interlace, bool for_optimizer = false);
  // The frames done so far, in order (none with a sink); with `all`,
  // first waits until every picture handed over is done (and, with a sink,
  // delivered).
  std::vector<Outcome> Collect(bool all);
  // A buffer of a picture the thread is done with (empty, its memory kept),
  // or a new one: for the next Submit, so that a recording does not ask
  // for picture-sized memory every tick.
  Bytes SpareBuffer();
  // Pictures handed over and not yet collected.
  std::size_t Pending();
  // True when a Submit would not block: at once, or once the thread took
  // a picture within `limit`.
  bool WaitForRoom(std::chrono::milliseconds limit);
  // When full: the last picture handed over stays on the screen `delay`
  // hundredths of a second longer (at most 65535 in all), and true; false
  // when there is room for another picture.
  bool LengthenLastWhenFull(std::uint16_t delay);

  // Durability of what the sink writes: after it says it wrote, the
  // thread calls `sync` within `period` (at most once a period, between
  // frames), so a power cut loses at most the last period. Null: no
  // syncing.
  void KeepDurable(std::function<void()> sync, std::chrono::milliseconds period);
  // What the sink wrote and has not been synced is synced at once, not at
  // the end of the period (a recording paused: all of it is on the disk
  // before the user walks away). Returns without waiting for the sync.
  void SyncSoon();

 private:
  struct Job {
    FrameInfo frame;
    Bytes picture;
    bool interlace = false;
    bool for_optimizer = false;
  };
  void Run();

  const std::size_t max_waiting_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::deque<Outcome> done_;
  // Buffers of pictures done with, for SpareBuffer. Two are enough: a tick
  // takes one while the thread gives one back.
  static constexpr std::size_t kSpares = 2;
  std::vector<Bytes> spares_;
  std::size_t busy_ = 0;  // jobs taken by the thread, not yet done
  bool stop_ = false;
  std::function<bool(Outcome&)> sink_;
  std::function<void()> sync_;
  std::chrono::milliseconds sync_period_{1000};
  bool unsynced_ = false;  // written since the last sync
  bool sync_due_ = false;  // SyncSoon: the next sync need not wait for the period
  std::chrono::steady_clock::time_point last_sync_;
  std::thread thread_;
};

}  // namespace moyuan::app
