// The GifReader handle: every command of it. Loading checks the header and
// walks the blocks (load_gif.cpp, block_walk.cpp); the queries and edits
// read and overwrite single fields of the loaded bytes at the places the
// index and the descriptor walk give; frames come out as BMPs through
// frame_extract.cpp.
//
// No edit changes a length byte or the file's length, so the index built
// at load time stays valid. SaveGif writes the bytes with every edit beside
// the target and renames them over it only once complete, so a save that
// fails midway leaves an existing file untouched.
#include "moyuan/gif_reader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "gif/format/color_table.h"
#include "gif/format/descriptor_walk.h"
#include "gif/reader/block_walk.h"
#include "gif/reader/frame_extract.h"
#include "gif/reader/palette_lookup.h"
#include "gif/reader/reader_object.h"
#include "gif/util/file_io.h"

namespace moyuan {
namespace {

using detail::GifReaderObject;

// Nothing loaded: "还未载入GIF动画".
bool RequireLoaded(GifReaderObject& reader) {
  if (reader.loaded) return true;
  detail::SetError(reader.last_error, detail::kNotLoaded);
  return false;
}

// Frame numbers from `lowest` to the frame count: "帧序号超出范围" otherwise.
bool RequireFrame(GifReaderObject& reader, std::int32_t frame_index, std::int32_t lowest) {
  if (frame_index >= lowest && frame_index <= reader.FrameCount()) return true;
  detail::SetError(reader.last_error, detail::kFrameOutOfRange);
  return false;
}

std::uint16_t TableEntries(std::uint8_t packed) {
  return (packed & 0x80) ? static_cast<std::uint16_t>(detail::ColorTableEntries(packed)) : 0;
}

// The text at `offset` up to its first zero byte (or the end of the file).
std::string TextAt(ByteView bytes, std::size_t offset) {
  const std::uint8_t* begin = bytes.data() + offset;
  const void* zero = std::memchr(begin, 0, bytes.size() - offset);
  const std::size_t length = zero ? static_cast<const std::uint8_t*>(zero) - begin : bytes.size() - offset;
  return std::string(reinterpret_cast<const char*>(begin), length);
}

// Keeps what was found of frame `frame_index`'s image data for CheckFrame;
// kUnknown (nothing found) is not kept, nor anything without memory for it.
void KeepCheck(GifReaderObject& reader, std::int32_t frame_index, Error verdict) {
  if (verdict == Error::kUnknown) return;
  try {
    if (reader.frame_checks.size() != reader.frame_table.size())
      reader.frame_checks.resize(reader.frame_table.size(), Error::kUnknown);
    reader.frame_checks[static_cast<std::size_t>(frame_index - 1)] = verdict;
  } catch (const std::bad_alloc&) {
    // Checked again when asked.
  }
}

}  // namespace

GifReader::GifReader() = default;
GifReader::~GifReader() = default;
GifReader::GifReader(GifReader&&) noexcept = default;
GifReader& GifReader::operator=(GifReader&&) noexcept = default;

bool GifReader::Create() {
  object_.reset();
  object_.reset(new (std::nothrow) GifReaderObject());
  return object_ != nullptr;
}

void GifReader::Clear() { object_.reset(); }

std::string GifReader::GetError() const {
  if (object_ == nullptr) return kNotCreated;
  return object_->last_error;
}

Error GifReader::ErrorCode() const {
  if (object_ == nullptr) return Error::kNotCreated;
  return detail::CodeOf(object_->last_error);
}

bool GifReader::LoadGif(const std::optional<std::string>& path, std::optional<ByteView> data) {
  if (object_ == nullptr) return false;
  GifReaderObject& reader = *object_;
  try {
    if (path.has_value()) return detail::LoadGifFile(reader, *path);
    if (data.has_value()) return detail::LoadGifData(reader, *data);
    detail::SetError(reader.last_error, detail::kNoPictureSource);
    return false;
  } catch (const std::bad_alloc&) {
    // The copy of `data` could not be made; the earlier file stays.
    detail::SetError(reader.last_error, fileio::DescribeError(ENOMEM));
    return false;
  }
}

bool GifReader::IsLoaded() const { return object_ != nullptr && object_->loaded; }

bool GifReader::HasControlExtension(std::int32_t frame_index) const {
  if (!IsLoaded() || frame_index < 1 || frame_index > object_->FrameCount()) return false;
  // The index points at a frame's graphic control extension when it has one,
  // else at its image descriptor.
  return object_->gif_bytes[object_->frame_table[static_cast<std::size_t>(frame_index - 1)]] == 0x21;
}

AnimationInfo GifReader::GetGifInfo() {
  // A failing query answers every field zero, false or empty (not the
  // record's defaults, which have LOOP true).
  AnimationInfo info;
  info.LOOP = false;
  if (object_ == nullptr || !RequireLoaded(*object_)) return info;
  GifReaderObject& reader = *object_;
  reader.last_error.clear();
  const ByteView bytes = reader.View();
  info.Width = detail::ReadLe16(bytes.data() + 6);
  info.Depth = detail::ReadLe16(bytes.data() + 8);
  info.BgColorIndex = bytes[11];
  info.ColorNum = TableEntries(bytes[10]);
  info.FrameCount = reader.FrameCount();
  if (reader.loop_position) {
    info.LOOP = true;
    info.LoopCount = detail::ReadLe16(bytes.data() + *reader.loop_position + 13);
  }
  if (reader.comment_position) info.exposition = TextAt(bytes, *reader.comment_position);
  return info;
}

std::optional<FrameInfo> GifReader::GetFrameInfo(std::int32_t frame_index) {
  if (object_ == nullptr || !RequireLoaded(*object_)) return std::nullopt;
  GifReaderObject& reader = *object_;
  if (!RequireFrame(reader, frame_index, 1)) return std::nullopt;
  reader.last_error.clear();
  FrameInfo info;
  info.DelayTime = 0;  // a frame without a graphic control extension has none
  const ByteView bytes = reader.View();
  const auto walk = detail::WalkToDescriptor(bytes, reader.frame_table[static_cast<std::size_t>(frame_index - 1)]);
  if (walk.control) {
    const std::uint8_t* control = bytes.data() + *walk.control;
    info.DisposalMethod = (control[3] >> 2) & 7;
    info.Transparency = (control[3] & 1) != 0;
    info.DelayTime = detail::ReadLe16(control + 4);
    info.TransparencyIndex = control[6];
  }
  if (!walk.descriptor) {
    detail::SetError(reader.last_error, detail::kFrameDamaged);
    return info;
  }
  const std::uint8_t* descriptor = bytes.data() + *walk.descriptor;
  info.Left = detail::ReadLe16(descriptor + 1);
  info.Top = detail::ReadLe16(descriptor + 3);
  info.Width = detail::ReadLe16(descriptor + 5);
  info.Depth = detail::ReadLe16(descriptor + 7);
  info.ColorNum = TableEntries(descriptor[9]);
  if (walk.comment)
    info.exposition.assign(reinterpret_cast<const char*>(bytes.data() + *walk.comment), walk.comment_length);
  return info;
}

std::int32_t GifReader::GetPalette(std::int32_t frame_index, std::uint8_t color_index) {
  if (object_ == nullptr || !RequireLoaded(*object_)) return -1;
  GifReaderObject& reader = *object_;
  if (!RequireFrame(reader, frame_index, 0)) return -1;
  reader.last_error.clear();
  const auto at = detail::FindPaletteEntry(reader, frame_index, color_index);
  if (!at) return -1;
  const std::uint8_t* rgb = reader.gif_bytes.data() + *at;
  return static_cast<std::int32_t>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
}

bool GifReader::SetGifInfo(const AnimationInfo& info) {
  if (object_ == nullptr || !RequireLoaded(*object_)) return false;
  GifReaderObject& reader = *object_;
  reader.last_error.clear();
  std::uint8_t* bytes = reader.gif_bytes.data();
  detail::WriteLe16(bytes + 6, info.Width);
  detail::WriteLe16(bytes + 8, info.Depth);
  bytes[11] = info.BgColorIndex;
  // LoopPosition is only ever set for a real looping extension (checked by
  // the block walk), so the count lands in its own two bytes. A file
  // without one cannot get one, and LOOP false leaves the count alone.
  if (reader.loop_position && info.LOOP) detail::WriteLe16(bytes + *reader.loop_position + 13, info.LoopCount);
  return true;
}

bool GifReader::SetFrameInfo(const FrameInfo& frame, std::int32_t frame_index) {
  if (object_ == nullptr || !RequireLoaded(*object_)) return false;
  GifReaderObject& reader = *object_;
  if (!RequireFrame(reader, frame_index, 1)) return false;
  reader.last_error.clear();
  std::uint8_t* bytes = reader.gif_bytes.data();
  // Every graphic control extension met on the way gets the delay, the
  // disposal method (bits 4-2) and the transparency flag (bit 0); the
  // reserved bits, the user input flag and the transparent index stay.
  const auto write_control = [&](std::size_t control) {
    std::uint8_t packed = static_cast<std::uint8_t>((bytes[control + 3] & 0xE3) | ((frame.DisposalMethod & 7) << 2));
    packed = static_cast<std::uint8_t>((packed & 0xFE) | (frame.Transparency ? 1 : 0));
    bytes[control + 3] = packed;
    detail::WriteLe16(bytes + control + 4, frame.DelayTime);
  };
  const auto walk =
      detail::WalkToDescriptor(reader.View(), reader.frame_table[static_cast<std::size_t>(frame_index - 1)], write_control);
  if (!walk.descriptor) {
    detail::SetError(reader.last_error, detail::kFrameDamaged);  // control edits already made stay
    return false;
  }
  detail::WriteLe16(bytes + *walk.descriptor + 1, frame.Left);
  detail::WriteLe16(bytes + *walk.descriptor + 3, frame.Top);
  return true;
}

bool GifReader::SetPalette(std::int32_t frame_index, std::uint8_t color_index, std::int32_t color) {
  if (object_ == nullptr || !RequireLoaded(*object_)) return false;
  GifReaderObject& reader = *object_;
  if (!RequireFrame(reader, frame_index, 0)) return false;
  reader.last_error.clear();
  const auto at = detail::FindPaletteEntry(reader, frame_index, color_index);
  if (!at) return false;
  const auto value = static_cast<std::uint32_t>(color);
  std::uint8_t* rgb = reader.gif_bytes.data() + *at;
  rgb[0] = static_cast<std::uint8_t>(value & 0xFF);
  rgb[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  rgb[2] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
  return true;
}

Bytes GifReader::GetGifData(std::int32_t frame_index) {
  if (object_ == nullptr || !RequireLoaded(*object_)) return {};
  GifReaderObject& reader = *object_;
  if (!RequireFrame(reader, frame_index, 0)) return {};
  reader.last_error.clear();
  Bytes result;
  if (frame_index == 0) {
    try {
      result = reader.gif_bytes;
    } catch (const std::bad_alloc&) {
      detail::SetError(reader.last_error, fileio::DescribeError(ENOMEM));
    }
    return result;
  }
  std::string error;
  Error verdict = Error::kUnknown;
  if (!detail::ExtractFrame(reader, frame_index, result, error, &verdict)) {
    detail::SetError(reader.last_error, error);
    return {};
  }
  KeepCheck(reader, frame_index, verdict);
  return result;
}

bool GifReader::CheckFrame(std::int32_t frame_index) {
  if (object_ == nullptr || !RequireLoaded(*object_)) return false;
  GifReaderObject& reader = *object_;
  if (!RequireFrame(reader, frame_index, 1)) return false;
  reader.last_error.clear();
  const auto at = static_cast<std::size_t>(frame_index - 1);
  Error verdict = at < reader.frame_checks.size() ? reader.frame_checks[at] : Error::kUnknown;
  if (verdict == Error::kUnknown) {
    try {
      verdict = detail::CheckFrameData(reader, frame_index);
    } catch (const std::bad_alloc&) {
      detail::SetError(reader.last_error, fileio::DescribeError(ENOMEM));
      return false;
    }
    KeepCheck(reader, frame_index, verdict);
  }
  if (verdict == Error::kOk) return true;
  detail::SetError(reader.last_error, ErrorText(verdict));
  return false;
}

bool GifReader::SaveGif(const std::string& path) {
  if (object_ == nullptr || !RequireLoaded(*object_)) return false;
  GifReaderObject& reader = *object_;
  reader.last_error.clear();
  std::string error;
  if (!fileio::WriteWholeFile(path, reader.View(), error)) {
    detail::SetError(reader.last_error, error);
    return false;
  }
  return true;
}

}  // namespace moyuan
