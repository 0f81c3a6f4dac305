// One local table made the global one after the images are written.
//
// The optimiser hands out global entries first come, first served, while it
// writes, so after the colours change once (a cleared screen, a new
// palette) every later image may carry the same local table (it reuses the
// last local table when the image's colours fit it). Once every image is
// written, the local table the most bytes are spent on becomes the global
// table when that saves bytes:
//   1. Note each image's blocks (at least up to the end of its local table),
//      in file order;
//   2. Decide with the global table the header would hold;
//   3. write the header with GlobalColors() and each image with PutHead
//      followed by its bytes from the offset PutHead returns.
// Images carrying the chosen table drop theirs; images drawn with the old
// global table get it as a local table, byte for byte. No index changes,
// so every frame shows the same pixels and nothing is compressed again.
// Not done when an image restores to the background (some decoders take
// the background colour from the global table) or an image is not as the
// optimiser writes them. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "gif/format/byte_output.h"
#include "moyuan/gif_types.h"

namespace moyuan::detail {

class TableSharing {
 public:
  // Notes the next image; `head` holds its blocks from its first byte at
  // least to the end of its local table. False when `head` is too short
  // for that (the caller then notes the whole image).
  bool Note(ByteView head);
  // Chooses, given the bytes of the global table the header would hold
  // (empty: none).
  void Decide(ByteView old_global);

  bool Active() const { return active_; }
  // The new global table as opaque pixel values (all its entries).
  std::vector<std::uint32_t> GlobalColors() const;
  // How many of image i's first bytes PutHead reads.
  std::size_t HeadSize(std::size_t i) const { return images_[i].descriptor + 10 + images_[i].table; }
  // Appends image i's blocks up to its image data, rewritten for the new
  // global table, to `out`; returns where in the image its remaining bytes
  // (image data) start.
  std::size_t PutHead(std::size_t i, ByteView head, Bytes& out) const;

 private:
  struct ImageTable {
    std::size_t descriptor = 0;  // offset of its 0x2C byte in its blocks
    std::size_t table = 0;       // bytes of its local table; 0: drawn with the global one
    std::size_t key = 0;         // which distinct local table (index into tables_)
  };

  bool active_ = false;
  bool refused_ = false;  // an image rules sharing out
  std::vector<ImageTable> images_;
  std::map<Bytes, std::size_t> keys_;
  std::vector<const Bytes*> tables_;  // each distinct local table, as stored
  std::vector<std::size_t> spent_;    // bytes spent on each
  std::size_t onGlobal_ = 0;          // images drawn with the old global table
  std::size_t chosen_ = 0;
  Bytes oldGlobal_;
};

// A whole optimised file from its parts, as OptimizedHeader takes them,
// the blocks of every image in order and the blocks after them (comments,
// trailer), with a table shared when that saves bytes. False when `out`
// refuses bytes.
bool WriteSharedFile(ByteOutput& out, std::uint16_t width, std::uint16_t height, bool loop, std::uint16_t loop_count,
                     const std::vector<std::uint32_t>& global, std::size_t global_used,
                     const std::vector<ByteView>& images, ByteView tail);

}  // namespace moyuan::detail
