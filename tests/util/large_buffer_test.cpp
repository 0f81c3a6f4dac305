// Zeroed large buffers: all zeros whatever the memory held before, small
// or large; a large one takes memory from the system only where it is
// written.
#include "gif/util/large_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using moyuan::detail::kLargeBufferBytes;
using moyuan::detail::LargeBuffer;
using moyuan::detail::ZeroedLargeBuffer;

// Pages of `buffer` the system holds in memory.
std::size_t ResidentPages(const LargeBuffer<std::uint32_t>& buffer) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data()) / page * page;
  const std::size_t length = reinterpret_cast<std::uintptr_t>(buffer.data() + buffer.size()) - start;
  std::vector<unsigned char> resident((length + page - 1) / page);
  EXPECT_EQ(::mincore(reinterpret_cast<void*>(start), length, resident.data()), 0);
  return static_cast<std::size_t>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

TEST(ZeroedLargeBuffer, IsZerosWhereOtherValuesWereJustGivenBack) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{1000}, kLargeBufferBytes / 4 - 1, kLargeBufferBytes / 4,
                                  std::size_t{1920 * 1080}}) {
    SCOPED_TRACE(count);
    {
      LargeBuffer<std::uint32_t> used(count);
      std::fill(used.begin(), used.end(), 0xA5A5A5A5u);
    }
    const LargeBuffer<std::uint32_t> zeros = ZeroedLargeBuffer<std::uint32_t>(count);
    ASSERT_EQ(zeros.size(), count);
    EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](std::uint32_t v) { return v == 0; }));
  }
}

TEST(ZeroedLargeBuffer, TakesMemoryOnlyWhereItIsWritten) {
  constexpr std::size_t kCount = std::size_t{64} << 20 >> 2;  // 64 MB
  LargeBuffer<std::uint32_t> buffer = ZeroedLargeBuffer<std::uint32_t>(kCount);
  EXPECT_EQ(ResidentPages(buffer), 0u);
  buffer[kCount / 2] = 1;
  // One page, or one huge page where the system gives them.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_GE(ResidentPages(buffer), 1u);
  EXPECT_LE(ResidentPages(buffer), kLargeBufferBytes / page);
}

}  // namespace
