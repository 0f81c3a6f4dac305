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

#include "gif/format/frame_bitmap.h"
#include "gif/util/error_text.h"
#include "moyuan/gif_maker.h"

namespace moyuan::detail {

// The settings AddFrame keeps for one frame.
struct FrameRecord {
  std::uint16_t delay_time = 0;
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint8_t disposal_method = 0;
  std::int32_t transparency = 0;  // 1 = true, 0 = false
  char comment[256] = {};         // at most 255 bytes, then NUL

  // The comment's bytes up to its NUL.
  std::string_view Comment() const { return std::string_view(comment, ::strnlen(comment, 255)); }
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
  Bytes color_table;     // 2^bits entries of blue, green, red, 0; empty when spooled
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
  std::string last_error;
  std::uint16_t width = 0;  // logical screen; 0 = from the first frame
  std::uint16_t depth = 0;
  bool loop = true;
  std::uint16_t loop_count = 0;  // 0 = forever
  std::string exposition;      // animation comment
  std::vector<FrameRecord> records;  // records[i] belongs to frames[i]
  bool interlace = false;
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
  // MakerOptions::fine_colors: AddFrame reduces every frame as FineColors.
  bool fine_colors = false;
  std::size_t frames_added = 0;               // optimised: frames added (or recovered)
  std::vector<std::uint32_t> global_colors;  // optimised: the global table, opaque pixel values
  std::size_t global_used = 0;                // its entries the header holds (0: none)
  std::size_t global_spooled = 0;             // its entries already in the spool

  std::size_t FrameCount() const { return optimized ? frames_added : records.size(); }

  // Stores `text` as LastError ("未知错误" when empty); see detail::SetError.
  void SetError(std::string_view text) noexcept { detail::SetError(last_error, text); }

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
