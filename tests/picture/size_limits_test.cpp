// Oversized JPEG, PNG and GIF pictures are refused from their headers, before
// anything of their size is allocated (BMP limits are in the BMP tests).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gif/picture/picture.h"
#include "moyuan/gif_reader.h"
#include "tests/picture/peer_pictures.h"

namespace moyuan::picture {
namespace {

struct SizeCase {
  std::uint32_t width;
  std::uint32_t height;
  DecodeStatus expected;
};

void PutBigEndian(Bytes& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Signature and an IHDR chunk with a correct CRC, and nothing after it.
Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  b.resize(b.size() + 13 + 4, 0);
  PutBigEndian(b, 16, width, 4);
  PutBigEndian(b, 20, height, 4);
  b[24] = 8;  // bit depth
  b[25] = 2;  // RGB
  PutBigEndian(b, 29, Crc32(b.data() + 12, 17), 4);
  return b;
}

TEST(SizeLimits, Png) {
  const SizeCase cases[] = {
      {65536, 1, DecodeStatus::kTooWide},        {1, 65536, DecodeStatus::kTooWide},
      {0x7FFFFFFF, 1, DecodeStatus::kTooWide},   {0xFFFFFFFF, 0xFFFFFFFF, DecodeStatus::kTooWide},
      {65535, 65535, DecodeStatus::kTooLarge},   {16384, 8193, DecodeStatus::kTooLarge},
      {0, 5, DecodeStatus::kNotAPicture},        {5, 0, DecodeStatus::kNotAPicture},
      {16384, 8192, DecodeStatus::kNotAPicture},  // allowed; the image data is missing
  };
  for (const SizeCase& c : cases) {
    TrueColorImage image;
    EXPECT_EQ(DecodePicture(PngHeader(c.width, c.height), image), c.expected) << c.width << " x " << c.height;
  }
}

TEST(SizeLimits, Jpeg) {
  const Bytes original = moyuan::testing::ReadFile(testing::PeerPicture("grey.jpg"));
  std::size_t sof = 0;  // the baseline frame header FF C0
  for (std::size_t i = 2; i + 9 < original.size(); ++i) {
    if (original[i] == 0xFF && original[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  }
  ASSERT_NE(sof, 0u);
  const SizeCase cases[] = {
      {60000, 60000, DecodeStatus::kTooLarge},
      {11586, 11586, DecodeStatus::kTooLarge},
      {65000, 3000, DecodeStatus::kTooLarge},
      {0, 16, DecodeStatus::kNotAPicture},
      {16, 0, DecodeStatus::kNotAPicture},
      {65535, 16, DecodeStatus::kNotAPicture},  // beyond what libjpeg decodes
      {4000, 3000, DecodeStatus::kNotAPicture},  // allowed; the scan data runs out
  };
  for (const SizeCase& c : cases) {
    Bytes jpeg = original;
    PutBigEndian(jpeg, sof + 5, c.height, 2);
    PutBigEndian(jpeg, sof + 7, c.width, 2);
    TrueColorImage image;
    EXPECT_EQ(DecodePicture(jpeg, image), c.expected) << c.width << " x " << c.height;
  }
}

// A GIF whose logical screen and only image are width x height pixels.
Bytes GifOfSize(std::uint16_t width, std::uint16_t height) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&b](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put16(width);
  put16(height);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // two-colour global table
  b.push_back(0x2C);
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  b.insert(b.end(), {0x00, 0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B});  // one pixel's data, trailer
  return b;
}

TEST(SizeLimits, Gif) {
  GifReader reader;
  ASSERT_TRUE(reader.Create());
  const SizeCase cases[] = {
      {65535, 65535, DecodeStatus::kTooLarge},
      {16384, 8193, DecodeStatus::kTooLarge},
      {0, 10, DecodeStatus::kNotAPicture},
      {10, 0, DecodeStatus::kNotAPicture},
  };
  for (const SizeCase& c : cases) {
    TrueColorImage image;
    const Bytes gif = GifOfSize(static_cast<std::uint16_t>(c.width), static_cast<std::uint16_t>(c.height));
    EXPECT_EQ(DecodePicture(gif, image), c.expected) << c.width << " x " << c.height;
  }
  TrueColorImage image;
  ASSERT_EQ(DecodePicture(GifOfSize(3, 2), image), DecodeStatus::kOk);
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
}

}  // namespace
}  // namespace moyuan::picture
