// Our decoding of pictures written by Pillow and ImageMagick against Pillow's
// (both checked in under data/).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "gif/picture/picture.h"
#include "moyuan/gif_reader.h"
#include "tests/picture/peer_pictures.h"

namespace moyuan::picture {
namespace {

// One peer file per test instance, with the largest channel difference from Pillow's decoding that
// the test still accepts.
struct PeerCase {
  std::string file;
  int tolerance;  // largest channel difference allowed
};

// GoogleTest prints the parameter with this in test lists and failure messages, so only the file
// name shows instead of the struct's bytes.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.file; }

// Test names may not hold dots, so each becomes an underscore: "q75_420.jpg" gives the instance
// name "q75_420_jpg".
std::string CaseName(const ::testing::TestParamInfo<PeerCase>& param_info) {
  std::string name = param_info.param.file;
  for (char& ch : name) {
    if (ch == '.') ch = '_';
  }
  return name;
}

class PeerDecode : public ::testing::TestWithParam<PeerCase> {};

// Decoding must succeed, and then every channel of every pixel must lie within the case's
// tolerance of Pillow's pixels in the ".rgb" file beside the picture.
TEST_P(PeerDecode, MatchesPillow) {
  const PeerCase& c = GetParam();
  const Bytes bytes = moyuan::testing::ReadFile(testing::PeerPicture(c.file));
  ASSERT_FALSE(bytes.empty()) << c.file;
  TrueColorImage image;
  ASSERT_EQ(DecodePicture(bytes, image), DecodeStatus::kOk);
  // Rows are 3 bytes a pixel padded up to a multiple of 4: a width of 7 gives 21 bytes, so (168 +
  // 31) / 32 * 4 = 24.
  EXPECT_EQ(image.stride, (24 * image.width + 31) / 32 * 4);
  const int difference = testing::MaxDifference(image, testing::ReadExpected(testing::PeerPicture(c.file + ".rgb")));
  // MaxDifference answers -1 when the decoded size differs from Pillow's, so the decoded size is
  // printed to show which side is off.
  ASSERT_NE(difference, -1) << "size " << image.width << " x " << image.height;
  EXPECT_LE(difference, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Png, PeerDecode,
    ::testing::Values(PeerCase{"rgb.png", 0}, PeerCase{"rgba.png", 0}, PeerCase{"grey.png", 0},
                      PeerCase{"grey_alpha.png", 0}, PeerCase{"palette.png", 0}, PeerCase{"palette_trns.png", 0},
                      PeerCase{"palette_4bit.png", 0}, PeerCase{"palette_2bit.png", 0},
                      PeerCase{"palette_1bit.png", 0}, PeerCase{"grey_1bit.png", 0}, PeerCase{"grey_2bit.png", 0},
                      PeerCase{"grey_2bit_trns.png", 0}, PeerCase{"rgb_trns.png", 0}, PeerCase{"grey_trns.png", 0},
                      PeerCase{"rgb16.png", 0}, PeerCase{"grey16.png", 0}, PeerCase{"rgba16.png", 0},
                      PeerCase{"interlaced_rgb.png", 0}, PeerCase{"interlaced_rgba.png", 0},
                      PeerCase{"interlaced_palette.png", 0}),
    CaseName);

// Pillow decodes with the same library; the tolerance covers CMYK rounding.
INSTANTIATE_TEST_SUITE_P(Jpeg, PeerDecode,
                         ::testing::Values(PeerCase{"q90_444.jpg", 1}, PeerCase{"q75_420.jpg", 1},
                                           PeerCase{"progressive.jpg", 1}, PeerCase{"grey.jpg", 1},
                                           PeerCase{"cmyk.jpg", 2}),
                         CaseName);

// Pillow's BMP pixels must match exactly, for every header version and depth listed.
INSTANTIATE_TEST_SUITE_P(Bmp, PeerDecode,
                         ::testing::Values(PeerCase{"rgb24.bmp", 0}, PeerCase{"palette8.bmp", 0},
                                           PeerCase{"mono1.bmp", 0}, PeerCase{"bgra32.bmp", 0},
                                           PeerCase{"v3_24.bmp", 0}, PeerCase{"v5_alpha32.bmp", 0},
                                           PeerCase{"core24.bmp", 0}, PeerCase{"palette4.bmp", 0}),
                         CaseName);

// The animated GIF is compared with Pillow's decoding of the same file, which this code takes to
// be its first frame.
INSTANTIATE_TEST_SUITE_P(Gif, PeerDecode,
                         ::testing::Values(PeerCase{"palette.gif", 0}, PeerCase{"transparent.gif", 0},
                                           PeerCase{"animated.gif", 0}, PeerCase{"interlaced.gif", 0}),
                         CaseName);

}  // namespace
}  // namespace moyuan::picture
