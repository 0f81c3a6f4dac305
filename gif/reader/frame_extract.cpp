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
#include "gif/reader/frame_extract.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "gif/reader/descriptor_walk.h"
#include "gif/reader/frame_palette.h"
#include "gif/reader/le_bytes.h"
#include "gif/reader/lzw_decoder.h"
#include "gif/reader/row_placement.h"
#include "gif/util/bmp_header.h"
#include "gif/util/file_io.h"

namespace moyuan::detail {
namespace {

constexpr std::size_t kHeaderBytes = kBmpHeadersSize;
constexpr std::uint64_t kFreePixels = std::uint64_t{1} << 24;
constexpr std::uint64_t kMaxPixelsPerDataByte = 8 * 4096;

unsigned BitsPerPixel(unsigned sizeField) {
  if (sizeField == 1) return 1;
  if (sizeField <= 4) return 4;
  return 8;
}

// Copies the colour table at `offset` into the 256-entry working table; a
// table cut off by the end of the file keeps zeros where it is missing.
void LoadTable(ByteView bytes, std::size_t offset, std::size_t tableBytes, std::uint8_t* rgb) {
  std::memset(rgb, 0, 256 * 3);
  if (offset >= bytes.size()) return;
  const std::size_t available = std::min(tableBytes, bytes.size() - offset);
  std::memcpy(rgb, bytes.data() + offset, available);
}

void WriteHeader(std::uint8_t* out, std::uint32_t width, std::uint32_t height, unsigned bpp, unsigned entries,
                 std::uint32_t imageBytes) {
  const std::uint32_t rowsAt = static_cast<std::uint32_t>(kHeaderBytes + 4 * entries);
  WriteBmpFileHeader(out, rowsAt + imageBytes, rowsAt);
  BmpInfo info;
  info.width = width;
  info.height = height;
  info.bits = static_cast<std::uint16_t>(bpp);
  info.image_bytes = imageBytes;
  info.colors_used = entries;
  WriteBmpInfoHeader(out + kBmpFileHeaderSize, info);
}

}  // namespace

bool ExtractFrame(const GifReaderObject& reader, std::int32_t frameNumber, Bytes& out, std::string& error) {
  out.clear();
  const ByteView bytes = reader.View();
  const std::uint8_t screenPacked = bytes[10];
  unsigned sizeField = (screenPacked & 7) + 1;
  std::uint8_t rgb[256 * 3];
  bool haveTable = false;
  if (screenPacked & 0x80) {
    LoadTable(bytes, 13, ColorTableBytes(screenPacked), rgb);
    haveTable = true;
  }

  const auto found = ScanToDescriptor(bytes, reader.FrameTable[static_cast<std::size_t>(frameNumber - 1)]);
  if (!found) return true;
  const std::uint8_t* descriptor = bytes.data() + *found;
  const std::uint32_t width = ReadLe16(descriptor + 5);
  const std::uint32_t height = ReadLe16(descriptor + 7);
  const std::uint8_t packed = descriptor[9];
  std::size_t dataAt = *found + 10;
  if (packed & 0x80) {
    LoadTable(bytes, dataAt, ColorTableBytes(packed), rgb);
    dataAt += ColorTableBytes(packed);
    sizeField = (packed & 7) + 1;
    haveTable = true;
  }

  BmpRows rows;
  rows.width = width;
  rows.height = height;
  rows.bpp = BitsPerPixel(sizeField);
  rows.stride = static_cast<std::uint32_t>(RowStride(width, rows.bpp));
  rows.interlaced = (packed & 0x40) != 0;
  const unsigned entries = 1u << rows.bpp;
  const std::uint64_t imageBytes = std::uint64_t{rows.stride} * height;
  const std::uint64_t totalBytes = kHeaderBytes + 4 * entries + imageBytes;
  const std::uint64_t pixelCount = std::uint64_t{width} * height;
  const std::uint64_t dataLeft = dataAt < bytes.size() ? bytes.size() - dataAt : 0;
  if (totalBytes > kMaxBmpBytes || (pixelCount > kFreePixels && pixelCount > dataLeft * kMaxPixelsPerDataByte)) {
    error = fileio::DescribeError(EFBIG);
    return false;
  }

  try {
    // Room after the rows for the decoder's scratch bytes; cut off below.
    out.assign(static_cast<std::size_t>(totalBytes) + kLzwSlack, 0);
    WriteHeader(out.data(), width, height, rows.bpp, entries, static_cast<std::uint32_t>(imageBytes));
    WriteBmpColorTable(haveTable ? rgb : nullptr, entries, out.data() + kHeaderBytes);
    std::uint8_t* pixels = out.data() + kHeaderBytes + 4 * entries;
    if (pixelCount != 0 && dataLeft != 0) {
      const ByteView data = bytes.subspan(dataAt);
      if (rows.bpp == 8) {
        // Decoded straight into the result, then moved into BMP row order.
        const std::size_t produced = DecodeLzw(data, pixels, static_cast<std::size_t>(pixelCount));
        if (!ArrangeRowsInPlace(pixels, produced, rows)) throw std::bad_alloc();
      } else {
        std::unique_ptr<std::uint8_t[]> decoded(new std::uint8_t[pixelCount + kLzwSlack]);
        const std::size_t produced = DecodeLzw(data, decoded.get(), static_cast<std::size_t>(pixelCount));
        PlaceRows(decoded.get(), produced, rows, pixels);
      }
    }
    out.resize(static_cast<std::size_t>(totalBytes));
  } catch (const std::bad_alloc&) {
    Bytes().swap(out);
    error = fileio::DescribeError(ENOMEM);
    return false;
  }
  return true;
}

}  // namespace moyuan::detail
