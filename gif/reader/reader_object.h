// The state of a GifReader: one private copy of the loaded file and the index
// that the single block walk builds over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "moyuan/gif_maker.h"

namespace moyuan::detail {

// Messages of the reader.
inline constexpr const char* kNoSource = "没有指定载入文件路径和图片数据";
inline constexpr const char* kTooShort = "不是有效的GIF图片数据";
inline constexpr const char* kNotGif = "不是GIF图片数据";
inline constexpr const char* kBadVersion = "GIF图片版本号不正确";
inline constexpr const char* kFileDamaged = "GIF图片文件已经损坏";
inline constexpr const char* kNotLoaded = "还未载入GIF动画";
inline constexpr const char* kFrameOutOfRange = "帧序号超出范围";
inline constexpr const char* kFrameDamaged = "当前帧已经损坏";
inline constexpr const char* kNoLocalPalette = "没有局部调色板";
inline constexpr const char* kColorOutOfRange = "调色板序号超出范围";
inline constexpr const char* kNoGlobalPalette = "没有全局调色板";

// The smallest file that LoadGif accepts.
inline constexpr std::size_t kMinGifSize = 34;

class GifReaderObject {
 public:
  // The loaded file, edited in place; `loaded` tells whether it is present.
  // Offsets below are 32-bit, so a file must stay below 4 GiB.
  Bytes GifBytes;
  bool loaded = false;
  // Offset of the 11-byte identifier of the looping extension.
  std::optional<std::uint32_t> LoopPosition;
  // Offset of the first text byte of the animation comment.
  std::optional<std::uint32_t> CommentPosition;
  // One offset per frame: its graphic control extension's 0x21 byte, or its
  // image descriptor's 0x2C byte when it has none.
  std::vector<std::uint32_t> FrameTable;
  std::string LastError;

  std::int32_t FrameCount() const { return static_cast<std::int32_t>(FrameTable.size()); }
  ByteView View() const { return ByteView(GifBytes.data(), GifBytes.size()); }

  void Unload() {
    moyuan::Bytes().swap(GifBytes);
    loaded = false;
    LoopPosition.reset();
    CommentPosition.reset();
    std::vector<std::uint32_t>().swap(FrameTable);
  }
};

}  // namespace moyuan::detail
