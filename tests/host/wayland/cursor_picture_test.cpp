#include "host/wayland/cursor_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include "host/x11/bmp_from_ximage.h"

namespace moyuan::host {
namespace {

// A cursor metadata region laid out as compositors lay it out: the
// cursor, the bitmap's header right after it, then its rows. Pixel (x, y)
// is red x, green y, blue x ^ y, alpha 255 - x, in `format`'s byte order.
struct MetaLayout {
  std::uint32_t format = SPA_VIDEO_FORMAT_RGBA;
  std::uint32_t width = 8;
  std::uint32_t height = 8;
  std::int32_t stride = 0;  // 0: width * 4
  std::uint32_t bitmap_offset = sizeof(spa_meta_cursor);
  std::uint32_t pixels_offset = sizeof(spa_meta_bitmap);
  std::int64_t region_change = 0;  // bytes more (or fewer) than the rows need
};

std::array<std::uint8_t, 4> PixelBytes(std::uint32_t format, std::uint32_t x, std::uint32_t y) {
  const auto r = static_cast<std::uint8_t>(x), g = static_cast<std::uint8_t>(y),
             b = static_cast<std::uint8_t>(x ^ y), a = static_cast<std::uint8_t>(255 - x);
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRA: return {b, g, r, a};
    case SPA_VIDEO_FORMAT_ARGB: return {a, r, g, b};
    case SPA_VIDEO_FORMAT_ABGR: return {a, b, g, r};
    default: return {r, g, b, a};
  }
}

std::vector<std::uint8_t> MakeMeta(const MetaLayout& s) {
  const std::size_t stride = s.stride > 0 ? static_cast<std::size_t>(s.stride) : s.width * 4;
  const std::size_t rows_at = std::size_t{s.bitmap_offset} + s.pixels_offset;
  const std::size_t need = rows_at + stride * s.height;
  std::vector<std::uint8_t> region(static_cast<std::size_t>(static_cast<std::int64_t>(need) + s.region_change));
  spa_meta_cursor cursor{};
  cursor.id = 1;
  cursor.position = {30, 20};
  cursor.hotspot = {3, 2};
  cursor.bitmap_offset = s.bitmap_offset;
  std::memcpy(region.data(), &cursor, sizeof cursor);
  spa_meta_bitmap bitmap{};
  bitmap.format = s.format;
  bitmap.size = {s.width, s.height};
  bitmap.stride = s.stride > 0 ? s.stride : static_cast<std::int32_t>(s.width * 4);
  bitmap.offset = s.pixels_offset;
  if (s.bitmap_offset + sizeof bitmap <= region.size()) {
    std::memcpy(region.data() + s.bitmap_offset, &bitmap, sizeof bitmap);
  }
  for (std::uint32_t y = 0; y < s.height; ++y) {
    for (std::uint32_t x = 0; x < s.width; ++x) {
      const std::size_t at = rows_at + y * stride + x * 4;
      if (at + 4 > region.size()) continue;
      const auto px = PixelBytes(s.format, x, y);
      std::memcpy(region.data() + at, px.data(), 4);
    }
  }
  return region;
}

struct ReadCase {
  const char* name;
  MetaLayout layout;
  bool taken;
};

TEST(CursorPictureTest, ReadsWhatFitsItsRegionAndRefusesTheRest) {
  const ReadCase cases[] = {
      // 589,872 bytes: what mutter offers and fills.
      {"a_384_bitmap_filling_its_region", {.width = 384, .height = 384}, true},
      {"the_largest_taken", {.width = kMaxCursorSide, .height = kMaxCursorSide}, true},
      {"wider_than_the_largest", {.width = kMaxCursorSide + 1, .height = 4}, false},
      {"bgra", {.format = SPA_VIDEO_FORMAT_BGRA}, true},
      {"argb", {.format = SPA_VIDEO_FORMAT_ARGB}, true},
      {"abgr", {.format = SPA_VIDEO_FORMAT_ABGR}, true},
      {"rows_padded", {.width = 5, .height = 3, .stride = 5 * 4 + 12}, true},
      {"format_0_brings_nothing_new", {.format = SPA_VIDEO_FORMAT_UNKNOWN}, false},
      {"no_alpha", {.format = SPA_VIDEO_FORMAT_BGRx}, false},
      {"no_bitmap", {.bitmap_offset = 0}, false},
      {"bitmap_inside_the_cursor", {.bitmap_offset = 4}, false},
      {"last_row_a_byte_short", {.region_change = -1}, false},
      {"stride_shorter_than_a_row", {.width = 8, .height = 2, .stride = 8 * 4 - 4}, false},
      {"pixels_inside_the_bitmap_header", {.pixels_offset = 4}, false},
      {"pixels_far_past_the_region", {.pixels_offset = 0xfffffff0U, .region_change = -0xfffffff0LL + 20}, false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> region = MakeMeta(c.layout);
    CursorPicture picture;
    ASSERT_EQ(ReadCursorPicture(region.data(), region.size(), picture), c.taken);
    if (!c.taken) continue;
    ASSERT_EQ(picture.width, static_cast<std::int32_t>(c.layout.width));
    ASSERT_EQ(picture.height, static_cast<std::int32_t>(c.layout.height));
    EXPECT_EQ(picture.hotspot.x, 3);
    EXPECT_EQ(picture.hotspot.y, 2);
    ASSERT_EQ(picture.rgba.size(), std::size_t{c.layout.width} * c.layout.height * 4);
    // Every pixel as red, green, blue, alpha, whatever order it came in:
    // the first, the last, and one in between.
    for (const auto& [x, y] : {std::pair<std::uint32_t, std::uint32_t>{0, 0},
                               {c.layout.width - 1, c.layout.height - 1}, {c.layout.width / 2, c.layout.height - 1}}) {
      const std::uint8_t* got = picture.rgba.data() + (std::size_t{y} * c.layout.width + x) * 4;
      const auto want = PixelBytes(SPA_VIDEO_FORMAT_RGBA, x, y);
      EXPECT_EQ(std::memcmp(got, want.data(), 4), 0) << x << "," << y;
    }
  }
}

TEST(CursorPictureTest, EmptyBitmapIsAPointerDrawnAsNothing) {
  const std::vector<std::uint8_t> region = MakeMeta({.width = 0, .height = 0});
  CursorPicture picture{.width = 5, .height = 5, .hotspot = {}, .rgba = std::vector<std::uint8_t>(100, 1)};
  ASSERT_TRUE(ReadCursorPicture(region.data(), region.size(), picture));
  EXPECT_EQ(picture.width, 0);
  EXPECT_TRUE(picture.rgba.empty());
  // A region too small for the cursor itself brings nothing.
  EXPECT_FALSE(ReadCursorPicture(region.data(), sizeof(spa_meta_cursor) - 1, picture));
}

// The area's BMP, one colour, and its pixel (x, y) from the top.
Bytes AreaBmp(std::int32_t width, std::int32_t height, std::array<std::uint8_t, 3> blue_green_red) {
  Bytes bmp(BmpFileSize(width, height));
  WriteBmpHeader(bmp.data(), width, height);
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) std::memcpy(bmp.data() + 54 + y * stride + x * 3, blue_green_red.data(), 3);
  }
  return bmp;
}
std::array<std::uint8_t, 3> At(const Bytes& bmp, std::int32_t width, std::int32_t height, std::int32_t x,
                               std::int32_t y) {
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  const std::uint8_t* p = bmp.data() + 54 + static_cast<std::size_t>(height - 1 - y) * stride + x * 3;
  return {p[0], p[1], p[2]};
}

TEST(CursorPictureTest, DrawsAtTheHotspotCutToTheAreaAndBlendsPremultiplied) {
  // 3 x 2: an opaque red column, a half-covering white one, a clear one.
  CursorPicture picture;
  picture.width = 3;
  picture.height = 2;
  picture.hotspot = {1, 1};
  picture.rgba = {255, 0, 0, 255, 128, 128, 128, 128, 0, 0, 0, 0,
                  255, 0, 0, 255, 128, 128, 128, 128, 0, 0, 0, 0};
  const std::array<std::uint8_t, 3> base{200, 0, 0};  // blue
  const std::array<std::uint8_t, 3> red{0, 0, 255};
  const std::array<std::uint8_t, 3> half{static_cast<std::uint8_t>(128 + (200 * 127 + 127) / 255), 128, 128};

  // The area starts at (10, 5) of the frame; the hotspot is at (11, 6), so
  // the picture's corner is the area's (0, 0).
  Bytes bmp = AreaBmp(5, 4, base);
  DrawCursorPicture(bmp, 10, 5, 5, 4, picture, {11, 6});
  EXPECT_EQ(At(bmp, 5, 4, 0, 0), red);
  EXPECT_EQ(At(bmp, 5, 4, 0, 1), red);
  EXPECT_EQ(At(bmp, 5, 4, 1, 0), half);
  EXPECT_EQ(At(bmp, 5, 4, 2, 1), base);  // clear
  EXPECT_EQ(At(bmp, 5, 4, 0, 2), base);  // below it
  EXPECT_EQ(At(bmp, 5, 4, 4, 3), base);

  // Half of it off the area's top left corner: only the part inside.
  bmp = AreaBmp(5, 4, base);
  DrawCursorPicture(bmp, 10, 5, 5, 4, picture, {10, 5});
  EXPECT_EQ(At(bmp, 5, 4, 0, 0), half);
  EXPECT_EQ(At(bmp, 5, 4, 1, 0), base);
  EXPECT_EQ(At(bmp, 5, 4, 0, 1), base);

  // Past the bottom right corner, and far away: the area is untouched.
  for (const app::Point at : {app::Point{16, 10}, app::Point{-2000000000, 2000000000}}) {
    bmp = AreaBmp(5, 4, base);
    const Bytes before = bmp;
    DrawCursorPicture(bmp, 10, 5, 5, 4, picture, at);
    EXPECT_EQ(bmp, before);
  }
}

}  // namespace
}  // namespace moyuan::host
