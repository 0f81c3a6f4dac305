// Moyuan GIF library: the byte types, the DisposalMethod constants and the
// two records that describe an animation and its frames, shared by GifMaker
// and GifReader.
//
// Texts are byte strings (UTF-8 on Linux) and pass through unchanged.
//
// Field names. The fields of AnimationInfo and FrameInfo keep the names
// the library has always had, which callers rely on: capitalised words
// (Width, DelayTime, BgColorIndex, ...), Depth for a height, LOOP for
// whether the animation loops, exposition for a comment. Every other public
// field, in these headers and any added later, is snake_case (file_bytes,
// in_use, spool_path).
//
// Numbers that a GIF stores in 16 bits (sizes, offsets, delays, the loop
// count) are std::uint16_t: the full range 0-65535, nothing negative.
//
// Layout. The records are passed by value, so their layout is part of the
// library's binary interface (the SONAME of libmoyuan-gif): within one
// SONAME no field is added, removed, reordered or retyped. A new setting
// goes into a new record or an options struct (GifMaker::Create takes
// MakerOptions), never at the end of a record passed by value; changing a
// record's layout means a new SONAME.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <moyuan/export.h>
#include <moyuan/gif_error.h>

namespace moyuan {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Disposal method of the GIF89a graphic control extension.
namespace DisposalMethod {
inline constexpr std::uint8_t NotDefined = 0;         // 没有定义
inline constexpr std::uint8_t Leave = 1;              // 离开
inline constexpr std::uint8_t RestoreBackground = 2;  // 恢复背景
inline constexpr std::uint8_t RestoreForeground = 3;  // 恢复前景
}  // namespace DisposalMethod

// 动画信息: overall settings of an animation.
struct AnimationInfo {
  std::uint16_t Width = 0;        // 图像宽度; 0 = width of the first frame
  std::uint16_t Depth = 0;        // 图像高度; 0 = height of the first frame
  bool LOOP = true;               // 允许循环
  std::uint16_t LoopCount = 0;    // 循环次数; 0 = forever
  std::uint8_t BgColorIndex = 0;  // 背景色索引 (read only when reading)
  std::string exposition;         // 动画注释
  std::int32_t FrameCount = 0;    // 帧总数 (reading only)
  std::uint16_t ColorNum = 0;     // 调色板颜色数 (reading only)
  bool Interlace = false;         // Interlace交错方式
};

// 帧信息: settings of one frame.
struct FrameInfo {
  std::uint16_t DelayTime = 60;        // 延迟时间, hundredths of a second
  std::uint16_t Left = 0;              // 横向偏移
  std::uint16_t Top = 0;               // 纵向偏移
  std::uint8_t DisposalMethod = 0;     // 重画方式
  bool Transparency = false;           // 是否透明 (transparent index is 0)
  std::uint8_t TransparencyIndex = 0;  // 透明色索引 (reading only)
  std::uint16_t Width = 0;             // 图像宽度 (reading only)
  std::uint16_t Depth = 0;             // 图像高度 (reading only)
  std::string exposition;              // 帧注释
  std::uint16_t ColorNum = 0;          // 调色板颜色数 (reading only)
  bool Dither = false;                 // 抖动算法: cube + ordered dither
  // 精细色彩: overrides Dither. At most 256 distinct colours are kept
  // exactly; more get a palette at full 8-bit precision with ordered
  // dithering, and consecutive fine frames keep one palette while it serves
  // (gif/fine_colors.h). Never read back from a file.
  bool FineColors = false;
};

}  // namespace moyuan
