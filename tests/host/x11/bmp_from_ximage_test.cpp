#include "host/x11/bmp_from_ximage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace moyuan::host {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A test image whose every pixel differs from its neighbours.
Rgb PixelAt(int x, int y) {
  return {static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 53 + 7),
          static_cast<std::uint8_t>(x * 11 + y * 5 + 3)};
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Pixel (x, y), counted from the top, of a 24-bit bottom-up BMP.
Rgb BmpPixel(const Bytes& bmp, int x, int y) {
  const int width = static_cast<int>(Le32(bmp, 18));
  const int height = static_cast<int>(Le32(bmp, 22));
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  const std::size_t at = 54 + static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
  return {bmp[at + 2], bmp[at + 1], bmp[at]};
}

// An X image of the test picture in 32-bit BGRX, `stride` bytes a row.
std::vector<std::uint8_t> Bgrx(int width, int height, std::size_t stride) {
  std::vector<std::uint8_t> data(stride * static_cast<std::size_t>(height), 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb p = PixelAt(x, y);
      std::uint8_t* at = data.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
      at[0] = p.b;
      at[1] = p.g;
      at[2] = p.r;
      at[3] = 0xAB;  // the unused byte must not leak into the picture
    }
  }
  return data;
}

void ExpectPicture(const Bytes& bmp, int width, int height) {
  ASSERT_GE(bmp.size(), 54u);
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Le32(bmp, 2), bmp.size());
  EXPECT_EQ(bmp.size(), 54 + stride * static_cast<std::size_t>(height));
  EXPECT_EQ(Le32(bmp, 10), 54u);
  EXPECT_EQ(Le32(bmp, 14), 40u);
  EXPECT_EQ(Le32(bmp, 18), static_cast<std::uint32_t>(width));
  EXPECT_EQ(Le32(bmp, 22), static_cast<std::uint32_t>(height));
  EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
  EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
  EXPECT_EQ(Le32(bmp, 30), 0u);
  EXPECT_EQ(Le32(bmp, 34), stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(BmpPixel(bmp, x, y), PixelAt(x, y)) << "at " << x << "," << y;
    }
    // Row padding is zero.
    const std::size_t row_end = 54 + static_cast<std::size_t>(height - 1 - y) * stride;
    for (std::size_t i = static_cast<std::size_t>(width) * 3; i < stride; ++i) {
      ASSERT_EQ(bmp[row_end + i], 0) << "padding of row " << y;
    }
  }
}

// Widths around the four-pixel step of the fast path and the 4-byte BMP row padding.
TEST(BmpFromXImageTest, BgrxRowsOfEveryWidthRemainderComeOutBottomUp) {
  for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 13}) {
    SCOPED_TRACE(width);
    const int height = 3;
    const std::size_t stride = static_cast<std::size_t>(width) * 4 + 8;  // server padding
    const auto data = Bgrx(width, height, stride);
    ExpectPicture(BmpFromXImage(data.data(), data.size(), stride, width, height, XImageLayout{}),
                  width, height);
  }
}

TEST(BmpFromXImageTest, OtherLayoutsAreReadThroughTheirMasks) {
  const int width = 5, height = 2;
  // 32 bits, big-endian pixel order: X, R, G, B in memory.
  {
    const std::size_t stride = width * 4;
    std::vector<std::uint8_t> data(stride * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb p = PixelAt(x, y);
        std::uint8_t* at = data.data() + y * stride + x * 4;
        at[0] = 0;
        at[1] = p.r;
        at[2] = p.g;
        at[3] = p.b;
      }
    }
    XImageLayout layout;
    layout.msb_first = true;
    ExpectPicture(BmpFromXImage(data.data(), data.size(), stride, width, height, layout), width, height);
  }
  // 16 bits, 5-6-5: white and black stay white and black, a mid value scales.
  {
    const std::uint16_t pixels[3] = {0xFFFF, 0x0000, static_cast<std::uint16_t>(0x10 << 11 | 0x20 << 5 | 0x10)};
    std::vector<std::uint8_t> data(6);
    std::memcpy(data.data(), pixels, 6);
    XImageLayout layout;
    layout.bits_per_pixel = 16;
    layout.red_mask = 0xF800;
    layout.green_mask = 0x07E0;
    layout.blue_mask = 0x001F;
    const Bytes bmp = BmpFromXImage(data.data(), data.size(), 6, 3, 1, layout);
    ASSERT_EQ(bmp.size(), 54u + 12u);
    EXPECT_EQ(BmpPixel(bmp, 0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(BmpPixel(bmp, 1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(BmpPixel(bmp, 2, 0), (Rgb{132, 130, 132}));
  }
}

TEST(BmpFromXImageTest, RefusesWhatItCannotReadInsteadOfOverrunning) {
  const auto data = Bgrx(4, 4, 16);
  const XImageLayout bgrx;
  XImageLayout eight_bits;
  eight_bits.bits_per_pixel = 8;
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t stride;
    int width;
    int height;
    const XImageLayout& layout;
  } cases[] = {
      {"data shorter than the rows", data.size() - 1, 16, 4, 4, bgrx},
      {"stride shorter than a row", data.size(), 12, 4, 4, bgrx},
      {"zero width", data.size(), 16, 0, 4, bgrx},
      {"negative height", data.size(), 16, 4, -1, bgrx},
      {"8-bit pixels", data.size(), 16, 4, 4, eight_bits},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(BmpFromXImage(data.data(), c.size, c.stride, c.width, c.height, c.layout).empty()) << c.what;
  }
  EXPECT_TRUE(BmpFromXImage(nullptr, 0, 16, 4, 4, bgrx).empty());
  EXPECT_EQ(BmpFileSize(70000, 70000), 0u);  // would not fit a BMP's 32-bit size
}

TEST(BmpFromXImageTest, LastRowNeedsNoPadding) {
  // Servers may send the last row without its padding.
  const auto data = Bgrx(3, 2, 16);
  const Bytes bmp = BmpFromXImage(data.data(), 16 + 12, 16, 3, 2, XImageLayout{});
  ExpectPicture(bmp, 3, 2);
}

}  // namespace
}  // namespace moyuan::host
