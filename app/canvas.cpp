/*
 * Keeps a 24-bit picture in rows_, laid out as a BMP file's pixel data (bottom row first, rows
 * padded), so ReadBmp only has to put headers in front of it. SetSize reallocates rows_ and
 * carries the old content over. Draw copies clipped pictures into it row by row, skipping their
 * transparent pixels. LoadCanvasPicture chooses the reader for the pictures Draw takes. width_,
 * height_ and stride_ change together with rows_ and are all zero when it is empty.
 */
#include "app/canvas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/canvas_formats.h"

namespace moyuan::app {
namespace {

using moyuan::detail::kBmpHeadersSize;

// A picture whose buffers do not match its size is not drawn.
bool IsWellFormed(const CanvasPicture& picture) {
  // The product is taken in 64 bits so it cannot wrap. Buffers larger than needed are accepted,
  // and an empty transparent buffer means opaque.
  if (picture.width <= 0 || picture.height <= 0) return false;
  const std::uint64_t pixels = static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height);
  return picture.bgr.size() >= pixels * 3 && (picture.transparent.empty() || picture.transparent.size() >= pixels);
}

}  // namespace

std::optional<CanvasPicture> LoadCanvasPicture(ByteView bytes) {
  // Only the "BM" signature selects the BMP reader; anything else goes to the cursor reader.
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return detail::LoadBmpPicture(bytes);
  return detail::LoadCursorPicture(bytes);
}

void Canvas::SetSize(std::int32_t width, std::int32_t height) {
  if (width == width_ && height == height_) return;
  Bytes rows;
  std::size_t stride = 0;
  if (width > 0 && height > 0 &&
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= detail::kMaxPicturePixels) {
    stride = moyuan::detail::RowStride(static_cast<std::uint32_t>(width), 24);
    try {
      // New rows start black. If the size is refused or allocation fails, rows stays empty and the
      // canvas below becomes 0 by 0.
      rows.assign(stride * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
      rows = Bytes();
    }
  }
  if (rows.empty()) {
    width = height = 0;
    stride = 0;
  }
  // What was drawn stays where it was, anchored at the top-left corner.
  const std::size_t keep_bytes = static_cast<std::size_t>(std::min(width, width_)) * 3;
  const std::int32_t keep_rows = std::min(height, height_);
  // Rows are stored bottom-up, so row y from the top sits at index height - 1 - y. Shrinking 4x3
  // to 2x2 copies 2 rows of 6 bytes: old index 2 goes to new index 1, and old index 1 to new index
  // 0. An empty new canvas gives keep_rows 0.
  for (std::int32_t y = 0; y < keep_rows; ++y) {
    std::memcpy(rows.data() + static_cast<std::size_t>(height - 1 - y) * stride,
                rows_.data() + static_cast<std::size_t>(height_ - 1 - y) * stride_, keep_bytes);
  }
  rows_.swap(rows);
  width_ = width;
  height_ = height;
  stride_ = stride;
}

void Canvas::Draw(const CanvasPicture* picture, std::int32_t x, std::int32_t y) {
  if (picture == nullptr || width_ == 0 || !IsWellFormed(*picture)) return;
  // Take x = -3, a 10-pixel-wide picture and a 20-pixel canvas: left is 0, right is 7, so
  // first_column is 3 and columns is 7.
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + picture->width, width_);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + picture->height, height_);
  if (left >= right || top >= bottom) return;

  const auto picture_width = static_cast<std::size_t>(picture->width);
  const auto columns = static_cast<std::size_t>(right - left);
  const auto first_column = static_cast<std::size_t>(left - x);
  const bool opaque = picture->transparent.empty();
  for (std::int64_t canvas_y = top; canvas_y < bottom; ++canvas_y) {
    const auto picture_row = static_cast<std::size_t>(canvas_y - y);
    const std::size_t from = picture_row * picture_width + first_column;
    const std::uint8_t* src = picture->bgr.data() + from * 3;
    // dst counts canvas rows from the bottom, while src counts picture rows from the top.
    std::uint8_t* dst = rows_.data() + static_cast<std::size_t>(height_ - 1 - canvas_y) * stride_ +
                        static_cast<std::size_t>(left) * 3;
    if (opaque) {
      std::memcpy(dst, src, columns * 3);
      continue;
    }
    const std::uint8_t* transparent = picture->transparent.data() + from;
    for (std::size_t i = 0; i < columns; ++i) {
      if (transparent[i] == 0) std::memcpy(dst + i * 3, src + i * 3, 3);
    }
  }
}

Bytes Canvas::ReadBmp() const {
  Bytes out;
  ReadBmp(out);
  return out;
}

void Canvas::ReadBmp(Bytes& out) const {
  try {
    // The file is the headers followed by rows_ as stored, padding included. If allocation fails,
    // out is left empty.
    out.resize(kBmpHeadersSize + rows_.size());
  } catch (const std::bad_alloc&) {
    out = Bytes();
    return;
  }
  std::uint8_t* h = out.data();
  moyuan::detail::WriteBmpFileHeader(h, static_cast<std::uint32_t>(kBmpHeadersSize + rows_.size()), kBmpHeadersSize);
  moyuan::detail::BmpInfo info;
  info.width = static_cast<std::uint32_t>(width_);
  info.height = static_cast<std::uint32_t>(height_);
  info.image_bytes = static_cast<std::uint32_t>(rows_.size());
  moyuan::detail::WriteBmpInfoHeader(h + moyuan::detail::kBmpFileHeaderSize, info);
  if (!rows_.empty()) std::memcpy(h + kBmpHeadersSize, rows_.data(), rows_.size());
}

}  // namespace moyuan::app
