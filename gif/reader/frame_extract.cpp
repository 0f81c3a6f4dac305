// A frame on its own: its size from its image descriptor, its own colour
// table (or the global one), 1, 4 or 8 bits per pixel; nothing is composed
// onto the logical screen.
//
// Size limits: a descriptor can ask for 65535 x 65535 pixels from a file of a
// few dozen bytes. Two checks keep such a file from driving a huge
// allocation, both answered with the system's "file too large" text:
// - the BMP may not exceed kMaxBmpBytes (1 GiB);
// - beyond 16 Mpixels, a frame may not have more pixels than its data could
//   possibly produce: every code takes at least one bit and yields at most
//   4096 pixels, so at most 32768 pixels per byte of data left in the file.
//   A frame refused by this test would have been mostly rows the code
//   stream never reaches.
// A width or height of 0 gives a valid BMP with no pixel rows; nothing is
// decoded for it.
//
// An index beyond the frame's colour table shows black, as it does in the
// composer: the table of the BMP is the frame's, padded with black, and a
// frame of 1 or 4 bits per pixel that uses an index its bits cannot hold is
// written at 8 bits instead.
#include "gif/reader/frame_extract.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "gif/format/descriptor_walk.h"
#include "gif/reader/frame_palette.h"
#include "gif/format/color_table.h"
#include "gif/format/lzw_decoder.h"
#include "gif/format/row_placement.h"
#include "gif/format/bmp_header.h"
#include "gif/util/file_io.h"

namespace moyuan::detail {
namespace {

constexpr std::size_t kHeaderBytes = kBmpHeadersSize;
constexpr std::uint64_t kFreePixels = std::uint64_t{1} << 24;
constexpr std::uint64_t kMaxPixelsPerDataByte = 8 * 4096;

void WriteHeader(std::uint8_t* out, std::uint32_t width, std::uint32_t height, unsigned bpp, unsigned entries,
                 std::uint32_t image_bytes) {
  const std::uint32_t rows_at = static_cast<std::uint32_t>(kHeaderBytes + 4 * entries);
  WriteBmpFileHeader(out, rows_at + image_bytes, rows_at);
  BmpInfo info;
  info.width = width;
  info.height = height;
  info.bits = static_cast<std::uint16_t>(bpp);
  info.image_bytes = image_bytes;
  info.colors_used = entries;
  WriteBmpInfoHeader(out + kBmpFileHeaderSize, info);
}

// What a frame's BMP is made of, as far as it can be known without decoding.
struct FrameLayout {
  BmpRows rows;
  FrameTable table;
  unsigned entries = 0;       // of the BMP's table: 1 << rows.bpp
  std::size_t data_at = 0;    // the LZW minimum code size
  std::uint64_t image_bytes = 0;
  std::uint64_t total_bytes = 0;  // of the BMP
  std::uint64_t pixel_count = 0;
  std::uint64_t data_left = 0;
};

// Finds frame `frame_number` and lays out its BMP. False when its image
// descriptor is not found.
bool LayOut(const GifReaderObject& reader, std::int32_t frame_number, FrameLayout& layout) {
  const ByteView bytes = reader.View();
  const auto found = ScanToDescriptor(bytes, reader.frame_table[static_cast<std::size_t>(frame_number - 1)]);
  if (!found) return false;
  const std::uint8_t* descriptor = bytes.data() + *found;
  const std::uint32_t width = ReadLe16(descriptor + 5);
  const std::uint32_t height = ReadLe16(descriptor + 7);
  FindFrameTable(bytes, *found, layout.table);
  const std::size_t data_at = layout.table.data_at;

  BmpRows& rows = layout.rows;
  rows.width = width;
  rows.height = height;
  rows.bpp = layout.table.bpp;
  rows.stride = static_cast<std::uint32_t>(RowStride(width, rows.bpp));
  rows.interlaced = (descriptor[9] & 0x40) != 0;
  layout.entries = 1u << rows.bpp;
  layout.data_at = data_at;
  layout.image_bytes = std::uint64_t{rows.stride} * height;
  layout.total_bytes = kHeaderBytes + 4 * layout.entries + layout.image_bytes;
  layout.pixel_count = std::uint64_t{width} * height;
  layout.data_left = data_at < bytes.size() ? bytes.size() - data_at : 0;
  return true;
}

}  // namespace

bool FrameTooLarge(std::uint64_t bytes_needed, std::uint64_t pixels, std::uint64_t data_left) {
  return bytes_needed > kMaxBmpBytes || (pixels > kFreePixels && pixels > data_left * kMaxPixelsPerDataByte);
}

namespace {

// What the decoder's outcome says of a frame of `pixel_count` pixels.
Error Verdict(std::uint64_t pixel_count, std::size_t produced, bool invalid_code) {
  if (invalid_code) return Error::kFrameBadCode;
  return produced < pixel_count ? Error::kFrameIncomplete : Error::kOk;
}

// Switches the layout to 8 bits per pixel (for a frame whose indices do not
// fit its table's bits).
void WidenTo8Bits(FrameLayout& layout) {
  BmpRows& rows = layout.rows;
  rows.bpp = 8;
  rows.stride = static_cast<std::uint32_t>(RowStride(rows.width, 8));
  layout.entries = 256;
  layout.image_bytes = std::uint64_t{rows.stride} * rows.height;
  layout.total_bytes = kHeaderBytes + 4 * layout.entries + layout.image_bytes;
}

// Header and colour table of the BMP: the frame's table of 1 << table_bpp
// entries, then black up to the layout's entries.
void WriteBmpStart(const FrameLayout& layout, unsigned table_bpp, std::uint8_t* out) {
  const BmpRows& rows = layout.rows;
  WriteHeader(out, rows.width, rows.height, rows.bpp, layout.entries, static_cast<std::uint32_t>(layout.image_bytes));
  WriteBmpColorTable(layout.table.Rgb(), 1u << table_bpp, out + kHeaderBytes);
}

}  // namespace

Error CheckFrameData(const GifReaderObject& reader, std::int32_t frame_number) {
  FrameLayout layout;
  if (!LayOut(reader, frame_number, layout)) return Error::kFrameDamaged;
  if (layout.pixel_count == 0) return Error::kOk;
  if (layout.data_left == 0) return Error::kFrameIncomplete;
  bool invalid_code = false;
  const std::size_t produced =
      CountLzw(reader.View().subspan(layout.data_at), static_cast<std::size_t>(layout.pixel_count), &invalid_code);
  return Verdict(layout.pixel_count, produced, invalid_code);
}

bool ExtractFrame(const GifReaderObject& reader, std::int32_t frame_number, Bytes& out, std::string& error,
                  Error* verdict) {
  out.clear();
  FrameLayout layout;
  if (!LayOut(reader, frame_number, layout)) {
    if (verdict != nullptr) *verdict = Error::kFrameDamaged;
    return true;
  }
  const unsigned table_bpp = layout.rows.bpp;
  const std::uint64_t pixel_count = layout.pixel_count;
  if (FrameTooLarge(layout.total_bytes, pixel_count, layout.data_left)) {
    error = fileio::DescribeError(EFBIG);
    return false;
  }

  try {
    std::size_t produced = 0;
    bool invalid_code = false;
    if (table_bpp == 8) {
      // Decoded straight into the result, then moved into BMP row order.
      out.assign(static_cast<std::size_t>(layout.total_bytes) + kLzwSlack, 0);
      WriteBmpStart(layout, table_bpp, out.data());
      std::uint8_t* pixels = out.data() + kHeaderBytes + 4 * layout.entries;
      if (pixel_count != 0 && layout.data_left != 0) {
        const ByteView data = reader.View().subspan(layout.data_at);
        produced = DecodeLzw(data, pixels, static_cast<std::size_t>(pixel_count), &invalid_code);
        if (!ArrangeRowsInPlace(pixels, produced, layout.rows)) throw std::bad_alloc();
      }
    } else {
      std::unique_ptr<std::uint8_t[]> decoded;
      if (pixel_count != 0 && layout.data_left != 0) {
        decoded.reset(new std::uint8_t[pixel_count + kLzwSlack]);
        const ByteView data = reader.View().subspan(layout.data_at);
        produced = DecodeLzw(data, decoded.get(), static_cast<std::size_t>(pixel_count), &invalid_code);
        // An index beyond the table shows black: the frame is written at
        // 8 bits with the table padded with black.
        const std::uint8_t* begin = decoded.get();
        if (std::any_of(begin, begin + produced, [&](std::uint8_t v) { return v >= layout.entries; })) {
          WidenTo8Bits(layout);
          if (FrameTooLarge(layout.total_bytes, pixel_count, layout.data_left)) {
            error = fileio::DescribeError(EFBIG);
            return false;
          }
        }
      }
      out.assign(static_cast<std::size_t>(layout.total_bytes) + kLzwSlack, 0);
      WriteBmpStart(layout, table_bpp, out.data());
      if (decoded) PlaceRows(decoded.get(), produced, layout.rows, out.data() + kHeaderBytes + 4 * layout.entries);
    }
    out.resize(static_cast<std::size_t>(layout.total_bytes));
    if (verdict != nullptr) *verdict = Verdict(pixel_count, produced, invalid_code);
  } catch (const std::bad_alloc&) {
    Bytes().swap(out);
    error = fileio::DescribeError(ENOMEM);
    return false;
  }
  return true;
}

FrameIndexStatus ExtractFrameIndices(const GifReaderObject& reader, std::int32_t frame_number, FrameIndices& out) {
  FrameLayout layout;
  if (!LayOut(reader, frame_number, layout)) return FrameIndexStatus::kNotFound;
  if (FrameTooLarge(layout.total_bytes, layout.pixel_count, layout.data_left)) return FrameIndexStatus::kTooLarge;
  const BmpRows& bmp_rows = layout.rows;
  out.width = bmp_rows.width;
  out.height = bmp_rows.height;
  out.entries = layout.entries;
  out.table.fill(0);  // black beyond the frame's table
  WriteBmpColorTable(layout.table.Rgb(), layout.entries, out.table.data());
  // One index per pixel whatever the frame's depth: the rows of an 8-bit BMP.
  BmpRows rows = bmp_rows;
  rows.bpp = 8;
  rows.stride = static_cast<std::uint32_t>(RowStride(rows.width, 8));
  out.stride = rows.stride;
  try {
    out.rows.assign(std::size_t{rows.stride} * rows.height + kLzwSlack, 0);
    if (layout.pixel_count != 0 && layout.data_left != 0) {
      const ByteView data = reader.View().subspan(layout.data_at);
      const std::size_t produced = DecodeLzw(data, out.rows.data(), static_cast<std::size_t>(layout.pixel_count));
      if (!ArrangeRowsInPlace(out.rows.data(), produced, rows)) throw std::bad_alloc();
    }
    out.rows.resize(std::size_t{rows.stride} * rows.height);
  } catch (const std::bad_alloc&) {
    Bytes().swap(out.rows);
    return FrameIndexStatus::kNoMemory;
  }
  return FrameIndexStatus::kOk;
}

}  // namespace moyuan::detail
