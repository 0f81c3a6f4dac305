// the frame canvas: drawing with clipping and transparency, resizing, reading back.
#include "app/canvas.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/app/test_pictures.h"

namespace moyuan::app {
namespace {

using testing::BmpPixel;
using testing::MakeBmp24;
using testing::MakeCursor;
using testing::ReadBmpInfo;
using testing::Rgb;

// Each pixel's colour follows its position, so a misplaced pixel shows as a mismatch; the casts
// wrap to 8 bits, so red repeats from x = 56 on (200 + 56 wraps to 0), which is harmless because
// expected values come from this same function.
Rgb Background(std::int32_t x, std::int32_t y) {
  return {static_cast<std::uint8_t>(200 + x), static_cast<std::uint8_t>(y), 1};
}
// Blue here is 50 to 52 for the three rows drawn, never Background's 1, so a pixel of this picture
// can never pass for the background.
Rgb Small(std::int32_t x, std::int32_t y) {
  return {9, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(50 + y)};
}

// A failed load is recorded as a test failure, but an empty picture is still returned so the test
// runs on and reports its other mismatches.
CanvasPicture Load(const Bytes& bytes) {
  auto picture = LoadCanvasPicture(bytes);
  EXPECT_TRUE(picture);
  return picture ? *picture : CanvasPicture{};
}

// A canvas of the given size filled with Background.
Canvas Filled(std::int32_t width, std::int32_t height) {
  Canvas canvas;
  canvas.SetSize(width, height);
  // A picture exactly the canvas size drawn at the origin covers every canvas pixel, so the whole
  // canvas starts as Background.
  const CanvasPicture background = Load(MakeBmp24(width, height, Background));
  canvas.Draw(&background, 0, 0);
  return canvas;
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
  // Little-endian read; the last byte is cast first so that shifting it by 24 works in unsigned 32
  // bits rather than in the signed int the other bytes are promoted to.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(Canvas, ReadsBackAsA24BitBottomUpBmp) {
  for (const std::int32_t width : {1, 2, 3, 4, 5, 320}) {
    Canvas canvas = Filled(width, 7);
    const Bytes bmp = canvas.ReadBmp();
    // Rows are padded to a multiple of 4 bytes: width 1 gives (24 + 31) / 32 * 4 = 4 bytes, and
    // width 5 gives 16 bytes for 15 bytes of pixels.
    const std::uint32_t stride = (24 * static_cast<std::uint32_t>(width) + 31) / 32 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header, with no palette before the
    // pixels.
    ASSERT_EQ(bmp.size(), 54 + stride * 7) << width;
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(U32(bmp, 6), 0u);
    EXPECT_EQ(U32(bmp, 10), 54u);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(U32(bmp, 18), static_cast<std::uint32_t>(width));
    EXPECT_EQ(U32(bmp, 22), 7u);  // positive: bottom row first
    EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
    EXPECT_EQ(U32(bmp, 30), 0u);
    EXPECT_EQ(U32(bmp, 34), stride * 7);
    // Resolution, colours-used and important-colours fields, all zero.
    for (std::size_t at = 38; at < 54; ++at) EXPECT_EQ(bmp[at], 0) << at;
    EXPECT_EQ(BmpPixel(bmp, 0, 0), Background(0, 0));
    EXPECT_EQ(BmpPixel(bmp, width - 1, 6), Background(width - 1, 6));
    // The padding at the end of each row is zero.
    for (std::uint32_t row = 0; row < 7; ++row) {
      // Padding begins right after the width * 3 pixel bytes of the row.
      for (std::uint32_t at = static_cast<std::uint32_t>(width) * 3; at < stride; ++at) {
        EXPECT_EQ(bmp[54 + row * stride + at], 0);
      }
    }
  }
}

// A 4 x 3 picture drawn on a 10 x 8 canvas at every kind of position: each
// canvas pixel is the picture's where the picture covers it, else unchanged.
TEST(Canvas, DrawClipsAtAllFourSides) {
  const CanvasPicture small = Load(MakeBmp24(4, 3, Small));
  // The positions cover overlaps on each side and corner, pictures wholly outside, and int32
  // extremes where the picture's far edge overflows int32.
  const std::pair<std::int32_t, std::int32_t> positions[] = {
      {0, 0},   {3, 2},   {-2, 0},  {0, -1},   {-3, -2},  {8, 6},   {7, 0},  {0, 6},
      {-4, 0},  {10, 0},  {0, -3},  {0, 8},    {-100, -100}, {1000, 1000},
      {-2147483647 - 1, 0}, {2147483647, 2147483647}, {6, -2},
  };
  for (const auto& [px, py] : positions) {
    Canvas canvas = Filled(10, 8);
    canvas.Draw(&small, px, py);
    const Bytes bmp = canvas.ReadBmp();
    for (std::int32_t y = 0; y < 8; ++y) {
      for (std::int32_t x = 0; x < 10; ++x) {
        // Computed in 64 bits, since x minus INT32_MIN does not fit in int32.
        const std::int64_t sx = std::int64_t{x} - px, sy = std::int64_t{y} - py;
        const bool covered = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
        const Rgb want = covered ? Small(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)) : Background(x, y);
        ASSERT_EQ(BmpPixel(bmp, x, y), want) << "picture at " << px << "," << py << ", pixel " << x << "," << y;
      }
    }
  }
}

TEST(Canvas, TransparentCursorPixelsLeaveTheCanvas) {
  // The cursor is transparent below its diagonal, where x < y.
  const auto masked = [](std::int32_t x, std::int32_t y) { return x < y; };
  const CanvasPicture cursor = Load(MakeCursor(
      6, 6, 4, {{0, 0, 0}, {255, 255, 255}}, [](std::int32_t, std::int32_t) { return 1u; }, masked));
  // The second position cuts the cursor at the left and bottom edges.
  for (const auto& [px, py] : {std::pair{2, 1}, std::pair{-3, 5}}) {
    Canvas canvas = Filled(8, 8);
    canvas.Draw(&cursor, px, py);
    const Bytes bmp = canvas.ReadBmp();
    for (std::int32_t y = 0; y < 8; ++y) {
      for (std::int32_t x = 0; x < 8; ++x) {
        const std::int32_t sx = x - px, sy = y - py;
        const bool inside = sx >= 0 && sx < 6 && sy >= 0 && sy < 6;
        const Rgb want = inside && !masked(sx, sy) ? Rgb{255, 255, 255} : Background(x, y);
        ASSERT_EQ(BmpPixel(bmp, x, y), want) << px << "," << py << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(Canvas, ResizingKeepsWhatWasDrawnAtTheTopLeft) {
  Canvas canvas = Filled(6, 5);
  canvas.SetSize(4, 7);
  Bytes bmp = canvas.ReadBmp();
  ASSERT_EQ(ReadBmpInfo(bmp).width, 4);
  ASSERT_EQ(ReadBmpInfo(bmp).height, 7);
  for (std::int32_t y = 0; y < 5; ++y) {
    // Only the 5 rows that existed before are checked; the two new rows at the bottom have no
    // expected content.
    for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(BmpPixel(bmp, x, y), Background(x, y)) << x << "," << y;
  }
  canvas.SetSize(4, 7);  // same size: nothing changes
  EXPECT_EQ(canvas.ReadBmp(), bmp);
}

TEST(Canvas, EmptyOrOversizedCanvasDrawsNothingAndReadsAsZeroByZero) {
  const CanvasPicture small = Load(MakeBmp24(4, 3, Small));
  const std::pair<std::int32_t, std::int32_t> sizes[] = {
      {0, 0}, {0, 10}, {10, 0}, {-5, 10}, {10, -1}, {-32768, -32768}, {32767, 32767}, {2147483647, 2147483647}};
  for (const auto& [w, h] : sizes) {
    Canvas canvas = Filled(3, 3);
    canvas.SetSize(w, h);
    EXPECT_EQ(canvas.Width(), 0) << w << "x" << h;
    EXPECT_EQ(canvas.Height(), 0) << w << "x" << h;
    canvas.Draw(&small, 0, 0);
    const Bytes bmp = canvas.ReadBmp();
    // A 0 x 0 canvas still reads back as a full 54-byte header with no pixel rows.
    ASSERT_EQ(bmp.size(), 54u) << w << "x" << h;
    EXPECT_EQ(U32(bmp, 18), 0u);
    EXPECT_EQ(U32(bmp, 22), 0u);
  }
}

TEST(Canvas, NoPictureOrAMalformedOneDrawsNothing) {
  Canvas canvas = Filled(5, 5);
  const Bytes before = canvas.ReadBmp();
  canvas.Draw(nullptr, 0, 0);
  // 10 bytes of pixels for a 4 x 4 picture, then a 3-byte mask for 2 x 2, then a negative width;
  // none of these may change a single pixel.
  CanvasPicture short_pixels{4, 4, Bytes(10, 0xAB), {}};
  canvas.Draw(&short_pixels, 0, 0);
  CanvasPicture short_mask{2, 2, Bytes(12, 0xAB), Bytes(3, 0)};
  canvas.Draw(&short_mask, 0, 0);
  CanvasPicture negative{-2, 2, Bytes(12, 0xAB), {}};
  canvas.Draw(&negative, 0, 0);
  EXPECT_EQ(canvas.ReadBmp(), before);
}

}  // namespace
}  // namespace moyuan::app
