// One linear pass over the blocks of a loaded file. Image data is stepped
// over by its sub-block lengths, never decoded; the index keeps offsets only.
#include "gif/reader/block_walk.h"

#include <cstring>

#include "gif/format/color_table.h"
#include "gif/format/sub_blocks.h"

namespace moyuan::detail {
namespace {

enum class Step { kContinue, kFinished, kDamaged };

class BlockWalk {
 public:
  explicit BlockWalk(GifReaderObject& reader) : reader_(reader), bytes_(reader.View()), end_(bytes_.size()) {}

  bool Run() {
    std::size_t pos = 13;  // after the header and the logical screen descriptor
    const std::uint8_t packed = bytes_[10];
    if (packed & 0x80) pos += ColorTableBytes(packed);
    while (pos < end_) {
      Step step = Block(pos);
      if (step == Step::kFinished) break;
      if (step == Step::kDamaged) return false;
    }
    return true;
  }

 private:
  // Reads the block that starts at `pos` and moves `pos` past it.
  Step Block(std::size_t& pos) {
    const std::size_t start = pos;
    switch (bytes_[pos]) {
      case 0x00:  // stray zero between blocks
        ++pos;
        return Step::kContinue;
      case 0x3B:  // trailer
        return Step::kFinished;
      case 0x21:
        return Extension(pos);
      case 0x2C:
        return Image(pos, start);
      default:
        return Step::kDamaged;
    }
  }

  Step Extension(std::size_t& pos) {
    const std::size_t start = pos;
    if (pos + 1 >= end_) return Step::kFinished;
    const std::uint8_t label = bytes_[pos + 1];
    pos += 2;
    switch (label) {
      case 0xF9:  // graphic control: each 4-byte sub-block announces a frame
        return SkipSubBlocks(pos, [&](std::size_t, std::uint8_t length, int) {
          if (length == 4) reader_.frame_table.push_back(static_cast<std::uint32_t>(start));
        });
      case 0xFE:
        if (!TakeComment(pos)) return Step::kFinished;
        return SkipSubBlocks(pos, [](std::size_t, std::uint8_t, int) {});
      case 0xFF:
      case 0x01:  // application and plain text: only a looping extension matters
        return SkipSubBlocks(pos, [&](std::size_t at, std::uint8_t length, int index) {
          if (length == 11 && index == 0 && IsLoopingIdentifier(bytes_, at + 1))
            reader_.loop_position = static_cast<std::uint32_t>(at + 1);
        });
      default:
        return Step::kDamaged;
    }
  }

  // A comment of exactly one data sub-block, met while no graphic control
  // extension waits for its image, is the animation comment; a later one
  // replaces it. False when the byte to test lies past the end.
  bool TakeComment(std::size_t pos) {
    if (pos >= end_) return false;
    const std::uint8_t length = bytes_[pos];
    if (length == 0) return true;  // no data sub-block: not a comment text
    const std::size_t after = pos + 1 + length;
    if (after >= end_) return false;
    if (bytes_[after] == 0 && reader_.frame_table.size() == images_)
      reader_.comment_position = static_cast<std::uint32_t>(pos + 1);
    return true;
  }

  Step Image(std::size_t& pos, std::size_t start) {
    if (pos + 9 >= end_) return Step::kDamaged;  // descriptor cut off
    const std::uint8_t packed = bytes_[pos + 9];
    pos += 10;
    if (packed & 0x80) pos += ColorTableBytes(packed);
    if (pos >= end_) return Step::kDamaged;  // nothing after descriptor and table
    if (reader_.frame_table.size() == images_) reader_.frame_table.push_back(static_cast<std::uint32_t>(start));
    ++images_;
    ++pos;  // LZW minimum code size
    return SkipSubBlocks(pos, [](std::size_t, std::uint8_t, int) {});
  }

  // Steps over data sub-blocks up to their terminator (see sub_blocks.h).
  // Reaching the end while skipping finishes the walk successfully.
  template <typename Visit>
  Step SkipSubBlocks(std::size_t& pos, Visit&& visit) {
    return detail::SkipSubBlocks(bytes_, pos, visit) ? Step::kContinue : Step::kFinished;
  }

  GifReaderObject& reader_;
  ByteView bytes_;
  std::size_t end_;
  std::size_t images_ = 0;
};

}  // namespace

bool IsLoopingIdentifier(ByteView bytes, std::size_t offset) {
  if (offset < 3 || offset + 14 >= bytes.size()) return false;
  const std::uint8_t* p = bytes.data() + offset;
  if (p[-3] != 0x21 || p[-2] != 0xFF || p[-1] != 11) return false;
  if (std::memcmp(p, "NETSCAPE2.0", 11) != 0 && std::memcmp(p, "ANIMEXTS1.0", 11) != 0) return false;
  return p[11] == 3 && p[12] == 1;  // sub-block of 3 bytes, id 1, then the count
}

bool RunBlockWalk(GifReaderObject& reader) {
  reader.frame_table.clear();
  reader.frame_checks.clear();
  reader.loop_position.reset();
  reader.comment_position.reset();
  if (BlockWalk(reader).Run()) {
    reader.frame_table.shrink_to_fit();
    return true;
  }
  std::vector<std::uint32_t>().swap(reader.frame_table);
  SetError(reader.last_error, kFileDamaged);
  return false;
}

}  // namespace moyuan::detail
