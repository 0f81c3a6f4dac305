/*
 * Refuses a size before any memory is taken, then gives the image zero-filled, padded, bottom-up
 * rows that it owns.
 */
#include "gif/picture/image_buffer.h"

namespace moyuan::picture::detail {

DecodeStatus CheckSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return DecodeStatus::kNotAPicture;
  if (width > kMaxSide || height > kMaxSide) return DecodeStatus::kTooWide;
  // Both sides are at most kMaxSide here, so the 64-bit product cannot overflow.
  if (width * height > kMaxPixels) return DecodeStatus::kTooLarge;
  return DecodeStatus::kOk;
}

void AllocateRows(TrueColorImage& out, std::uint32_t width, std::uint32_t height) {
  const std::size_t stride = StrideOf(width);
  out.storage.assign(stride * height, 0);
  out.width = width;
  out.height = height;
  out.stride = stride;
  out.pixels = out.storage.data();
}

}  // namespace moyuan::picture::detail
