/*
 * Finds peer pictures under the test data directory, reads Pillow's expected pixels from a small
 * raw format and measures how far a decoded image strays from them. The expected file holds the
 * width and the height as little-endian 32-bit numbers, then top-first RGB rows.
 */
#include "tests/picture/peer_pictures.h"

#include <cstdlib>

namespace moyuan::picture::testing {
namespace fs = std::filesystem;

std::string PeerPicture(const std::string& file) { return moyuan::testing::DataFile("picture/data/" + file); }

RgbPicture ReadExpected(const fs::path& path) {
  const Bytes raw = moyuan::testing::ReadFile(path.string());
  RgbPicture picture;
  // A file too short for the two sizes gives a 0 x 0 picture, which MaxDifference then reports as
  // a size mismatch.
  if (raw.size() < 8) return picture;
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(raw[at] | (raw[at + 1] << 8) | (raw[at + 2] << 16) | (raw[at + 3] << 24));
  };
  picture.width = u32(0);
  picture.height = u32(4);
  picture.rgb.assign(raw.begin() + 8, raw.end());
  return picture;
}

int MaxDifference(const TrueColorImage& image, const RgbPicture& expected) {
  if (image.width != expected.width || image.height != expected.height ||
      expected.rgb.size() != std::size_t{3} * expected.width * expected.height) {
    return -1;
  }
  int worst = 0;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // The decoded rows are stored bottom first, so row y from the top is Row(height - 1 - y).
    const std::uint8_t* row = image.Row(image.height - 1 - y);
    const std::uint8_t* want = expected.rgb.data() + std::size_t{3} * expected.width * y;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Decoded pixels are in blue, green, red order, so channel c of the expected RGB meets
        // byte 2 - c.
        const int difference = std::abs(int{row[3 * x + 2 - c]} - int{want[3 * x + c]});
        if (difference > worst) worst = difference;
      }
    }
  }
  return worst;
}

}  // namespace moyuan::picture::testing
