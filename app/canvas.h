// the frame canvas: an off-screen 24-bit drawing surface. Pictures are drawn at a point
// with clipping; the transparent parts of a cursor picture leave it unchanged;
// its whole picture reads back as a 24-bit BMP file.
#pragma once

#include <cstdint>
#include <optional>

#include "moyuan/gif_maker.h"

namespace moyuan::app {

// A picture loaded for drawing: 24-bit BMP files and Windows cursor files.
struct CanvasPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  Bytes bgr;          // top row first, 3 bytes a pixel, no padding
  Bytes transparent;  // one byte a pixel, non-zero = leave the canvas as it is; empty = opaque
  // The pixel that marks the place a cursor points at (its hotspot), from
  // the top-left corner; 0, 0 for every other picture.
  std::int32_t hotspot_x = 0;
  std::int32_t hotspot_y = 0;
};

// None for empty bytes or bytes it cannot read.
std::optional<CanvasPicture> LoadCanvasPicture(ByteView bytes);

class Canvas {
 public:
  // The picture has this size from now on; what was drawn stays at the top-left.
  // A size of 0 or less, or more pixels than a frame may hold, gives an empty picture.
  void SetSize(std::int32_t width, std::int32_t height);
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // Top-left corner at (x, y) in canvas pixels; parts outside are cut off.
  void Draw(const CanvasPicture* picture, std::int32_t x, std::int32_t y);
  // The whole picture as a 24-bit bottom-up BMP file.
  Bytes ReadBmp() const;
  // The same into `out`, whose memory is reused when large enough (a
  // recording reads a canvas of the same size every tick); empty when the
  // memory for it cannot be had.
  void ReadBmp(Bytes& out) const;

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::size_t stride_ = 0;
  Bytes rows_;  // bottom row first, each padded to 4 bytes (the BMP layout)
};

}  // namespace moyuan::app
