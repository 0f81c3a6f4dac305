// 解析动画: loads a GIF87a/GIF89a file, reports and edits its settings and
// palettes in place, extracts frames as BMP files and saves the edited bytes.
//
// Every command reports failure in its result and keeps the reason:
// ErrorCode() says which kind (moyuan/gif_error.h), GetError() gives its
// text. A command that succeeds leaves both empty (Error::kOk, "").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <moyuan/export.h>
#include <moyuan/gif_types.h>

namespace moyuan {

namespace detail {
class GifReaderObject;
struct ObjectAccess;
}

class MOYUAN_API GifReader {
 public:
  GifReader();
  ~GifReader();
  GifReader(GifReader&&) noexcept;
  GifReader& operator=(GifReader&&) noexcept;
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  bool Create();
  void Clear();
  // path given (even empty) wins over data.
  bool LoadGif(const std::optional<std::string>& path = std::nullopt,
               std::optional<ByteView> data = std::nullopt);
  std::string GetError() const;
  Error ErrorCode() const;

  // Every field zero, false or empty when nothing is loaded.
  AnimationInfo GetGifInfo();
  bool SetGifInfo(const AnimationInfo& info);
  // Frame frame_index, 1..FrameCount; nothing (and kFrameOutOfRange or
  // kNotLoaded) for a frame that does not exist. A damaged frame answers
  // what could be read of it (its graphic control extension) with
  // kFrameDamaged.
  std::optional<FrameInfo> GetFrameInfo(std::int32_t frame_index);
  bool SetFrameInfo(const FrameInfo& frame, std::int32_t frame_index);
  // Colour value: red in bits 0-7, green 8-15, blue 16-23; -1 on failure.
  std::int32_t GetPalette(std::int32_t frame_index, std::uint8_t color_index);
  bool SetPalette(std::int32_t frame_index, std::uint8_t color_index, std::int32_t color);
  // 0: the whole (edited) GIF; 1..FrameCount: that frame as a BMP file
  // (1, 4 or 8 bits per pixel, the frame's colour table padded with black,
  // which an index beyond the table shows; at 8 bits when the frame uses
  // such an index that fewer bits cannot hold). A frame whose image data is
  // damaged gives what decodes, rows it does not finish in colour 0;
  // CheckFrame says whether it is whole.
  Bytes GetGifData(std::int32_t frame_index);
  // Whether frame frame_index (1..FrameCount) decodes whole. True when its
  // image data gives every pixel of the frame. False otherwise, and
  // ErrorCode() says why: kFrameIncomplete when the data ends before the
  // last pixel (a cut-off file), kFrameBadCode when it holds an LZW code
  // beyond the decoder's table (the pixels from there on are a guess),
  // kFrameDamaged when its image descriptor is missing, kFrameOutOfRange or
  // kNotLoaded as elsewhere. A damaged frame still shows what decodes
  // (GetGifData, GifComposer). The first check of a frame decodes its data
  // without keeping pixels; the answer is kept (GetGifData of the frame
  // keeps it too).
  bool CheckFrame(std::int32_t frame_index);
  bool SaveGif(const std::string& path);

  bool IsCreated() const { return object_ != nullptr; }
  // Whether the reader holds a file: one that loaded, or a damaged one whose
  // bytes were kept. Touches no error.
  bool IsLoaded() const;
  // Whether frame frame_index (1..FrameCount) has a graphic control
  // extension, which its delay, disposal and transparency live in. False
  // for a frame that does not exist. Touches no error.
  bool HasControlExtension(std::int32_t frame_index) const;
 private:
  friend struct detail::ObjectAccess;  // the library's own parts and its tests

  std::unique_ptr<detail::GifReaderObject> object_;
};

}  // namespace moyuan
