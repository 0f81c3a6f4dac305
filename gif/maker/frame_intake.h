// AddFrame: decode a picture, reduce it to 256 colours and keep it as the
// next frame of the animation.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gif/maker/maker_object.h"
#include "gif/optimize/true_colors.h"
#include "gif/util/error_text.h"
#include "moyuan/gif_maker.h"

namespace moyuan::detail {

// Smallest picture data accepted from memory (a BMP file and info header).
inline constexpr std::size_t kMinPictureData = 54;
// Largest picture file read: well above any picture of the largest size
// accepted (2^27 pixels at 4 bytes each), so reading never takes memory
// without bound.
inline constexpr std::uint64_t kMaxPictureFile = std::uint64_t{1} << 30;

struct FineAnalysis;
struct FinePalette;

// A picture decoded and reduced, ready to be appended; `encoded` is filled
// only by EncodeAhead. A FineColors frame whose palette is still to be
// chosen holds its analysis in `fine`, and its bitmap is not yet filled;
// `fine_palette` is the palette of a fine frame once chosen.
struct PreparedFrameData {
  PreparedFrameData();
  ~PreparedFrameData();
  FrameRecord record;
  FrameBitmap bitmap;
  EncodedImage encoded;
  // The bitmap's pixels in true colour, made ahead by ComposeAhead for a
  // maker with optimised saving; empty otherwise.
  TrueColorScreen true_colors;
  std::unique_ptr<FineAnalysis> fine;
  std::shared_ptr<const FinePalette> fine_palette;
};

// Chooses the palette of a fine frame whose palette is still to be chosen,
// after the fine palette `previous` (null: none), and fills its bitmap.
// Throws std::bad_alloc; the frame is then as before.
void FinishFineFrame(PreparedFrameData& frame, const std::shared_ptr<const FinePalette>& previous);

// Every step of AddFrame that does not touch the object: reads and decodes
// the picture, reduces it and makes the frame's record. True with `out`
// filled and `error` empty; false with `error` set to the message AddFrame
// would leave in LastError. Touches no shared state, so any number of
// threads may prepare frames at once. Never throws.
bool PrepareFrame(const FrameInfo& frame, const std::optional<std::string>& path, std::optional<ByteView> data,
                  PreparedFrameData& out, std::string& error) noexcept;

// Compresses the prepared frame's image data as SaveGif would with
// `interlace`. Keeps nothing when that fails; SaveGif then compresses the
// frame itself.
void EncodeAhead(PreparedFrameData& frame, bool interlace) noexcept;

// Fills the prepared frame's true_colors; keeps nothing when memory runs
// short.
void ComposeAhead(PreparedFrameData& frame) noexcept;

// The last steps of AddFrame: appends the prepared (non-empty) frame, clears
// LastError and lets the first frame fix the logical screen. On failure the
// object is as before, `frame` keeps its contents and LastError says why.
bool AppendPreparedFrame(GifMakerObject& object, PreparedFrameData& frame) noexcept;

// The AddFrame command on a created object. Never throws; on failure the
// object keeps its frames and settings and LastError says why.
bool AddFrame(GifMakerObject& object, const FrameInfo& frame, const std::optional<std::string>& path,
              std::optional<ByteView> data) noexcept;

}  // namespace moyuan::detail
