// The bitmap a picture is reduced into before its image data is compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gif/format/bmp_header.h"
#include "gif/format/le_bytes.h"

namespace moyuan::detail {

// One reduced frame as a packed device-independent bitmap, little-endian:
// a 40-byte information header, a colour table of 256 entries (blue, green,
// red, 0), then the pixel rows, one index byte per pixel, bottom row first,
// every row padded with zeros to a multiple of 4 bytes.
class FrameBitmap {
 public:
  static constexpr std::size_t kHeaderSize = kBmpInfoHeaderSize;
  static constexpr std::size_t kColorTableSize = 256 * 4;

  FrameBitmap() = default;

  // A bitmap of width x height at 8 bits per pixel with its header written;
  // colour table and rows are left for the caller to fill (including the
  // row padding). Throws std::bad_alloc.
  static FrameBitmap Make8Bit(std::uint32_t width, std::uint32_t height) {
    const std::size_t stride = RowStride(width, 8);
    FrameBitmap bitmap;
    bitmap.size_ = kHeaderSize + kColorTableSize + stride * height;
    bitmap.data_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[bitmap.size_]);
    BmpInfo info;
    info.width = width;
    info.height = height;  // positive: bottom-up rows
    info.bits = 8;
    info.image_bytes = static_cast<std::uint32_t>(stride * height);
    // colours used: 0 = 256
    WriteBmpInfoHeader(bitmap.data_.get(), info);
    return bitmap;
  }

  bool Empty() const { return data_ == nullptr; }
  std::uint32_t Width() const { return ReadLe32(data_.get() + 4); }
  std::uint32_t Height() const { return ReadLe32(data_.get() + 8); }
  std::uint32_t BitsPerPixel() const { return ReadLe16(data_.get() + 14); }
  std::size_t Stride() const { return RowStride(Width(), BitsPerPixel()); }

  // 256 entries of blue, green, red, 0.
  std::uint8_t* ColorTable() { return data_.get() + kHeaderSize; }
  const std::uint8_t* ColorTable() const { return data_.get() + kHeaderSize; }
  // Rows, bottom row first.
  std::uint8_t* Rows() { return data_.get() + kHeaderSize + kColorTableSize; }
  const std::uint8_t* Rows() const { return data_.get() + kHeaderSize + kColorTableSize; }

  const std::uint8_t* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

}  // namespace moyuan::detail
