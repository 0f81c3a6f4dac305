// Writing the blocks of a GIF89a stream, one small function per block, each
// appending the block's bytes to a byte string being assembled. Every writer
// of the library (the maker's writer, the optimiser) builds its files from
// these; the layouts are those of the GIF89a specification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "moyuan/gif_maker.h"

namespace moyuan::detail {

// Table bits (1 to 8) of a colour table of `entries` colours: the smallest
// power of two that holds them, at least 2 entries.
unsigned TableBits(std::size_t entries);

// "GIF89a" and the logical screen descriptor. `table_bits` 1 to 8 announces
// a global colour table of 2^table_bits entries (with as many bits of colour
// resolution); 0 announces none. Background index and aspect ratio are 0.
void PutHeader(Bytes& out, std::uint16_t width, std::uint16_t height, unsigned table_bits);

// A colour table as GIF keeps it (red, green, blue per entry), copied as is.
void PutColorTable(Bytes& out, ByteView rgb);

// A colour table of 2^bits entries from composed pixel values (red in the
// low byte, see moyuan/gif_composer.h); entries past `colours` are black.
void PutColorTable(Bytes& out, const std::vector<std::uint32_t>& colors, unsigned bits);

// The NETSCAPE2.0 application extension: loop `loop_count` times, 0 forever.
void PutLoopExtension(Bytes& out, std::uint16_t loop_count);

// How a comment's text goes into its extension.
enum class CommentText {
  kFirstSubBlock,  // at most its first 255 bytes, in one sub-block
  kWhole,          // all of it, in sub-blocks of 255 bytes (none when empty)
};
void PutComment(Bytes& out, std::string_view text, CommentText how);

// The graphic control extension: disposal method (0 to 7), delay in
// hundredths of a second, and the transparent index when `transparent`
// (written as given either way).
void PutGraphicControl(Bytes& out, unsigned disposal, std::uint16_t delay, bool transparent,
                       std::uint8_t transparent_index);

struct ImagePlacement {
  std::uint16_t left = 0, top = 0, width = 0, height = 0;
  bool local_table = false;  // a local colour table follows the descriptor
  bool interlace = false;
  unsigned table_bits = 0;   // the packed size field's table bits; 0 leaves it 0
};
void PutImageDescriptor(Bytes& out, const ImagePlacement& image);

void PutTrailer(Bytes& out);

// Data sub-blocks appended to a byte string as their bytes come: each
// sub-block closes at 255 bytes, Finish closes the last one and writes the
// block terminator.
class SubBlockWriter {
 public:
  explicit SubBlockWriter(Bytes& out) : out_(out) {}

  void Byte(std::uint8_t b) {
    block_[held_++] = b;
    if (held_ == 255) Close();
  }
  void Put(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Byte(data[i]);
  }
  void Finish() {
    if (held_ > 0) Close();
    out_.push_back(0x00);
  }

 private:
  void Close() {
    out_.push_back(static_cast<std::uint8_t>(held_));
    out_.insert(out_.end(), block_, block_ + held_);
    held_ = 0;
  }

  Bytes& out_;
  std::uint8_t block_[255] = {};
  std::uint32_t held_ = 0;
};

}  // namespace moyuan::detail
