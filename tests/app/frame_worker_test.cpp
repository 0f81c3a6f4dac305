// The frame thread's queue as a tick sees it: when the thread is behind, a
// tick is told so instead of waiting, and the last picture handed over is
// shown for longer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/frame_worker.h"
#include "tests/app/recorder_fixture.h"
#include "tests/app/test_pictures.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

TEST(FrameWorkerQueue, AFullQueueLengthensTheLastPictureInsteadOfWaiting) {
  const Bytes picture = MakeBmp24(4, 3, [](std::int32_t x, std::int32_t y) {
    return Rgb{static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 60), 9};
  });
  GifMaker maker;
  ASSERT_TRUE(maker.Create(AnimationInfo{}));
  // The sink holds the first frame until released: the thread is busy with
  // it while the queue fills.
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false, holding = false;
  FrameWorker worker(2);
  worker.DeliverTo([&](FrameWorker::Outcome& outcome) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      holding = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
    }
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(maker.AddPreparedFrame(std::move(outcome.frame))) << maker.GetError();
    return false;
  });
  FrameInfo frame;
  frame.DelayTime = 10;
  EXPECT_FALSE(worker.LengthenLastWhenFull(10)) << "nothing waits";
  worker.Submit(frame, picture, false);
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return holding; });  // the first is taken: two may wait
  }
  EXPECT_TRUE(worker.WaitForRoom(std::chrono::milliseconds(0)));
  frame.DelayTime = 7;
  worker.Submit(frame, picture, false);
  EXPECT_FALSE(worker.LengthenLastWhenFull(10)) << "room for one more";
  frame.DelayTime = 5;
  worker.Submit(frame, picture, false);
  EXPECT_FALSE(worker.WaitForRoom(std::chrono::milliseconds(20))) << "the thread holds the first";
  EXPECT_TRUE(worker.LengthenLastWhenFull(10));
  EXPECT_TRUE(worker.LengthenLastWhenFull(65535)) << "a delay stops at the largest a file holds";
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  changed.notify_all();
  worker.Collect(true);
  const moyuan::testing::TempDir scratch;
  const std::string out = scratch.File("queue.gif");
  ASSERT_TRUE(maker.SaveGif(out)) << maker.GetError();
  EXPECT_EQ(DelaysIn(out), (std::vector<int>{10, 7, 65535}));
}

}  // namespace
}  // namespace moyuan::app::testing
