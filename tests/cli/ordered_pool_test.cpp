#include "cli/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace {

using moyuan::cli::OrderedPool;

// Results come out in the order of the list whatever order the workers finish
// in, no worker runs further ahead than allowed, and with no workers the
// job runs on the caller's thread.
TEST(OrderedPool, HandsOutInOrderWithinTheBound) {
  struct Case {
    unsigned workers;
    std::size_t ahead_per_worker;
  };
  for (const Case c : {Case{0, 2}, Case{1, 1}, Case{3, 2}, Case{4, 1}}) {
    SCOPED_TRACE("workers " + std::to_string(c.workers));
    constexpr std::size_t kCount = 40;
    std::atomic<std::size_t> taken{0};
    std::atomic<std::size_t> furthest{0};
    std::atomic<bool> wrong_thread{false};
    const std::thread::id caller = std::this_thread::get_id();
    {
      OrderedPool<std::string> pool(kCount, c.workers, c.ahead_per_worker, [&](std::size_t i, std::string& out) {
        if (c.workers == 0 && std::this_thread::get_id() != caller) wrong_thread = true;
        const std::size_t ahead = i - taken.load();
        std::size_t seen = furthest.load();
        while (ahead > seen && !furthest.compare_exchange_weak(seen, ahead)) {
        }
        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));  // finish out of order
        out = "item " + std::to_string(i);
      });
      for (std::size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(pool.Take(i), "item " + std::to_string(i));
        taken = i + 1;
      }
    }
    EXPECT_FALSE(wrong_thread.load());
    if (c.workers > 0) {
      EXPECT_LE(furthest.load(), c.workers * c.ahead_per_worker);
    }
  }
}

// A pool given up early (the first refused picture ends `make`) stops its
// workers without running the whole list.
TEST(OrderedPool, StopsWhenGivenUpEarly) {
  std::atomic<std::size_t> ran{0};
  {
    OrderedPool<int> pool(1000, 2, 2, [&](std::size_t i, int& out) {
      ++ran;
      out = static_cast<int>(i);
    });
    EXPECT_EQ(pool.Take(0), 0);
  }
  EXPECT_LE(ran.load(), 1u + 2 * 2 + 2);
}

}  // namespace
