// A GifMaker's frames kept on disk: the spool file.
//
// Layout (integers little-endian). A header:
//   magic "MYSPOOL\n" (8 bytes), format version u16 (1), header length u16
//   (all of the header, its CRC included), logical width u16 and height u16
//   (0 = from the first frame), LOOP u8, Interlace u8, LoopCount i16,
//   creation time i64 (seconds since 1970), animation comment length u8 and
//   its bytes (at most 255), CRC-32 u32 of every header byte before it.
// Then one entry per frame, appended as the frame is added:
//   tag "MYFR", body length u32, the body, CRC-32 u32 of tag, length and body.
// The body:
//   kind u8 (1), flags u8 (bit 0: local colour table, bit 1: interlaced
//   image data, bit 2: transparent colour index given),
//   DelayTime i16, Left i16, Top i16, DisposalMethod u8, Transparency u8,
//   transparent colour index u8, image width u16, height u16, colour table
//   size u8 (2^(n+1) entries, as in GIF), frame comment length u8 and its
//   bytes, the colour table (red, green, blue), then the image data as GIF
//   stores it (minimum code size, sub-blocks, terminator).
// Every entry carries its own geometry, table size and graphic control
// fields, so frames that cover only part of the screen fit the same file.
// A maker with optimised saving keeps its images instead, in entries of
// kind 2 with this body:
//   kind u8 (2), flags u8 (0), logical width u16 and height u16, frames
//   shown u32 (frames added that the images so far show), global table
//   entries the header holds u16 (0: none; at most one past the entries
//   added so far, for a transparent index), number of global table entries
//   added u16 and their colours (red, green, blue), then the image's blocks
//   as the GIF holds them (comments, graphic control extension, image
//   descriptor, any local table, image data).
// The global table is the entries added by the entries before, in order.
// Frames shown never decrease from one entry to the next; a reader takes an
// entry to show at most kMostFramesPerImage frames more than the entry
// before (see there).
// A spool holds entries of one kind only.
// A reader takes entries in order while each is whole and its CRC holds; a
// file cut short or damaged gives back every complete frame before the
// damage.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gif/maker/maker_object.h"

namespace moyuan::detail {

// The most frames an optimised entry is taken to show beyond those of the
// entry before. A spool cannot prove how many frames its images show: the
// maker writes a still screen out after at most 50 frames (maker_optimize),
// and only frames of no delay on a still screen, which change neither a
// picture nor a delay, go beyond that. A larger claim (a damaged or forged
// count, such as four thousand million frames in six images) is cut to
// this; the images themselves are all kept.
inline constexpr std::size_t kMostFramesPerImage = 64;

// The animation settings a spool begins with.
struct SpoolHeader {
  std::uint16_t width = 0;
  std::uint16_t depth = 0;
  bool loop = true;
  std::uint16_t loop_count = 0;
  bool interlace = false;
  std::int64_t created = 0;  // seconds since 1970
  std::string exposition;    // at most 255 bytes kept
};

// What an optimised image's entry holds besides its blocks.
struct OptimizedEntry {
  std::uint16_t width = 0;  // logical screen
  std::uint16_t height = 0;
  std::size_t shown = 0;
  std::size_t global_used = 0;
  std::span<const std::uint32_t> new_global;  // opaque pixel values
};

// What opening an existing spool found.
struct SpoolScan {
  // Optimised images (entries of kind 2): `frames` then counts the frames
  // they show; the global table and the logical screen they use.
  bool optimized = false;
  std::size_t images = 0;
  std::vector<std::uint32_t> global;
  std::size_t global_used = 0;
  std::uint16_t screen_width = 0;
  std::uint16_t screen_height = 0;
  SpoolHeader header;
  std::size_t frames = 0;     // complete frames
  std::uint64_t good_bytes = 0;  // header and complete entries
  std::uint64_t file_bytes = 0;  // the whole file
  bool damaged = false;       // something after the complete frames (cut short or corrupt)
};

class FrameSpool {
 public:
  ~FrameSpool();  // closes the file; removes it when this spool made it
  FrameSpool(const FrameSpool&) = delete;
  FrameSpool& operator=(const FrameSpool&) = delete;

  // Makes a new spool file at `path` (which must not exist), readable and
  // writable by its owner only, holds an exclusive lock on it for its life
  // and writes the header. Null with `error` set on failure; `exists` is
  // set when that was because `path` exists.
  static std::unique_ptr<FrameSpool> Create(const std::string& path, const SpoolHeader& header,
                                            std::string& error, bool* exists = nullptr);

  // Opens a spool left behind and reads back its complete frames into
  // `records` and `frames` (spooled form); the file is locked while open
  // but neither changed nor removed. Null with `error` set when the file
  // cannot be opened, is no regular file of this user (a link, a FIFO or
  // another user's file: kSpoolNotOwnFile; neither followed nor waited
  // for), is locked by a live recording (`in_use` set) or has no valid
  // header.
  static std::unique_ptr<FrameSpool> Open(const std::string& path, SpoolScan& scan,
                                          std::vector<FrameRecord>& records, std::vector<StoredFrame>& frames,
                                          bool& in_use, std::string& error);

  // Writes one frame as an entry at the end of the file; on success the
  // frame's byte strings are released and its place recorded. On failure
  // the file is cut back to the frames before and `error` says why. A
  // spool opened with Open takes none (kSpoolOpenedToSave).
  bool Append(const FrameRecord& record, StoredFrame& frame, bool interlace, std::string& error);

  // Writes one optimised image (its blocks in `frame.image`) as an entry
  // of kind 2, as Append does.
  bool AppendImage(const OptimizedEntry& entry, StoredFrame& frame, std::string& error);

  // The first `size` bytes of a spooled frame (its RGB colour table, then
  // its image data), into `out`.
  bool Read(const StoredFrame& frame, std::size_t size, moyuan::Bytes& out, std::string& error) const;
  int Fd() const { return fd_; }

  // Waits until what was written is on the disk.
  bool Sync(std::string& error);
  // Removes the file's name now; frames stay readable until the spool is
  // released. False with `error` when the name cannot be removed.
  bool RemoveFile(std::string& error);

  // From now on releasing the spool leaves its file in place.
  void Disown() { owned_ = false; }

  // Opened (Open) to be saved: no entry is ever written to it.
  bool ReadOnly() const { return read_only_; }
  const std::string& Path() const { return path_; }
  bool NameRemoved() const { return removed_; }
  std::uint64_t Size() const { return end_; }

 private:
  FrameSpool() = default;
  // Writes `head` then `payload` and a CRC-32 of both at the end of the
  // file; on failure cuts the file back. The entry's length on success.
  bool WriteEntry(const moyuan::Bytes& head, const moyuan::Bytes& payload, std::string& error);
  // Whether the file's name is still there (else `error`).
  bool StillThere(std::string& error) const;

  int fd_ = -1;
  std::string path_;
  bool owned_ = false;    // made here: removed on release
  bool removed_ = false;  // its name is gone, by RemoveFile
  bool read_only_ = false;  // opened by Open
  std::uint64_t end_ = 0;
};

}  // namespace moyuan::detail
