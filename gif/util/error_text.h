// Every message the library gives when something fails, each defined once,
// and the one way the library stores a message. A failure that comes without
// a description reads "未知错误". Each message is the text of one public
// error code (moyuan/gif_error.h); ErrorText and CodeOf pair them.
//
// Inside the library a failure travels as its text (a fixed message below
// or the system's description of an errno); a handle tells its code from
// the text it keeps (CodeOf), so a message needs no second path beside it.
#pragma once

#include <string>
#include <string_view>

#include "moyuan/gif_error.h"

namespace moyuan::detail {

inline constexpr const char* kUnknownError = "未知错误";
inline constexpr const char* kSystemError = "系统错误";

// Pictures handed to GifMaker (and a GifReader given nothing to load).
inline constexpr const char* kNoPictureSource = "没有指定载入文件路径和图片数据";
inline constexpr const char* kNotPictureData = "不是有效的图片数据";
inline constexpr const char* kPictureUnreadable = "读入图片文件失败";
inline constexpr const char* kNoMemoryForFile = "为读取文件分配内存失败";
inline constexpr const char* kNoMemoryForBitmap = "为位图分配内存失败";
inline constexpr const char* kNoMemoryForFrameRecord = "为帧图片信息分配内存时出错";
inline constexpr const char* kPictureTooWide = "图片宽度或高度超过65535像素，GIF无法容纳";
inline constexpr const char* kPictureTooLarge = "图片尺寸过大";

// Writing a GIF.
inline constexpr const char* kNoFramesYet = "还没有加入任何图片";
inline constexpr const char* kNoMemoryForEncoder = "为压缩图像数据分配内存失败";
inline constexpr const char* kZeroScreen = "逻辑屏幕的宽度或高度为0";
inline constexpr const char* kNotBegun = "还未开始写入";
inline constexpr const char* kOptimizeAfterFrames = "已经加入了图片，不能再改为优化文件大小";
inline constexpr const char* kOptimizedClosed = "优化后的动画不能再加入图片";

// The recording spool.
inline constexpr const char* kNotASpool = "不是有效的录制缓存文件";
inline constexpr const char* kSpoolInUse = "录制缓存文件正在被另一个程序使用";
inline constexpr const char* kSpoolRemoved = "录制缓存文件已被删除";
inline constexpr const char* kSpoolAfterFrames = "已经加入了图片，不能再改存到缓存文件";
inline constexpr const char* kSpoolNotOwnFile = "录制缓存文件不是当前用户自己的普通文件";
inline constexpr const char* kSpoolOpenedToSave = "为恢复而打开的录制缓存文件只能保存，不能再加入图片";

// Reading a GIF.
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
inline constexpr const char* kFrameIncomplete = "帧的图像数据不完整";
inline constexpr const char* kFrameBadCode = "帧的图像数据含有无效的LZW编码";

// Rebuilding a loaded file.
inline constexpr const char* kBadSetting = "设置超出范围";
inline constexpr const char* kNothingKept = "没有保留任何帧";

// The code of a message the library keeps: kOk for none, the code whose
// text it is, and kSystem for any other text (the system's description of
// a failure, see fileio::DescribeError).
Error CodeOf(std::string_view text) noexcept;

// Stores `text` as `error`, or "未知错误" when `text` is empty; empties
// `error` in the unlikely case that even this needs memory that is not there.
// `text` may be a view of `error` itself.
void SetError(std::string& error, std::string_view text) noexcept;

// The English text of `code` ("" for kOk, "unknown error" for a value that
// is no code), for programs that speak English: the library's own texts
// (ErrorText, GetError) stay Chinese.
const char* EnglishErrorText(Error code) noexcept;

// A text the library gave, in English: the English text of its code (also
// after a place, "frame 2: ..."); a text of another's (kSystem: the
// system's description) as it is; "unknown error" when it is empty.
std::string InEnglish(std::string_view text);

// `text`, or "未知错误" when it is empty.
std::string OrUnknown(std::string_view text);

}  // namespace moyuan::detail
