// Frames as a viewer shows them: the logical screen after frames 1..N, by
// the rules of GIF89a (frame positions, transparency, disposal methods 0-3,
// local and global colour tables, interlacing), as true-colour pixels.
//
// What a viewer shows where the file leaves it open:
// - The screen starts transparent, and "restore to background" (disposal 2)
//   makes the frame's area transparent again; the background colour index
//   is not painted (what browsers do).
// - "Restore to previous" (disposal 3) puts back what the frame's area held
//   before the frame was drawn (transparent for the first frame). Disposal
//   values 4 to 7 leave the frame in place, like 0 and 1.
// - A frame reaching past the logical screen is cut at its edges; a screen
//   of width or height 0 takes the size of the first frame's extent.
// - Colours come from the frame's local table, else the global one, else
//   the fixed tables that frame extraction uses (black and white, 16
//   colours, grey ramp); an index beyond its table shows opaque black, as
//   in the BMP of the frame (never another entry of the table, whatever
//   the table's size).
// - Image data that ends early draws the pixels it holds; the rest of the
//   frame leaves the screen as it was, and Complete() says so. An LZW code
//   beyond the decoder's table is read by a lenient rule and the frame
//   drawn on; Complete() is false then too, since the pixels from there on
//   are a guess.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <moyuan/export.h>
#include <moyuan/gif_reader.h>
#include <moyuan/gif_types.h>

namespace moyuan {

// A composed pixel: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
// Every pixel is either opaque (alpha 0xFF) or exactly kTransparentPixel.
inline constexpr std::uint32_t kTransparentPixel = 0;
inline constexpr std::uint32_t kOpaque = 0xFF000000u;

namespace detail {
class ComposerState;
}

// Composes the frames of a loaded GifReader one after the other; frame N
// costs only the decoding of frame N. The reader must stay loaded and
// unedited while the composer is used.
class MOYUAN_API GifComposer {
 public:
  explicit GifComposer(const GifReader& reader);
  ~GifComposer();
  GifComposer(const GifComposer&) = delete;
  GifComposer& operator=(const GifComposer&) = delete;

  // Composes the next frame (the first call gives frame 1). False at the
  // end (ErrorCode() kOk) or when the frame cannot be composed (ErrorCode()
  // and GetError() say why; the composer stops there).
  bool Next();

  std::uint32_t Width() const;
  std::uint32_t Height() const;
  std::int32_t FrameCount() const;
  // Number of the frame composed last (0 before the first Next).
  std::int32_t FrameNumber() const;
  // The screen after that frame: Width() x Height() pixels, top row first.
  const std::uint32_t* Pixels() const;
  // The frame's delay from its graphic control extension (0 without one).
  std::uint16_t Delay() const;
  // False when the frame's image data ended before its last pixel or held
  // an invalid LZW code; Damage() says which.
  bool Complete() const;
  // Error::kOk for a complete frame, else kFrameIncomplete (the data ended
  // early) or kFrameBadCode (an invalid code), as GifReader::CheckFrame
  // answers for the frame.
  Error Damage() const;
  // True when no pixel of the screen is transparent.
  bool Opaque() const;
  // Texts of the comment extensions met after the previous frame's image
  // and before this frame's (all sub-blocks joined).
  const std::vector<std::string>& Comments() const;
  // Comments after the last image; known once Next has answered false.
  const std::vector<std::string>& TrailingComments() const;
  const std::string& GetError() const;
  Error ErrorCode() const;

 private:
  std::unique_ptr<detail::ComposerState> state_;
};

// A composed screen as a BMP file: 24 bits per pixel when every pixel is
// opaque, otherwise 32 bits with an alpha channel (BITMAPV4HEADER with
// bit fields; transparent pixels are 0, 0, 0, 0). Rows bottom-up.
MOYUAN_API Bytes ComposedBmp(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);

}  // namespace moyuan
