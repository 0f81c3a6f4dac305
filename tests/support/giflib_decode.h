// GIF files as giflib decodes them (DGifSlurp): the peer our encoder and
// reader are checked against.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gif/color/color_reduction.h"
#include "moyuan/gif_maker.h"

namespace moyuan::testing {

struct PeerFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  bool local_table = false;
  // The colour table that applies (local, else global; empty when none).
  std::vector<std::array<std::uint8_t, 3>> table;
  // Indices, top row first (giflib puts interlaced rows in picture order).
  std::vector<std::uint8_t> indices;
  // The indices' colours from `table`; black where an index has no entry.
  std::vector<moyuan::detail::Rgb> colors;
  // From the frame's graphic control extension, when it has one.
  bool has_control = false;
  int delay = 0, disposal = 0, transparent_index = -1;
};

struct PeerGif {
  bool ok = false;
  std::string error;  // giflib's message when !ok
  int width = 0, height = 0, background = 0;
  std::vector<std::array<std::uint8_t, 3>> global_colors;
  std::vector<PeerFrame> frames;
};

PeerGif DecodeWithGiflib(const Bytes& gif);
PeerGif DecodeWithGiflib(const std::string& path);

}  // namespace moyuan::testing
