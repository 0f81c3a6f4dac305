// GIF files: the first image of the file becomes the picture, at its own
// size, in the colours of its own (or the global) colour table, exactly as
// GifReader extracts that frame; its indices go straight into the true-colour
// rows. Pixels of the frame's transparent index are drawn black, as
// transparent PNG areas are; so are indices beyond the frame's table.
#include <cstdint>
#include <cstring>
#include <new>

#include "gif/picture/decoders.h"
#include "gif/picture/image_buffer.h"
#include "gif/reader/block_walk.h"
#include "gif/format/descriptor_walk.h"
#include "gif/reader/frame_extract.h"
#include "gif/reader/reader_object.h"
#include "gif/format/le_bytes.h"
#include "moyuan/gif_reader.h"

namespace moyuan::picture::detail {

namespace reader = moyuan::detail;

DecodeStatus DecodeGif(ByteView bytes, TrueColorImage& out) {
  reader::GifReaderObject gif;
  try {
    if (!reader::LoadGifData(gif, bytes)) return DecodeStatus::kNotAPicture;
  } catch (const std::bad_alloc&) {
    return DecodeStatus::kNoMemory;
  }
  if (gif.FrameCount() < 1) return DecodeStatus::kNotAPicture;
  const ByteView file = gif.View();
  const reader::DescriptorWalk walk = reader::WalkToDescriptor(file, gif.frame_table[0]);
  if (!walk.descriptor) return DecodeStatus::kNotAPicture;

  // The frame's own size, checked before anything of that size is made.
  const std::uint8_t* descriptor = file.data() + *walk.descriptor;
  const DecodeStatus size_status = CheckSize(reader::ReadLe16(descriptor + 5), reader::ReadLe16(descriptor + 7));
  if (size_status != DecodeStatus::kOk) return size_status;

  reader::FrameIndices frame;
  switch (reader::ExtractFrameIndices(gif, 1, frame)) {
    case reader::FrameIndexStatus::kOk:
      break;
    case reader::FrameIndexStatus::kNoMemory:
      return DecodeStatus::kNoMemory;
    default:
      return DecodeStatus::kNotAPicture;
  }
  if (walk.control) {
    const std::uint8_t* control = file.data() + *walk.control;
    const unsigned transparent = control[6];
    if ((control[3] & 1) != 0 && transparent < frame.entries) {
      frame.table[4 * transparent] = frame.table[4 * transparent + 1] = frame.table[4 * transparent + 2] = 0;
    }
  }
  gif.Unload();

  try {
    AllocateRows(out, frame.width, frame.height);
  } catch (const std::bad_alloc&) {
    return DecodeStatus::kNoMemory;
  }
  // Locals, so that the stores below cannot be taken to change them.
  const std::uint32_t width = frame.width;
  const std::uint32_t height = frame.height;
  std::uint8_t colors[256 * 4];
  std::memcpy(colors, frame.table.data(), sizeof colors);
  for (std::uint32_t y = 0; y < height; ++y) {  // both bottom row first
    const std::uint8_t* in = frame.rows.data() + std::size_t{frame.stride} * y;
    std::uint8_t* row = out.storage.data() + out.stride * y;
    for (std::uint32_t x = 0; x < width; ++x, row += 3) {
      const std::uint8_t* entry = colors + 4 * in[x];  // black beyond the frame's table
      const std::uint8_t blue = entry[0], green = entry[1], red = entry[2];
      row[0] = blue;
      row[1] = green;
      row[2] = red;
    }
  }
  return DecodeStatus::kOk;
}

}  // namespace moyuan::picture::detail
