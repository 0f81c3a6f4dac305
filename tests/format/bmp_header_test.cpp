#include "gif/format/bmp_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gif/format/le_bytes.h"

namespace {

using namespace moyuan::detail;

// Rows are padded to whole 4-byte words whatever the depth.
TEST(BmpHeader, RowStridePadsToFourBytes) {
  struct Case {
    std::uint32_t width, bits;
    std::size_t stride;
  };
  const Case cases[] = {{1, 1, 4},    {32, 1, 4},   {33, 1, 8},  {1, 4, 4},      {9, 4, 8},
                        {3, 8, 4},    {5, 8, 8},    {1, 24, 4},  {5, 24, 16},    {4, 24, 12},
                        {1, 32, 4},   {7, 32, 28},  {0, 24, 0},  {65535, 24, 196608}};
  for (const Case& c : cases) EXPECT_EQ(RowStride(c.width, c.bits), c.stride) << c.width << "x" << c.bits;
}

// The two headers of a 3x2 24-bit picture, byte for byte, as a BMP reader
// expects them; fields not given stay zero even over a dirty buffer.
TEST(BmpHeader, WritesFileAndInfoHeaders) {
  std::array<std::uint8_t, kBmpHeadersSize> h;
  h.fill(0xAA);
  const std::uint32_t image = static_cast<std::uint32_t>(RowStride(3, 24) * 2);
  WriteBmpFileHeader(h.data(), kBmpHeadersSize + image, kBmpHeadersSize);
  BmpInfo info;
  info.width = 3;
  info.height = 2;
  info.image_bytes = image;
  WriteBmpInfoHeader(h.data() + kBmpFileHeaderSize, info);
  const std::array<std::uint8_t, kBmpHeadersSize> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,             // size, width, height, planes, bits
      0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // BI_RGB, image bytes, resolutions
      0, 0, 0, 0};                                                   // colours important
  EXPECT_EQ(h, expected);

  info.bits = 8;
  info.colors_used = 256;
  info.compression = 3;
  info.header_size = 108;
  WriteBmpInfoHeader(h.data() + kBmpFileHeaderSize, info);
  EXPECT_EQ(ReadLe32(h.data() + 14), 108u);
  EXPECT_EQ(ReadLe16(h.data() + 28), 8u);
  EXPECT_EQ(ReadLe32(h.data() + 30), 3u);
  EXPECT_EQ(ReadLe32(h.data() + 46), 256u);
}

TEST(LeBytes, RoundTripsAndByteOrder) {
  std::uint8_t b[4] = {};
  WriteLe32(b, 0x12345678u);
  EXPECT_EQ(b[0], 0x78);
  EXPECT_EQ(b[3], 0x12);
  EXPECT_EQ(ReadLe32(b), 0x12345678u);
  EXPECT_EQ(ReadLe16(b + 2), 0x1234u);
  WriteLe16(b, 0xFFFE);
  EXPECT_EQ(ReadLe32(b), 0x1234FFFEu);
  const std::uint8_t high[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ReadLe32(high), 0xFFFFFFFFu);  // no sign spill from the top byte

  std::vector<std::uint8_t> out = {0xAB};
  AppendLe16(out, 0x0102);
  AppendLe32(out, 0x03040506u);
  AppendLe64(out, 0x8F0E0D0C0B0A0908ull);
  const std::vector<std::uint8_t> expected = {0xAB, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03,
                                              0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x8F};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ReadLe64(out.data() + 7), 0x8F0E0D0C0B0A0908ull);
}

}  // namespace
