// GetGifInfo, GetFrameInfo and GetPalette: fields read straight from the
// loaded bytes at the places the index and the descriptor walk give.
#include <cstring>

#include "gif/format/descriptor_walk.h"
#include "gif/format/color_table.h"
#include "gif/reader/palette_lookup.h"
#include "gif/reader/reader_command.h"
#include "gif/reader/zero_records.h"
#include "moyuan/gif_reader.h"

namespace moyuan {
namespace {

// Reads a little-endian 16-bit field and returns its bits as a signed 16-bit value.
std::int16_t Field16(const std::uint8_t* p) { return static_cast<std::int16_t>(detail::ReadLe16(p)); }

// The entry count of the color table a packed byte describes: 0 when its flag bit 0x80 is clear,
// else what ColorTableEntries derives from the same byte.
std::int16_t TableEntries(std::uint8_t packed) {
  return (packed & 0x80) ? static_cast<std::int16_t>(detail::ColorTableEntries(packed)) : 0;
}

// The text at `offset` up to its first zero byte (or the end of the file).
std::string TextAt(ByteView bytes, std::size_t offset) {
  const std::uint8_t* begin = bytes.data() + offset;
  // The search stops at the end of the file, so a text with no zero byte runs to the last byte,
  // and an offset equal to the size gives an empty string.
  const void* zero = std::memchr(begin, 0, bytes.size() - offset);
  const std::size_t length = zero ? static_cast<const std::uint8_t*>(zero) - begin : bytes.size() - offset;
  return std::string(reinterpret_cast<const char*>(begin), length);
}

}  // namespace

// A reader with no object and one whose object holds no file both count as not loaded.
bool GifReader::IsLoaded() const { return object_ != nullptr && object_->loaded; }

bool GifReader::HasControlExtension(std::int32_t frame_index) const {
  // A frame number outside 1..FrameCount gives false without storing any error.
  if (!IsLoaded() || frame_index < 1 || frame_index > object_->FrameCount()) return false;
  // The index points at a frame's graphic control extension when it has one,
  // else at its image descriptor.
  return object_->GifBytes[object_->FrameTable[static_cast<std::size_t>(frame_index - 1)]] == 0x21;
}

AnimationInfo GifReader::GetGifInfo() {
  // Every early return hands back this zero record.
  AnimationInfo info = detail::ZeroAnimationInfo();
  if (object_ == nullptr || !detail::RequireLoaded(*object_)) return info;
  detail::GifReaderObject& reader = *object_;
  // Cleared only after the checks pass, so a failed check keeps whatever message it left, and a
  // successful query leaves the message empty.
  reader.LastError.clear();
  const ByteView bytes = reader.View();
  // The logical screen descriptor follows the 6-byte signature and version: width at 6, height at
  // 8, packed flags at 10, background index at 11.
  info.Width = Field16(bytes.data() + 6);
  info.Depth = Field16(bytes.data() + 8);
  info.BgColorIndex = bytes[11];
  info.ColorNum = TableEntries(bytes[10]);
  info.FrameCount = reader.FrameCount();
  if (reader.LoopPosition) {
    info.LOOP = true;
    // The count sits after the 11-byte identifier, the sub-block size byte and the sub-block
    // number: position + 11 + 1 + 1 = position + 13.
    info.LoopCount = Field16(bytes.data() + *reader.LoopPosition + 13);
  }
  if (reader.CommentPosition) info.exposition = TextAt(bytes, *reader.CommentPosition);
  return info;
}

FrameInfo GifReader::GetFrameInfo(std::int32_t frame_index) {
  FrameInfo info = detail::ZeroFrameInfo();
  if (object_ == nullptr || !detail::RequireLoaded(*object_)) return info;
  detail::GifReaderObject& reader = *object_;
  if (!detail::RequireFrame(reader, frame_index, 1)) return info;
  reader.LastError.clear();
  const ByteView bytes = reader.View();
  // The walk starts at the frame's table entry and reports where it found the control extension,
  // the image descriptor and any comment on the way.
  const auto walk = detail::WalkToDescriptor(bytes, reader.FrameTable[static_cast<std::size_t>(frame_index - 1)]);
  if (walk.control) {
    const std::uint8_t* control = bytes.data() + *walk.control;
    // Byte 3 of the extension is its packed field: for 0x09, disposal is (0x09 >> 2) & 7 = 2 and
    // the transparency bit is 1; the delay follows at 4 and the transparent index at 6.
    info.DisposalMethod = (control[3] >> 2) & 7;
    info.Transparency = (control[3] & 1) != 0;
    info.DelayTime = Field16(control + 4);
    info.TransparencyIndex = control[6];
  }
  // Control fields read above stay in the returned record even when the descriptor is missing and
  // the frame is reported damaged.
  if (!walk.descriptor) {
    detail::SetError(reader.LastError, detail::kFrameDamaged);
    return info;
  }
  const std::uint8_t* descriptor = bytes.data() + *walk.descriptor;
  // Descriptor offsets count from its 0x2C byte: left at 1, top at 3, width at 5, height at 7,
  // packed flags at 9.
  info.Left = Field16(descriptor + 1);
  info.Top = Field16(descriptor + 3);
  info.Width = Field16(descriptor + 5);
  info.Depth = Field16(descriptor + 7);
  info.ColorNum = TableEntries(descriptor[9]);
  if (walk.comment)
    info.exposition.assign(reinterpret_cast<const char*>(bytes.data() + *walk.comment), walk.commentLength);
  return info;
}

std::int32_t GifReader::GetPalette(std::int32_t frame_index, std::uint8_t color_index) {
  if (object_ == nullptr || !detail::RequireLoaded(*object_)) return -1;
  detail::GifReaderObject& reader = *object_;
  if (!detail::RequireFrame(reader, frame_index, 0)) return -1;
  reader.LastError.clear();
  // The offset of the entry's three bytes, or nothing when the entry can't be found.
  const auto at = detail::FindPaletteEntry(reader, frame_index, color_index);
  if (!at) return -1;
  const std::uint8_t* rgb = reader.GifBytes.data() + *at;
  // Red goes in the low byte, then green, then blue: bytes 0x10, 0x20, 0x30 give 0x302010. A color
  // never exceeds 24 bits, so it can't be mistaken for -1.
  return static_cast<std::int32_t>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
}

}  // namespace moyuan
