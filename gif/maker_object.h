// State of one GifMaker object: its settings, the frames added so far
// (their image data compressed, in memory or in a spool file) and the
// settings kept for every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gif/gif.h"

namespace moyuan::detail {

// Little-endian field access for the bitmap header.
inline void PutLE16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void PutLE32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline std::uint16_t GetLE16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t GetLE32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}

// Bytes in one stored row of `width` pixels at `bits` per pixel (multiple of 4).
constexpr std::size_t RowStride(std::uint32_t width, std::uint32_t bits) {
  return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// The settings AddFrame keeps for one frame.
struct FrameRecord {
  std::int16_t DelayTime = 0;
  std::int16_t Left = 0;
  std::int16_t Top = 0;
  std::uint8_t DisposalMethod = 0;
  std::int32_t Transparency = 0;  // 1 = true, 0 = false
  char comment[256] = {};         // at most 255 bytes, then NUL

  // The comment's bytes up to its NUL.
  std::string_view Comment() const { return std::string_view(comment, ::strnlen(comment, 255)); }
};

// One reduced frame as a packed device-independent bitmap, little-endian:
// a 40-byte information header, a colour table of 256 entries (blue, green,
// red, 0), then the pixel rows, one index byte per pixel, bottom row first,
// every row padded with zeros to a multiple of 4 bytes.
class FrameBitmap {
 public:
  static constexpr std::size_t kHeaderSize = 40;
  static constexpr std::size_t kColorTableSize = 256 * 4;

  FrameBitmap() = default;

  // A bitmap of width x height at 8 bits per pixel with its header written;
  // colour table and rows are left for the caller to fill (including the
  // row padding). Throws std::bad_alloc.
  static FrameBitmap Make8Bit(std::uint32_t width, std::uint32_t height) {
    const std::size_t stride = RowStride(width, 8);
    FrameBitmap bitmap;
    bitmap.size_ = kHeaderSize + kColorTableSize + stride * height;
    bitmap.data_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[bitmap.size_]);
    std::uint8_t* h = bitmap.data_.get();
    std::memset(h, 0, kHeaderSize);
    PutLE32(h + 0, kHeaderSize);
    PutLE32(h + 4, width);
    PutLE32(h + 8, height);  // positive: bottom-up rows
    PutLE16(h + 12, 1);      // planes
    PutLE16(h + 14, 8);      // bits per pixel
    PutLE32(h + 16, 0);      // no compression
    PutLE32(h + 20, static_cast<std::uint32_t>(stride * height));  // image size
    // resolutions, colours used (0 = 256) and important colours stay 0
    return bitmap;
  }

  bool Empty() const { return data_ == nullptr; }
  std::uint32_t Width() const { return GetLE32(data_.get() + 4); }
  std::uint32_t Height() const { return GetLE32(data_.get() + 8); }
  std::uint32_t BitsPerPixel() const { return GetLE16(data_.get() + 14); }
  std::size_t Stride() const { return RowStride(Width(), BitsPerPixel()); }

  // 256 entries of blue, green, red, 0.
  std::uint8_t* ColorTable() { return data_.get() + kHeaderSize; }
  const std::uint8_t* ColorTable() const { return data_.get() + kHeaderSize; }
  // Rows, bottom row first.
  std::uint8_t* Rows() { return data_.get() + kHeaderSize + kColorTableSize; }
  const std::uint8_t* Rows() const { return data_.get() + kHeaderSize + kColorTableSize; }

  const std::uint8_t* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

// A frame's image data compressed ahead of SaveGif: the LZW minimum code
// size byte, the data sub-blocks and the block terminator, exactly as the
// writer produces them for `interlace`. Empty when nothing was compressed.
struct EncodedImage {
  Bytes bytes;
  bool interlace = false;
};

struct FinePalette;
// The pixels of one frame as they wait for SaveGif: the bitmap's size and
// colour table, and its image data compressed for the animation's Interlace
// (the 8-bit rows themselves are not kept). In memory both byte strings are
// filled; a spooled frame keeps them in the spool file and only their place
// here.
struct StoredFrame {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bits = 8;  // the colour table has 2^bits entries
  Bytes colour_table;     // 2^bits entries of blue, green, red, 0; empty when spooled
  Bytes image;            // minimum code size, sub-blocks, terminator; empty when spooled
  std::uint64_t spool_offset = 0;  // spooled: where the RGB table and image data lie
  std::uint32_t spool_size = 0;    // spooled: their length together
};

// What the writer needs of one frame: its size, its colour table as GIF
// stores it (red, green, blue) and its compressed image data, in memory or
// (image_fd not -1) left in the spool file.
struct FrameView {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bits = 8;
  ByteView rgb_table;
  ByteView image;
  int image_fd = -1;
  std::uint64_t image_offset = 0;
  std::size_t image_size = 0;
};

class FrameSpool;
class MakerOptimizer;

// The object behind a created GifMaker handle.
class GifMakerObject {
 public:
  // The palette of the last frame when it was reduced with FineColors; the
  // next fine frame starts from it.
  std::shared_ptr<const FinePalette> fine_palette;
  GifMakerObject();
  ~GifMakerObject();
  GifMakerObject(const GifMakerObject&) = delete;
  GifMakerObject& operator=(const GifMakerObject&) = delete;

  std::vector<StoredFrame> frames;  // one per added frame, in order
  std::string LastError;
  std::uint16_t Width = 0;  // logical screen; 0 = from the first frame
  std::uint16_t Depth = 0;
  bool LOOP = true;
  std::int16_t LoopCount = 0;  // 0 = forever
  std::string exposition;      // animation comment
  std::vector<FrameRecord> records;  // records[i] belongs to frames[i]
  bool Interlace = false;
  // Where frames wait when they are kept on disk; null when in memory.
  std::unique_ptr<FrameSpool> spool;
  // The last append failed because the spool could not be written.
  bool spool_failed = false;

  // Optimised saving (GifMaker::Optimize): `optimizer` takes the frames,
  // and `frames` hold the images it makes instead, each StoredFrame's image
  // being the image's blocks as the file holds them (comments, graphic
  // control extension, descriptor, any local table, image data; width,
  // height and bits unused) and each record left blank. Also set, without
  // an optimizer, for a spool of optimised images opened for recovery.
  bool optimized = false;
  std::unique_ptr<MakerOptimizer> optimizer;
  std::size_t frames_added = 0;               // optimised: frames added (or recovered)
  std::vector<std::uint32_t> global_colours;  // optimised: the global table, opaque pixel values
  std::size_t global_used = 0;                // its entries the header holds (0: none)
  std::size_t global_spooled = 0;             // its entries already in the spool

  std::size_t FrameCount() const { return optimized ? frames_added : records.size(); }

  // Stores `text` as LastError; empties it in the unlikely case that even
  // this needs memory that is not there.
  void SetError(std::string_view text) noexcept {
    try {
      LastError.assign(text);
    } catch (...) {
      LastError.clear();
    }
  }

  // Drops every frame (and any spool) and returns to the default settings;
  // the record block keeps its capacity. Interlace and LastError stay.
  void Reset() noexcept;

  // Appends one frame: into the spool when there is one (its bytes then
  // leave memory), else as it is. False when memory runs out or the spool
  // cannot be written (`error` then says why); the object is then as it was
  // before the call and `frame` keeps its bytes.
  bool AppendFrame(const FrameRecord& record, StoredFrame& frame, std::string& error) noexcept;

  // Appends one optimised image (`blocks`), which shows the first `shown`
  // frames added and may use global table entries up to `global_used` of
  // `global` (the object's table with entries added at its end): into the
  // spool when there is one, else into memory. False (`error` set when the
  // spool failed) with the object as before.
  bool AppendImage(ByteView blocks, std::size_t shown, const std::vector<std::uint32_t>& global,
                   std::size_t global_used, std::string& error) noexcept;

  // Frame i as the writer needs it; `scratch` holds whatever had to be read
  // or converted and must outlive the use of `view`. A spooled frame's image
  // data is read too when `whole`, else left in the file. False with
  // `error` set when a spooled frame cannot be read back.
  bool LoadFrame(std::size_t i, Bytes& scratch, FrameView& view, std::string& error, bool whole = true) const;
};

}  // namespace moyuan::detail
