/*
 * Builds BMP files with a test helper and checks what DecodePicture makes of them. One suite runs
 * every stored form (bit depth, header size, masks, row order) through two checks: a full
 * pixel-by-pixel decode, and refusal of every truncated prefix. Separate tests cover decoding
 * straight from the input buffer, malformed headers, size limits read from the header alone, and
 * random byte overwrites. A decoded image is read through Row, with 3 bytes per pixel in blue,
 * green, red order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gif/picture/picture.h"
#include "tests/support/bmp_builder.h"

namespace moyuan::picture {
namespace {

using moyuan::testing::Bgr;
using moyuan::testing::BmpSpec;
using moyuan::testing::MakeBmp;
using moyuan::testing::Put32;

constexpr int kWidth = 9;  // odd: partial bytes at 1 and 4 bits, row padding at 8, 16 and 24 bits
constexpr int kHeight = 3;

// A stored pixel value and the colour it must decode to.
using Sample = std::pair<std::uint32_t, Bgr>;

// One parameter of the BmpForms suite: a file layout plus the stored values to spread over its
// pixels; `top_down` makes the test store a negative height.
struct FormCase {
  std::string name;
  BmpSpec spec;  // width, height and pixel are filled in by the test
  std::vector<Sample> samples;
  bool top_down = false;
};

// A palette whose entries all differ, so a wrong index shows up as a wrong colour.
std::vector<Bgr> Ramp(int n) {
  std::vector<Bgr> palette;
  for (int i = 0; i < n; ++i) {
    palette.push_back({static_cast<std::uint8_t>(i * 7 + 1), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 3 + 2)});
  }
  return palette;
}

// Pairs palette index i with its own entry; i must be below the palette's size.
Sample Index(const std::vector<Bgr>& palette, std::uint32_t i) { return {i, palette[i]}; }

std::vector<FormCase> FormCases() {
  const auto two = std::vector<Bgr>{{10, 20, 30}, {200, 210, 220}};
  const auto sixteen = Ramp(16);
  const auto full = Ramp(256);
  const auto three = Ramp(3);
  const auto four = Ramp(4);
  const Bgr black{0, 0, 0};
  // Expected colours for the masked forms widen each channel to 8 bits: a 5-bit 16 (0x4210) gives
  // 132, a 6-bit 32 gives 130, a 4-bit 8 gives 136, and a 10-bit 512 gives 128. Bits outside the
  // masks, such as 0x8000 in 555 or the top byte in plain 32-bit, leave the colour unchanged.
  std::vector<FormCase> cases = {
      {"1bpp", {.bpp = 1, .palette = two}, {Index(two, 0), Index(two, 1), Index(two, 1)}},
      {"1bpp_core", {.header_size = 12, .bpp = 1, .palette = two}, {Index(two, 1), Index(two, 0)}},
      {"4bpp", {.bpp = 4, .palette = sixteen},
       {Index(sixteen, 0), Index(sixteen, 3), Index(sixteen, 7), Index(sixteen, 15)}},
      {"4bpp_top_down", {.bpp = 4, .palette = sixteen},
       {Index(sixteen, 15), Index(sixteen, 1), Index(sixteen, 9)}, true},
      {"8bpp_core", {.header_size = 12, .bpp = 8, .palette = full},
       {Index(full, 0), Index(full, 128), Index(full, 255)}},
      // Indices beyond the colours the file carries draw black.
      {"8bpp_three_colours", {.bpp = 8, .palette = three, .colors_used = 3},
       {Index(three, 0), Index(three, 2), {3, black}, {255, black}, Index(three, 1)}},
      {"8bpp_top_down_os2_header", {.header_size = 64, .bpp = 8, .palette = full},
       {Index(full, 9), Index(full, 90), Index(full, 254)}, true},
      // colours used says 16, but the pixel rows begin after 4 entries.
      {"8bpp_table_cut_by_pixel_offset", {.bpp = 8, .palette = four, .colors_used = 16},
       {Index(four, 3), Index(four, 0), {4, black}, {15, black}}},
      {"8bpp_pixel_offset_zero", {.bpp = 8, .palette = full, .pixel_offset_zero = true},
       {Index(full, 17), Index(full, 71)}},
      {"4bpp_colours_used_above_16", {.bpp = 4, .palette = sixteen, .colors_used = 300},
       {Index(sixteen, 14), Index(sixteen, 2)}},
      {"16bpp_555",
       {.bpp = 16},
       {{0x7C00, {0, 0, 255}},
        {0x03E0, {0, 255, 0}},
        {0x001F, {255, 0, 0}},
        {0x4210, {132, 132, 132}},
        {0x8000, {0, 0, 0}},
        {0x7FFF, {255, 255, 255}}}},
      {"16bpp_565_masks_after_header",
       {.bpp = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}},
       {{0xFFFF, {255, 255, 255}}, {0x0410, {132, 130, 0}}, {0xF800, {0, 0, 255}}, {0x0020, {0, 4, 0}}}},
      {"16bpp_444_v4_header_top_down",
       {.header_size = 108, .bpp = 16, .compression = 3, .masks = {0x0F00, 0x00F0, 0x000F}},
       {{0x0F00, {0, 0, 255}}, {0x0080, {0, 136, 0}}, {0x0001, {17, 0, 0}}, {0xF000, {0, 0, 0}}},
       true},
      {"16bpp_1555_v3_header_with_alpha_mask",
       {.header_size = 56, .bpp = 16, .compression = 3, .masks = {0x7C00, 0x03E0, 0x001F, 0x8000}},
       {{0xFC00, {0, 0, 255}}, {0x0001, {8, 0, 0}}}},
      {"24bpp_bottom_up", {.bpp = 24}, {{0x112233, {0x33, 0x22, 0x11}}, {0xFEDCBA, {0xBA, 0xDC, 0xFE}}}},
      {"24bpp_top_down", {.bpp = 24}, {{0x010203, {3, 2, 1}}, {0xFFFFFF, {255, 255, 255}}}, true},
      // Masks inside a 52-byte header mean nothing without bit-field compression.
      {"24bpp_52_byte_header_masks_ignored",
       {.header_size = 52, .bpp = 24, .masks = {0xFF, 0xFF00, 0xFF0000}},
       {{0x112233, {0x33, 0x22, 0x11}}}},
      {"24bpp_bitfields", {.bpp = 24, .compression = 3, .masks = {0x0000FF, 0x00FF00, 0xFF0000}},
       {{0x112233, {0x11, 0x22, 0x33}}, {0x0000FF, {0, 0, 255}}}},
      {"32bpp_alpha_byte_ignored", {.bpp = 32},
       {{0xAA112233, {0x33, 0x22, 0x11}}, {0x00FFFFFF, {255, 255, 255}}}},
      {"32bpp_standard_masks_v5_header_top_down",
       {.header_size = 124, .bpp = 32, .compression = 3, .masks = {0xFF0000, 0x00FF00, 0x0000FF}},
       {{0x55112233, {0x33, 0x22, 0x11}}},
       true},
      {"32bpp_rgbx_masks", {.bpp = 32, .compression = 3, .masks = {0xFF000000, 0x00FF0000, 0x0000FF00}},
       {{0x11223344, {0x33, 0x22, 0x11}}, {0x000000FF, {0, 0, 0}}}},
      {"32bpp_10_bit_channels", {.bpp = 32, .compression = 3, .masks = {0x3FF00000, 0x000FFC00, 0x000003FF}},
       {{(1023u << 20) | (512u << 10) | 3u, {0, 128, 255}}, {0xC0000000, {0, 0, 0}}}},
      {"32bpp_alpha_bitfields_after_header",
       {.bpp = 32, .compression = 6, .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
       {{0x80102030, {0x30, 0x20, 0x10}}}},
      {"32bpp_missing_blue_mask", {.bpp = 32, .compression = 3, .masks = {0xFF0000, 0x00FF00, 0}},
       {{0x00ABCDEF, {0, 0xCD, 0xAB}}}},
  };
  return cases;
}

class BmpForms : public ::testing::TestWithParam<FormCase> {};

// Fills a 9 by 3 file with the case's samples and compares every decoded pixel against the colour
// expected for its stored value.
TEST_P(BmpForms, DecodesEveryPixel) {
  FormCase c = GetParam();
  const auto samples = c.samples;
  // Each row starts two samples further on, so with up to six samples every one lands somewhere in
  // the 27 pixels. Example: with 4 samples, pixel (1, 2) takes sample (1 + 4) % 4 = 1.
  auto pick = [samples](int x, int y) { return samples[(x + 2 * y) % samples.size()]; };
  c.spec.width = kWidth;
  // A negative BMP height marks rows stored top to bottom.
  c.spec.height = c.top_down ? -kHeight : kHeight;
  c.spec.pixel = [pick](int x, int y) { return pick(x, y).first; };
  const Bytes bmp = MakeBmp(c.spec);

  TrueColorImage image;
  ASSERT_EQ(DecodePicture(bmp, image), DecodeStatus::kOk);
  ASSERT_EQ(image.width, static_cast<std::uint32_t>(kWidth));
  ASSERT_EQ(image.height, static_cast<std::uint32_t>(kHeight));
  // The decoded rows are 9 * 3 = 27 bytes, padded to 28, whatever the stored bit depth.
  ASSERT_EQ(image.stride, 28u);
  for (int y = 0; y < kHeight; ++y) {
    // Spec row y is read from decoded row kHeight - 1 - y in both the bottom-up and the top-down
    // cases, so the decoder fixes one row order for its output.
    const std::uint8_t* row = image.Row(kHeight - 1 - y);
    for (int x = 0; x < kWidth; ++x) {
      const Bgr expected = pick(x, y).second;
      const Bgr got{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
      ASSERT_EQ(got, expected) << "pixel (" << x << ", " << y << ") stored value " << pick(x, y).first;
    }
  }
}

// Every proper prefix of a valid file, down to zero bytes, must fail and leave no pixel pointer,
// including the one missing only the last padding byte.
TEST_P(BmpForms, EveryTruncationIsRefused) {
  FormCase c = GetParam();
  c.spec.width = kWidth;
  c.spec.height = kHeight;
  c.spec.pixel = [](int x, int y) { return static_cast<std::uint32_t>(x + y); };
  const Bytes bmp = MakeBmp(c.spec);
  for (std::size_t length = 0; length < bmp.size(); ++length) {
    TrueColorImage image;
    ASSERT_NE(DecodePicture(ByteView(bmp.data(), length), image), DecodeStatus::kOk) << "cut at " << length;
    EXPECT_EQ(image.pixels, nullptr);
  }
}

// Names each instantiation after its case, so a failure shows which form broke.
INSTANTIATE_TEST_SUITE_P(Forms, BmpForms, ::testing::ValuesIn(FormCases()),
                         [](const ::testing::TestParamInfo<FormCase>& param_info) { return param_info.param.name; });

// A 24-bit file with the 40-byte header decodes in place: the pixels point into the input just
// past the 14 + 40 header bytes, and nothing is copied into storage.
TEST(BmpDecoder, ScreenCaptureFormIsNotCopied) {
  const Bytes bmp = MakeBmp({.width = 5, .height = 2, .bpp = 24, .pixel = [](int x, int y) {
                               return static_cast<std::uint32_t>(x * 40 + y);
                             }});
  TrueColorImage image;
  ASSERT_EQ(DecodePicture(bmp, image), DecodeStatus::kOk);
  EXPECT_EQ(image.pixels, bmp.data() + 54);
  EXPECT_TRUE(image.storage.empty());
  // 5 pixels * 3 bytes = 15, padded to 16 as stored in the file.
  EXPECT_EQ(image.stride, 16u);
  // Pixel (4, 0) stores 160, whose low byte is the first (blue) byte of that pixel.
  EXPECT_EQ(image.Row(1)[3 * 4], 4 * 40);  // top row, last pixel
}

// A 24-bit file with every pixel zero; the tests below patch its header fields at their standard
// BMP offsets (10 pixel offset, 14 header size, 18 width, 22 height, 28 bit depth, 46 colours
// used).
BmpSpec Plain(std::int32_t width, std::int32_t height) {
  return {.width = width, .height = height, .bpp = 24, .pixel = [](int, int) { return 0u; }};
}

TEST(BmpDecoder, RefusesUnsupportedOrInconsistentHeaders) {
  struct Case {
    std::string name;
    BmpSpec spec;
    std::function<void(Bytes&)> patch;
  };
  auto nothing = [](Bytes&) {};
  // An indexed file with a two-entry palette, so only the depth and compression fields differ
  // between the cases built with it.
  auto indexed = [](std::uint16_t bpp, std::uint32_t compression) {
    return BmpSpec{.width = 4, .height = 2, .bpp = bpp, .compression = compression,
                   .palette = Ramp(2), .pixel = [](int, int) { return 0u; }};
  };
  // Each case must give kNotAPicture, not a size status or a crash. For example, 55 is one byte
  // past the 54-byte header, which leaves 23 of the 24 pixel bytes a 4 by 2 file needs.
  const std::vector<Case> cases = {
      {"rle8", indexed(8, 1), nothing},
      {"rle4", indexed(4, 2), nothing},
      {"embedded_jpeg", indexed(8, 4), nothing},
      {"embedded_png", indexed(8, 5), nothing},
      {"unknown_compression", indexed(8, 9), nothing},
      {"2bpp", indexed(2, 0), nothing},
      {"bitfields_on_8bpp", indexed(8, 3), nothing},
      {"0bpp", Plain(4, 2), [](Bytes& b) { b[28] = 0; }},
      {"64bpp", Plain(4, 2), [](Bytes& b) { b[28] = 64; }},
      {"non_contiguous_mask",
       {.width = 4, .height = 2, .bpp = 16, .compression = 3, .masks = {0x0F0F, 0x00F0, 0x000F},
        .pixel = [](int, int) { return 0u; }},
       nothing},
      {"os2_header_with_compression",
       {.header_size = 64, .width = 4, .height = 2, .bpp = 24, .compression = 3, .pixel = [](int, int) { return 0u; }},
       nothing},
      {"unknown_header_size", Plain(4, 2), [](Bytes& b) { Put32(b, 14, 20); }},
      {"huge_header_size", Plain(4, 2), [](Bytes& b) { Put32(b, 14, 0xFFFFFFF0); }},
      {"negative_width", Plain(4, 2), [](Bytes& b) { Put32(b, 18, static_cast<std::uint32_t>(-4)); }},
      {"zero_width", Plain(4, 2), [](Bytes& b) { Put32(b, 18, 0); }},
      {"zero_height", Plain(4, 2), [](Bytes& b) { Put32(b, 22, 0); }},
      {"pixel_offset_past_end", Plain(4, 2), [](Bytes& b) { Put32(b, 10, static_cast<std::uint32_t>(b.size() + 1)); }},
      {"pixel_offset_huge", Plain(4, 2), [](Bytes& b) { Put32(b, 10, 0xFFFFFFFF); }},
      {"pixel_offset_one_byte_late", Plain(4, 2), [](Bytes& b) { Put32(b, 10, 55); }},
      {"pixel_offset_inside_header", Plain(4, 2), [](Bytes& b) { Put32(b, 10, 20); }},
      {"palette_past_end", indexed(8, 0), [](Bytes& b) { Put32(b, 10, 0), Put32(b, 46, 0); }},
  };
  for (const Case& c : cases) {
    Bytes bmp = MakeBmp(c.spec);
    c.patch(bmp);
    TrueColorImage image;
    EXPECT_EQ(DecodePicture(bmp, image), DecodeStatus::kNotAPicture) << c.name;
  }
}

// Only the width and height fields of a 1 by 1 file are changed, so the limits must be applied
// before any pixel row is looked for.
TEST(BmpDecoder, SizeLimitsAreCheckedFromTheHeaderAlone) {
  struct Case {
    std::int32_t width;
    std::int32_t height;
    DecodeStatus expected;
  };
  // A side of 65536 or more is kTooWide, also for a negative height; beyond that, more than 16384
  // * 8192 pixels is kTooLarge.
  const Case cases[] = {
      {65536, 1, DecodeStatus::kTooWide},
      {1, 65536, DecodeStatus::kTooWide},
      {1, -65536, DecodeStatus::kTooWide},
      {1, INT_MIN, DecodeStatus::kTooWide},
      {INT_MAX, INT_MAX, DecodeStatus::kTooWide},
      {65535, 65535, DecodeStatus::kTooLarge},
      {16384, 8193, DecodeStatus::kTooLarge},
      {16384, -8193, DecodeStatus::kTooLarge},
      // Allowed sizes: the missing pixel rows are what is wrong.
      {16384, 8192, DecodeStatus::kNotAPicture},
      {65535, 1, DecodeStatus::kNotAPicture},
  };
  for (const Case& c : cases) {
    Bytes header = MakeBmp(Plain(1, 1));
    Put32(header, 18, static_cast<std::uint32_t>(c.width));
    Put32(header, 22, static_cast<std::uint32_t>(c.height));
    TrueColorImage image;
    EXPECT_EQ(DecodePicture(header, image), c.expected) << c.width << " x " << c.height;
  }
  // The 12-byte core header keeps width and height as 16-bit fields at offsets 18 and 20, so its
  // largest sizes are checked by the same area rule.
  Bytes core = MakeBmp({.header_size = 12, .width = 1, .height = 1, .bpp = 24, .pixel = [](int, int) { return 0u; }});
  core[18] = core[19] = core[20] = core[21] = 0xFF;  // 65535 x 65535
  TrueColorImage image;
  EXPECT_EQ(DecodePicture(core, image), DecodeStatus::kTooLarge);
}

// Overwrites 1 to 4 random bytes in each of four files, 3000 times per file. Whatever decodes as
// kOk must have a nonzero size and rows that can all be read.
TEST(BmpDecoder, SurvivesFlippedBytes) {
  const std::vector<Bytes> originals = {
      MakeBmp({.width = 7, .height = 5, .bpp = 8, .palette = Ramp(256),
               .pixel = [](int x, int y) { return static_cast<std::uint32_t>(x * 31 + y); }}),
      MakeBmp({.width = 7, .height = -5, .bpp = 4, .palette = Ramp(16),
               .pixel = [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 16); }}),
      MakeBmp({.header_size = 124, .width = 7, .height = 5, .bpp = 16, .compression = 3,
               .masks = {0xF800, 0x07E0, 0x001F}, .pixel = [](int x, int y) { return static_cast<std::uint32_t>(x * y * 999); }}),
      MakeBmp({.width = 7, .height = 5, .bpp = 32, .pixel = [](int x, int y) { return static_cast<std::uint32_t>(x << y); }}),
  };
  std::mt19937 random(1234);
  for (const Bytes& original : originals) {
    for (int round = 0; round < 3000; ++round) {
      Bytes bmp = original;
      const int flips = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < flips; ++i) {
        // Mostly the headers, where a change matters most.
        const std::size_t limit = (random() % 4 == 0) ? bmp.size() : std::min<std::size_t>(bmp.size(), 70);
        bmp[random() % limit] = static_cast<std::uint8_t>(random());
      }
      TrueColorImage image;
      // Refusal is an acceptable outcome; only a successful decode is checked further.
      if (DecodePicture(bmp, image) != DecodeStatus::kOk) continue;
      ASSERT_GT(image.width, 0u);
      ASSERT_GT(image.height, 0u);
      // Summing every byte forces each row to be read in full, using the width and height the
      // decoder reported.
      unsigned sum = 0;  // touch every byte of the rows
      for (std::uint32_t r = 0; r < image.height; ++r) {
        for (std::size_t i = 0; i < 3 * image.width; ++i) sum += image.Row(r)[i];
      }
      (void)sum;
    }
  }
}

}  // namespace
}  // namespace moyuan::picture
