// Loading the pictures the canvas draws: 24-bit BMP files and cursor files.
#include <gtest/gtest.h>

#include <cstring>

#include "app/canvas.h"
#include "tests/app/test_pictures.h"

namespace moyuan::app {
namespace {

using testing::MakeBmp24;
using testing::MakeCursor;
using testing::Rgb;

// The picture keeps 3 bytes per pixel, row after row of `width` pixels, in blue-green-red order,
// so the bytes are read back to front into an Rgb. Example: width 5, pixel (2,1) starts at
// (1*5+2)*3 = 21, with red at 23.
Rgb PixelOf(const CanvasPicture& p, std::int32_t x, std::int32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * 3;
  return {p.bgr[at + 2], p.bgr[at + 1], p.bgr[at]};
}

// One byte per pixel, non-zero meaning transparent; an empty vector stands for a wholly opaque
// picture, so every pixel then answers false.
bool TransparentAt(const CanvasPicture& p, std::int32_t x, std::int32_t y) {
  return !p.transparent.empty() && p.transparent[static_cast<std::size_t>(y) * p.width + x] != 0;
}

// Red follows x, green follows y and blue both, so a swapped row, column or channel gives a
// different colour. At the sizes used here (x up to 8, y up to 5) no channel passes 255.
Rgb Pattern(std::int32_t x, std::int32_t y) {
  return {static_cast<std::uint8_t>(10 + x), static_cast<std::uint8_t>(100 + y), static_cast<std::uint8_t>(x * y)};
}

TEST(LoadCanvasPicture, ReadsBmpInBothRowOrders) {
  // Bottom-up rows are the BMP default; top-down ones are stored with a negative height.
  for (const bool top_down : {false, true}) {
    for (const std::int32_t width : {1, 5, 8}) {  // rows padded by 1, 1 and 0 bytes
      const auto picture = LoadCanvasPicture(MakeBmp24(width, 3, Pattern, top_down));
      ASSERT_TRUE(picture) << "width " << width << " topDown " << top_down;
      EXPECT_EQ(picture->width, width);
      EXPECT_EQ(picture->height, 3);
      // A BMP has no mask, so nothing may be marked transparent.
      EXPECT_TRUE(picture->transparent.empty());
      for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
          EXPECT_EQ(PixelOf(*picture, x, y), Pattern(x, y)) << x << "," << y << " topDown " << top_down;
        }
      }
    }
  }
}

TEST(LoadCanvasPicture, ReadsCursorsOfEveryDepthWithTheirMask) {
  const std::vector<Rgb> palette16 = {{0, 0, 0},    {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                      {0, 0, 128},  {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                      {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                      {0, 0, 255},  {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  std::vector<Rgb> palette256;
  // Every index gets its own colour, so reading a neighbouring index shows up as a wrong pixel.
  for (int i = 0; i < 256; ++i) palette256.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
  const std::vector<Rgb> palette2 = {{0, 0, 0}, {255, 255, 255}};

  struct Case {
    int bits;
    std::vector<Rgb> palette;
  };
  // The 24- and 32-bit cases carry no palette; their colours come straight from `value`.
  const Case cases[] = {{1, palette2}, {4, palette16}, {8, palette256}, {24, {}}, {32, {}}};
  // 13 x 5: the rows of every depth end inside a byte or a padded word.
  constexpr std::int32_t kW = 13, kH = 5;
  // About a third of the pixels are masked, shifted by two each row, so the mask bits differ from
  // row to row.
  const auto masked = [](std::int32_t x, std::int32_t y) { return (x + 2 * y) % 3 == 0; };
  for (const auto& c : cases) {
    const auto value = [&](std::int32_t x, std::int32_t y) -> std::uint32_t {
      // The index wraps to the depth. Example at (3,1): 3*7+1*3 = 24, which is 0 at 1 bit and 8 at
      // 4 bits.
      if (c.bits <= 8) return static_cast<std::uint32_t>(x * 7 + y * 3) % (1u << c.bits);
      // No channel carries into the next. Example at (12,4): 0x00102030 + 0x000C0408 = 0x001C2438.
      return 0x00102030u + static_cast<std::uint32_t>(x << 16 | y << 8 | (x ^ y));  // alpha 0: mask decides
    };
    const auto expected = [&](std::int32_t x, std::int32_t y) -> Rgb {
      const std::uint32_t v = value(x, y);
      if (c.bits <= 8) return c.palette[v];
      // Bits 16-23 give red, 8-15 green and 0-7 blue; the alpha byte is dropped.
      return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    };
    const auto picture = LoadCanvasPicture(MakeCursor(kW, kH, c.bits, c.palette, value, masked));
    ASSERT_TRUE(picture) << c.bits << " bits";
    ASSERT_EQ(picture->width, kW);
    ASSERT_EQ(picture->height, kH);
    for (std::int32_t y = 0; y < kH; ++y) {
      for (std::int32_t x = 0; x < kW; ++x) {
        EXPECT_EQ(TransparentAt(*picture, x, y), masked(x, y)) << c.bits << " bits at " << x << "," << y;
        EXPECT_EQ(PixelOf(*picture, x, y), expected(x, y)) << c.bits << " bits at " << x << "," << y;
      }
    }
  }
}

TEST(LoadCanvasPicture, ThirtyTwoBitAlphaDecidesTransparency) {
  // Alpha 0 is transparent whatever the mask says once any pixel uses alpha.
  const auto value = [](std::int32_t x, std::int32_t) -> std::uint32_t {
    // Pixel 0 has alpha 0, pixel 1 has alpha 0x80 and pixel 2 is opaque green. The mask below
    // marks only pixel 1, so the results show that alpha overrides the mask both ways.
    return x == 0 ? 0x00FF0000u : (x == 1 ? 0x80FF0000u : 0xFF00FF00u);
  };
  const auto mask_second = [](std::int32_t x, std::int32_t) { return x == 1; };
  const auto picture = LoadCanvasPicture(MakeCursor(3, 2, 32, {}, value, mask_second));
  ASSERT_TRUE(picture);
  for (std::int32_t y = 0; y < 2; ++y) {
    EXPECT_TRUE(TransparentAt(*picture, 0, y));
    EXPECT_FALSE(TransparentAt(*picture, 1, y));
    EXPECT_FALSE(TransparentAt(*picture, 2, y));
    EXPECT_EQ(PixelOf(*picture, 2, y), (Rgb{0, 255, 0}));
  }
}

TEST(LoadCanvasPicture, CursorWithoutMaskOrMaskedPixelsIsOpaque) {
  const auto value = [](std::int32_t x, std::int32_t y) -> std::uint32_t { return static_cast<std::uint32_t>(x + y) & 1; };
  const auto none = [](std::int32_t, std::int32_t) { return false; };
  const auto all = [](std::int32_t, std::int32_t) { return true; };
  const std::vector<Rgb> palette = {{1, 2, 3}, {4, 5, 6}};
  // An all-clear mask must give an empty transparency vector, not a vector of zeros.
  const auto clear = LoadCanvasPicture(MakeCursor(4, 4, 1, palette, value, none));
  ASSERT_TRUE(clear);
  EXPECT_TRUE(clear->transparent.empty());  // opaque: drawn with whole-row copies
  // Without a mask every pixel is opaque, even though the predicate marks them all. Pixel (1,0)
  // has value 1 and so takes palette[1].
  const auto no_mask = LoadCanvasPicture(MakeCursor(4, 4, 1, palette, value, all, /*withMask=*/false));
  ASSERT_TRUE(no_mask);
  EXPECT_TRUE(no_mask->transparent.empty());
  EXPECT_EQ(PixelOf(*no_mask, 1, 0), (Rgb{4, 5, 6}));
}

// A cursor points with its hotspot; an icon (type 1, whose entry holds
// planes and depth in those fields) and a BMP point with their corner.
TEST(LoadCanvasPicture, ACursorKeepsItsHotspot) {
  // Only the header bytes matter here, so the image is a single colour with no mask.
  const auto value = [](std::int32_t, std::int32_t) { return 1u; };
  const auto none = [](std::int32_t, std::int32_t) { return false; };
  Bytes cursor = MakeCursor(16, 16, 4, std::vector<Rgb>(16), value, none);
  cursor[10] = 11;  // hotspot (267, 9): both bytes of the field count
  cursor[11] = 1;
  cursor[12] = 9;
  Bytes icon = cursor;
  // Byte 2 is the file type. Setting it to 1 turns the file into an icon, whose bytes 10-13 are
  // then not read as a hotspot.
  icon[2] = 1;
  const struct {
    const char* what;
    Bytes file;
    std::int32_t x, y;
  } cases[] = {{"cursor", cursor, 267, 9}, {"icon", icon, 0, 0}, {"BMP", MakeBmp24(4, 4, Pattern), 0, 0}};
  for (const auto& c : cases) {
    const auto picture = LoadCanvasPicture(c.file);
    ASSERT_TRUE(picture) << c.what;
    EXPECT_EQ(picture->hotspot_x, c.x) << c.what;
    EXPECT_EQ(picture->hotspot_y, c.y) << c.what;
  }
}

TEST(LoadCanvasPicture, RefusesWhatItCannotRead) {
  const Bytes bmp = MakeBmp24(4, 4, Pattern);
  // Copies the valid 4 x 4 BMP and overwrites `bytes` at offset `at`, so each case breaks exactly
  // one field.
  const auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    Bytes b = bmp;
    std::memcpy(b.data() + at, bytes.data(), bytes.size());
    return b;
  };
  const auto cursor = MakeCursor(4, 4, 4, std::vector<Rgb>(16), [](std::int32_t, std::int32_t) { return 1u; },
                                 [](std::int32_t, std::int32_t) { return false; });
  const auto patched_cursor = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    Bytes b = cursor;
    std::memcpy(b.data() + at, bytes.data(), bytes.size());
    return b;
  };
  Bytes png_icon = cursor;
  // The first image starts at byte 22, after the 6-byte header and one 16-byte entry. A PNG
  // signature there takes the place of the bitmap header.
  std::memcpy(png_icon.data() + 22, "\x89PNG\r\n\x1a\n", 8);

  // BMP offsets: 10 is the pixel offset, 14 the header size, 18 and 22 the width and height, 28
  // the bit count and 30 the compression. Cursor offsets: 2 is the type and 4 the image count.
  // Offsets 22 + n are fields of the image's own header. The last case stops 5 bytes into the
  // colour rows: 40 header bytes and 64 palette bytes (16 colours of 4) come first, and four rows
  // of 4 padded bytes would need 16.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"BM only", {'B', 'M'}},
      {"not a picture", Bytes(100, 0x55)},
      {"8-bit BMP", patched(28, {8, 0})},
      {"compressed BMP", patched(30, {1, 0, 0, 0})},
      {"zero width", patched(18, {0, 0, 0, 0})},
      {"negative width", patched(18, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"zero height", patched(22, {0, 0, 0, 0})},
      {"height -2^31", patched(22, {0, 0, 0, 0x80})},
      {"huge BMP", patched(18, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0})},
      {"pixels beyond the end", patched(10, {0xF0, 0, 0, 0})},
      {"pixel offset past 4 GiB wrap", patched(10, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"short header", patched(14, {12, 0, 0, 0})},
      {"truncated BMP", Bytes(bmp.begin(), bmp.end() - 4)},
      {"cursor type 3", patched_cursor(2, {3, 0})},
      {"cursor without images", patched_cursor(4, {0, 0})},
      {"image offset beyond the end", patched_cursor(18, {0xFF, 0xFF, 0, 0})},
      {"PNG image", png_icon},
      {"cursor with 16-bit image", patched_cursor(22 + 14, {16, 0})},
      {"cursor with 300 colours", patched_cursor(22 + 32, {0x2C, 1, 0, 0})},
      {"cursor height 1", patched_cursor(22 + 8, {1, 0, 0, 0})},
      {"huge cursor", patched_cursor(22 + 4, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0})},
      {"truncated colour rows", Bytes(cursor.begin(), cursor.begin() + 22 + 40 + 64 + 5)},
  };
  // Every case must be refused as a whole, with no partial picture.
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(LoadCanvasPicture(bytes).has_value()) << name;
  }
}

// Every prefix of a valid file is read safely: no crash, no read past the end.
TEST(LoadCanvasPicture, EveryTruncationIsSafe) {
  // Both BMP row orders, plus cursors at 1 bit (with a diagonal mask) and 32 bits (with alpha),
  // cover every reading path.
  const Bytes files[] = {
      MakeBmp24(7, 5, Pattern), MakeBmp24(7, 5, Pattern, true),
      MakeCursor(9, 6, 1, {{0, 0, 0}, {9, 9, 9}}, [](std::int32_t x, std::int32_t) { return x & 1u; },
                 [](std::int32_t x, std::int32_t y) { return x == y; }),
      MakeCursor(9, 6, 32, {}, [](std::int32_t x, std::int32_t) { return x == 0 ? 0u : 0xFF123456u; },
                 [](std::int32_t, std::int32_t) { return false; })};
  for (const auto& file : files) {
    // Every length from 0 to one byte short of the whole file is tried.
    for (std::size_t n = 0; n < file.size(); ++n) {
      const auto picture = LoadCanvasPicture(ByteView(file.data(), n));
      if (picture) {
        // A prefix may still load, but then its pixel buffer must match the size it reports.
        EXPECT_EQ(picture->bgr.size(), static_cast<std::size_t>(picture->width) * picture->height * 3);
      }
    }
  }
}

}  // namespace
}  // namespace moyuan::app
