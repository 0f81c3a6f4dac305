// The true-colour screens of optimised saving: a screen handed back is the
// memory the next frame of that size gets (no fresh pages to fault in),
// a screen of another size drops the ones kept, releasing frees them, and
// a large screen starts on a huge-page boundary and can be used whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "gif/optimize/true_colors.h"
#include "gif/util/large_buffer.h"

namespace {

using moyuan::detail::KeepScreen;
using moyuan::detail::kLargeBufferBytes;
using moyuan::detail::ReleaseKeptScreens;
using moyuan::detail::TakeScreen;
using moyuan::detail::TrueColorScreen;

TEST(TrueColorScreens, AKeptScreenServesTheNextFrameOfItsSize) {
  ReleaseKeptScreens();
  constexpr std::size_t kPixels = 1280 * 720;  // large: mapped on its own
  TrueColorScreen first;
  TakeScreen(first, kPixels);
  ASSERT_EQ(first.size(), kPixels);
  const std::uint32_t* memory = first.data();
  KeepScreen(first);
  EXPECT_TRUE(first.empty());

  TrueColorScreen next;
  TakeScreen(next, kPixels);
  EXPECT_EQ(next.data(), memory) << "the kept screen was not reused";

  // A screen of another size drops the kept ones: the next frame of the
  // first size gets new memory.
  TrueColorScreen other;
  TakeScreen(other, 64 * 48);
  KeepScreen(next);
  KeepScreen(other);
  TrueColorScreen again;
  TakeScreen(again, 64 * 48);
  EXPECT_EQ(again.size(), std::size_t{64 * 48});
  KeepScreen(again);

  ReleaseKeptScreens();
  TrueColorScreen after;
  TakeScreen(after, 64 * 48);
  EXPECT_EQ(after.size(), std::size_t{64 * 48});
  ReleaseKeptScreens();
}

TEST(TrueColorScreens, ALargeScreenIsAlignedAndWholeAndSmallOnesWork) {
  for (const std::size_t pixels : {std::size_t{2}, std::size_t{1000}, kLargeBufferBytes / 4 - 1,
                                   kLargeBufferBytes / 4, std::size_t{1920 * 1080}, std::size_t{3840 * 2160 + 7}}) {
    SCOPED_TRACE(pixels);
    TrueColorScreen screen;
    TakeScreen(screen, pixels);
    ASSERT_EQ(screen.size(), pixels);
    if (pixels * sizeof(std::uint32_t) >= kLargeBufferBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(screen.data()) % kLargeBufferBytes, 0u);
    }
    // Every pixel can be written and read back, the last one too.
    std::memset(screen.data(), 0xA5, pixels * sizeof(std::uint32_t));
    screen.back() = 0x01020304;
    EXPECT_EQ(screen.front(), 0xA5A5A5A5u);
    EXPECT_EQ(screen.back(), 0x01020304u);
    // Growing past the capacity moves the pixels over.
    screen.resize(pixels + kLargeBufferBytes / 4);
    EXPECT_EQ(screen.front(), 0xA5A5A5A5u);
    EXPECT_EQ(screen[pixels - 1], 0x01020304u);
  }
  ReleaseKeptScreens();
}

}  // namespace
