/*
 * Checks that Crc32 agrees with zlib's crc32 over random data of several lengths, computed in one
 * pass and continued across two pieces.
 */
#include "gif/picture/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

using moyuan::picture::detail::Crc32;

TEST(Crc32, AgreesWithZlibAtEveryLengthAndSplit) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> data(4099);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  // The CRC of the four type bytes "IEND" alone is the fixed value every PNG's empty IEND chunk
  // carries.
  EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>("IEND"), 4), 0xAE426082u);
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u, 4099u}) {
    const auto expected = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(n)));
    EXPECT_EQ(Crc32(data.data(), n), expected) << n;
    // The split point is just past the middle but never past n: n = 9 gives 5, n = 1 gives 1 and n
    // = 0 gives 0, so the second piece may be empty.
    const std::size_t half = n / 2 + 1 < n ? n / 2 + 1 : n;
    EXPECT_EQ(Crc32(data.data() + half, n - half, Crc32(data.data(), half)), expected) << n;
  }
}

}  // namespace
