// Cut and damaged JPEG, PNG and GIF files: a clear status, never a crash.
// Every input is copied into a buffer of its own exact size, so that a read
// past its end is a real out-of-bounds read under a sanitizer.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "gif/picture/picture.h"
#include "moyuan/gif_reader.h"
#include "tests/picture/peer_pictures.h"

namespace moyuan::picture {
namespace {

struct CorruptCase {
  std::string file;
  // JPEG and PNG files are refused when cut anywhere. The GIF reader draws
  // what the data reaches, so a cut GIF only has to be handled safely.
  bool every_cut_refused;
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.file; }

// Reads every byte of every row, padding included, and checks the shape is one we can hold.
void ExpectUsable(const TrueColorImage& image) {
  ASSERT_GT(image.width, 0u);
  ASSERT_GT(image.height, 0u);
  ASSERT_LE(image.width, kMaxSide);
  ASSERT_LE(image.height, kMaxSide);
  ASSERT_EQ(image.stride, (24 * std::size_t{image.width} + 31) / 32 * 4);
  Bytes copy;
  for (std::uint32_t r = 0; r < image.height; ++r) copy.insert(copy.end(), image.Row(r), image.Row(r) + image.stride);
  ASSERT_EQ(copy.size(), image.stride * image.height);
}

class CorruptInput : public ::testing::TestWithParam<CorruptCase> {
 protected:
  void SetUp() override {
    original_ = moyuan::testing::ReadFile(testing::PeerPicture(GetParam().file));
    ASSERT_FALSE(original_.empty());
    TrueColorImage image;
    ASSERT_EQ(DecodePicture(original_, image), DecodeStatus::kOk);
  }

  Bytes original_;
};

TEST_P(CorruptInput, CutAtEveryLength) {
  for (std::size_t length = 0; length < original_.size(); ++length) {
    const Bytes cut(original_.begin(), original_.begin() + static_cast<std::ptrdiff_t>(length));
    TrueColorImage image;
    const DecodeStatus status = DecodePicture(cut, image);
    if (GetParam().every_cut_refused) {
      ASSERT_EQ(status, DecodeStatus::kNotAPicture) << "cut at " << length;
    }
    if (status == DecodeStatus::kOk) {
      ASSERT_NO_FATAL_FAILURE(ExpectUsable(image)) << "cut at " << length;
    }
  }
}

TEST_P(CorruptInput, FlippedBytes) {
  std::mt19937 random(static_cast<unsigned>(original_.size()));
  for (int round = 0; round < 1500; ++round) {
    Bytes damaged = original_;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      // Half of the damage lands in the first 100 bytes, among the headers.
      const std::size_t span = (random() % 2 == 0) ? std::min<std::size_t>(100, damaged.size()) : damaged.size();
      damaged[random() % span] ^= static_cast<std::uint8_t>(1 + random() % 255);
    }
    TrueColorImage image;
    if (DecodePicture(damaged, image) == DecodeStatus::kOk) {
      ASSERT_NO_FATAL_FAILURE(ExpectUsable(image)) << "round " << round;
    } else {
      ASSERT_EQ(image.pixels, nullptr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CorruptInput,
    ::testing::Values(CorruptCase{"rgba.png", true}, CorruptCase{"interlaced_rgba.png", true},
                      CorruptCase{"palette_4bit.png", true}, CorruptCase{"grey16.png", true},
                      CorruptCase{"interlaced_palette.png", true}, CorruptCase{"q75_420.jpg", true},
                      CorruptCase{"progressive.jpg", true}, CorruptCase{"cmyk.jpg", true},
                      CorruptCase{"grey.jpg", true}, CorruptCase{"transparent.gif", false},
                      CorruptCase{"interlaced.gif", false}, CorruptCase{"animated.gif", false}),
    [](const ::testing::TestParamInfo<CorruptCase>& param_info) {
      std::string name = param_info.param.file;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

TEST(DecodePicture, RefusesWhatIsNoPicture) {
  const std::vector<Bytes> inputs = {
      {},
      {'B'},
      {'B', 'M'},
      {0xFF, 0xD8},
      {0xFF, 0xD8, 0xFF},
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
      {'G', 'I', 'F', '8', '9', 'a'},
      Bytes(100, 0),
      Bytes(100, 0xFF),
      {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0, 0, 0},
  };
  for (const Bytes& input : inputs) {
    TrueColorImage image;
    EXPECT_EQ(DecodePicture(input, image), DecodeStatus::kNotAPicture) << input.size() << " bytes";
    EXPECT_EQ(image.pixels, nullptr);
  }
}

}  // namespace
}  // namespace moyuan::picture
