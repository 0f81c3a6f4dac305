/*
 * Appends the bytes of each GIF89a block to a growing byte string: the header with its screen
 * descriptor, colour tables, the looping extension, comments, graphic control, the image
 * descriptor and the trailer. Callers invoke these in stream order, since each function only
 * appends and keeps no state between calls. Comment text longer than one sub-block goes through
 * SubBlockWriter, which splits it into 255-byte pieces.
 */
#include "gif/format/block_writer.h"

#include <algorithm>

#include "gif/format/le_bytes.h"

namespace moyuan::detail {

unsigned TableBits(std::size_t entries) {
  // Starting at 1 gives at least 2 entries even for 0 or 1 colours; for example, 3 entries give
  // bits 2 and 200 give bits 8.
  unsigned bits = 1;
  while ((std::size_t{1} << bits) < entries) ++bits;
  return bits;
}

void PutHeader(Bytes& out, std::uint16_t width, std::uint16_t height, unsigned table_bits) {
  for (const char c : std::string_view("GIF89a")) out.push_back(static_cast<std::uint8_t>(c));
  AppendLe16(out, width);
  AppendLe16(out, height);
  // Global table flag, colour resolution and table size; nothing sorted.
  const unsigned field = (table_bits - 1) & 0x07;
  // For example, table_bits 8 makes field 7 and the byte 0xF7. Zero would wrap the field to 7, so
  // that case writes 0x00 instead.
  out.push_back(table_bits == 0 ? 0x00 : static_cast<std::uint8_t>(0x80 | (field << 4) | field));
  out.push_back(0);  // background colour index
  out.push_back(0);  // pixel aspect ratio
}

void PutColorTable(Bytes& out, ByteView rgb) { out.insert(out.end(), rgb.begin(), rgb.end()); }

void PutColorTable(Bytes& out, const std::vector<std::uint32_t>& colors, unsigned bits) {
  const std::size_t entries = std::size_t{1} << bits;
  for (std::size_t i = 0; i < entries; ++i) {
    // Colours past the vector's end are written as 0. The low byte goes first, so it is read as
    // red.
    const std::uint32_t c = i < colors.size() ? colors[i] : 0;
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c >> 16));
  }
}

void PutLoopExtension(Bytes& out, std::uint16_t loop_count) {
  // The explicit length of 16 keeps the string's embedded bytes, which end in sub-block size 3 and
  // sub-block id 1, ahead of the loop count.
  for (const char c : std::string_view("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16)) out.push_back(static_cast<std::uint8_t>(c));
  AppendLe16(out, loop_count);
  out.push_back(0x00);
}

void PutComment(Bytes& out, std::string_view text, CommentText how) {
  out.push_back(0x21);
  out.push_back(0xFE);
  if (how == CommentText::kFirstSubBlock) {
    // A sub-block length is one byte, so anything past 255 bytes is dropped.
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    out.push_back(0x00);
    return;
  }
  SubBlockWriter blocks(out);
  blocks.Put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  blocks.Finish();
}

void PutGraphicControl(Bytes& out, unsigned disposal, std::uint16_t delay, bool transparent,
                       std::uint8_t transparent_index) {
  out.push_back(0x21);
  out.push_back(0xF9);
  out.push_back(0x04);
  // Disposal in bits 4-2, transparency in bit 0.
  out.push_back(static_cast<std::uint8_t>(((disposal & 0x07) << 2) | (transparent ? 1 : 0)));
  AppendLe16(out, delay);
  out.push_back(transparent_index);
  out.push_back(0x00);
}

void PutImageDescriptor(Bytes& out, const ImagePlacement& image) {
  out.push_back(0x2C);
  AppendLe16(out, image.left);
  AppendLe16(out, image.top);
  AppendLe16(out, image.width);
  AppendLe16(out, image.height);
  // For example, 4 table bits give size field 3, while 0 leaves the field 0.
  const unsigned size_field = image.table_bits == 0 ? 0 : (image.table_bits - 1) & 0x07;
  out.push_back(static_cast<std::uint8_t>((image.local_table ? 0x80 : 0) | (image.interlace ? 0x40 : 0) | size_field));
}

void PutTrailer(Bytes& out) { out.push_back(0x3B); }

}  // namespace moyuan::detail
