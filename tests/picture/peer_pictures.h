// Pictures made by Pillow and ImageMagick (make_peer_pictures.py), each with
// Pillow's decoding of it, for comparing our decoders with theirs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "gif/picture/picture.h"
#include "tests/support/files.h"

namespace moyuan::picture::testing {

// The folder of peer pictures, made once per build tree and remade when the
// script changes. nullopt with `why` set when they cannot be made.
std::optional<std::filesystem::path> PeerPictures(std::string& why);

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
