// Pictures made by Pillow and ImageMagick, each with Pillow's decoding of it,
// for comparing our decoders with theirs. They are checked in under data/
// beside their recipe, make_peer_pictures.py.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "gif/picture/picture.h"
#include "tests/support/files.h"

namespace moyuan::picture::testing {

// The path of peer picture `file` ("rgb.png", or "rgb.png.rgb" for Pillow's
// decoding of it).
std::string PeerPicture(const std::string& file);

// Expected pixels: rows top first, red, green, blue.
struct RgbPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgb;
};
RgbPicture ReadExpected(const std::filesystem::path& path);

// Largest difference of one channel between the two; -1 when the sizes differ.
int MaxDifference(const TrueColorImage& image, const RgbPicture& expected);

}  // namespace moyuan::picture::testing
