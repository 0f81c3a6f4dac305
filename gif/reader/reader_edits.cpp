// SetGifInfo, SetFrameInfo and SetPalette: single fields of the loaded bytes
// overwritten in place. No edit changes a length byte or the file's length,
// so the index built at load time stays valid.
#include "gif/format/descriptor_walk.h"
#include "gif/format/color_table.h"
#include "gif/reader/palette_lookup.h"
#include "gif/reader/reader_command.h"
#include "moyuan/gif_reader.h"

namespace moyuan {

bool GifReader::SetGifInfo(const AnimationInfo& info) {
  if (object_ == nullptr || !detail::RequireLoaded(*object_)) return false;
  detail::GifReaderObject& reader = *object_;
  reader.LastError.clear();
  std::uint8_t* bytes = reader.GifBytes.data();
  detail::WriteLe16(bytes + 6, static_cast<std::uint16_t>(info.Width));
  detail::WriteLe16(bytes + 8, static_cast<std::uint16_t>(info.Depth));
  bytes[11] = info.BgColorIndex;
  // LoopPosition is only ever set for a real looping extension (checked by
  // the block walk), so the count lands in its own two bytes. A file
  // without one cannot get one, and LOOP false leaves the count alone.
  if (reader.LoopPosition && info.LOOP)
    detail::WriteLe16(bytes + *reader.LoopPosition + 13, static_cast<std::uint16_t>(info.LoopCount));
  return true;
}

bool GifReader::SetFrameInfo(const FrameInfo& frame, std::int32_t frame_index) {
  if (object_ == nullptr || !detail::RequireLoaded(*object_)) return false;
  detail::GifReaderObject& reader = *object_;
  if (!detail::RequireFrame(reader, frame_index, 1)) return false;
  reader.LastError.clear();
  std::uint8_t* bytes = reader.GifBytes.data();
  // Every graphic control extension met on the way gets the delay, the
  // disposal method (bits 4-2) and the transparency flag (bit 0); the
  // reserved bits, the user input flag and the transparent index stay.
  const auto write_control = [&](std::size_t control) {
    std::uint8_t packed = static_cast<std::uint8_t>((bytes[control + 3] & 0xE3) | ((frame.DisposalMethod & 7) << 2));
    packed = static_cast<std::uint8_t>((packed & 0xFE) | (frame.Transparency ? 1 : 0));
    bytes[control + 3] = packed;
    detail::WriteLe16(bytes + control + 4, static_cast<std::uint16_t>(frame.DelayTime));
  };
  const auto walk =
      detail::WalkToDescriptor(reader.View(), reader.FrameTable[static_cast<std::size_t>(frame_index - 1)], write_control);
  if (!walk.descriptor) {
    detail::SetError(reader.LastError, detail::kFrameDamaged);  // control edits already made stay
    return false;
  }
  detail::WriteLe16(bytes + *walk.descriptor + 1, static_cast<std::uint16_t>(frame.Left));
  detail::WriteLe16(bytes + *walk.descriptor + 3, static_cast<std::uint16_t>(frame.Top));
  return true;
}

bool GifReader::SetPalette(std::int32_t frame_index, std::uint8_t color_index, std::int32_t color) {
  if (object_ == nullptr || !detail::RequireLoaded(*object_)) return false;
  detail::GifReaderObject& reader = *object_;
  if (!detail::RequireFrame(reader, frame_index, 0)) return false;
  reader.LastError.clear();
  const auto at = detail::FindPaletteEntry(reader, frame_index, color_index);
  if (!at) return false;
  const auto value = static_cast<std::uint32_t>(color);
  std::uint8_t* rgb = reader.GifBytes.data() + *at;
  rgb[0] = static_cast<std::uint8_t>(value & 0xFF);
  rgb[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  rgb[2] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
  return true;
}

}  // namespace moyuan
