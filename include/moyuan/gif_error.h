// Error codes, one per kind of failure the library reports, and their texts.
//
// Every handle (GifMaker, GifReader, GifComposer) keeps the reason of its
// last failure twice: ErrorCode() says which kind it was, GetError() gives
// its text. The text is ErrorText(code), except where the failure carries
// details of its own: for Error::kSystem (a file that cannot be opened,
// read or written, memory that ran out) the text is the system's
// description of that failure, as strerror gives it. A command that
// succeeds leaves kOk and an empty text.
//
// The values are fixed: a code keeps its number, and new codes are only
// ever added at the end.
#pragma once

#include <moyuan/export.h>

namespace moyuan {

enum class Error : int {
  kOk = 0,                 // no failure ("")
  kUnknown = 1,            // 未知错误
  kNotCreated = 2,         // 对象还未创建: the handle is empty
  kSystem = 3,             // 系统错误: GetError() holds the system's description

  // Pictures handed to GifMaker (and a GifReader given nothing to load).
  kNoPictureSource = 10,   // 没有指定载入文件路径和图片数据
  kNotPictureData = 11,    // 不是有效的图片数据
  kPictureUnreadable = 12, // 读入图片文件失败
  kNoMemoryForFile = 13,   // 为读取文件分配内存失败
  kNoMemoryForBitmap = 14, // 为位图分配内存失败
  kNoMemoryForFrameRecord = 15,  // 为帧图片信息分配内存时出错
  kPictureTooWide = 16,    // 图片宽度或高度超过65535像素，GIF无法容纳
  kPictureTooLarge = 17,   // 图片尺寸过大

  // Writing a GIF.
  kNoFramesYet = 20,       // 还没有加入任何图片
  kNoMemoryForEncoder = 21,  // 为压缩图像数据分配内存失败
  kZeroScreen = 22,        // 逻辑屏幕的宽度或高度为0
  kNotBegun = 23,          // 还未开始写入
  kOptimizeAfterFrames = 24,  // 已经加入了图片，不能再改为优化文件大小
  kOptimizedClosed = 25,   // 优化后的动画不能再加入图片

  // The recording spool.
  kNotASpool = 30,         // 不是有效的录制缓存文件
  kSpoolInUse = 31,        // 录制缓存文件正在被另一个程序使用
  kSpoolRemoved = 32,      // 录制缓存文件已被删除
  kSpoolAfterFrames = 33,  // 已经加入了图片，不能再改存到缓存文件
  kSpoolNotOwnFile = 34,   // 录制缓存文件不是当前用户自己的普通文件: a link, a FIFO, a
                           // device, a folder or another user's file
  kSpoolOpenedToSave = 35,  // 为恢复而打开的录制缓存文件只能保存，不能再加入图片

  // Reading a GIF.
  kTooShort = 40,          // 不是有效的GIF图片数据
  kNotGif = 41,            // 不是GIF图片数据
  kBadVersion = 42,        // GIF图片版本号不正确
  kFileDamaged = 43,       // GIF图片文件已经损坏
  kNotLoaded = 44,         // 还未载入GIF动画
  kFrameOutOfRange = 45,   // 帧序号超出范围
  kFrameDamaged = 46,      // 当前帧已经损坏
  kNoLocalPalette = 47,    // 没有局部调色板
  kColorOutOfRange = 48,   // 调色板序号超出范围
  kNoGlobalPalette = 49,   // 没有全局调色板
  kFrameIncomplete = 50,   // 帧的图像数据不完整: it ends before the frame's last pixel
  kFrameBadCode = 51,      // 帧的图像数据含有无效的LZW编码: the pixels from there on are a guess

  // Rebuilding a loaded file (EditGif, ResizeGif).
  kBadSetting = 60,        // 设置超出范围: a speed, size or other setting outside what it takes
  kNothingKept = 61,       // 没有保留任何帧: the edit leaves out every frame
};

// The text of `code` (UTF-8; "" for kOk, "未知错误" for a value that is no
// code). Never null; the text lives as long as the program.
MOYUAN_API const char* ErrorText(Error code) noexcept;

// "对象还未创建": what GetError answers on an empty handle.
inline constexpr const char* kNotCreated = "对象还未创建";

}  // namespace moyuan
