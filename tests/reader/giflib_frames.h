// Frames as giflib decodes them: the reference for conformance tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace readertest {

struct PeerFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  // The colour table that applies (local, else global; empty when none).
  std::vector<std::array<std::uint8_t, 3>> colors;
  // Indices, top row first (giflib puts interlaced rows in picture order).
  std::vector<std::uint8_t> indices;
  bool hasControl = false;
  int delay = 0, disposal = 0, transparentIndex = -1;
};

struct PeerGif {
  bool ok = false;
  std::string error;
  int width = 0, height = 0, background = 0;
  std::vector<std::array<std::uint8_t, 3>> globalColors;
  std::vector<PeerFrame> frames;
};

PeerGif DecodeWithGiflib(const std::string& path);

}  // namespace readertest
