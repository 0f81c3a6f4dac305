// Small GIF files put together block by block. Every method appends and
// returns the builder, so calls chain; a test that needs to name the bytes of
// a field takes Size() before appending the block that holds it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "moyuan/gif_maker.h"

namespace moyuan::testing {

// One LZW code and the width it is written with.
struct Code {
  std::uint32_t value;
  unsigned width;
};

// Image data: minimum code size byte, the codes packed lowest bit first into
// sub-blocks of at most 255 bytes, and the block terminator.
Bytes PackCodes(unsigned min_code_size, const std::vector<Code>& codes);

// Image data for `pixels` from a plain GIF LZW encoder (clear code first,
// end code last). When the table is full it sends a clear code, or, with
// `clearWhenFull` false, goes on with the full table at 12 bits.
Bytes EncodeLzw(const std::vector<std::uint8_t>& pixels, unsigned min_code_size, bool clear_when_full = true);

// Image data of literal codes only: a clear code comes before the table would
// make the code width grow, so every code stays minCodeSize + 1 bits wide.
Bytes EncodeLiterals(const std::vector<std::uint8_t>& pixels, unsigned min_code_size);

// `count` colours, entry i = (i, 255 - i, 3 * i + seed), red, green, blue.
Bytes ColorTable(unsigned count, std::uint8_t seed = 0);

// `count` colours, entry i = (3 * i, 5 * i, 7 * i) mod 256.
Bytes SteppedColorTable(unsigned count);

class GifBuilder {
 public:
  // Header and logical screen descriptor.
  explicit GifBuilder(std::uint16_t width = 1, std::uint16_t height = 1, std::uint8_t packed = 0x80,
                      const std::string& signature = "GIF89a", std::uint8_t background = 0);

  // Raw bytes, e.g. a colour table or stray zeros.
  GifBuilder& Raw(const Bytes& bytes);
  GifBuilder& Raw(std::initializer_list<std::uint8_t> bytes);
  GifBuilder& Table(unsigned count, std::uint8_t seed = 0) { return Raw(ColorTable(count, seed)); }
  // Flags a global table of `entries` colours (rounded up to a power of two,
  // colour resolution alike) in the screen descriptor and appends a
  // SteppedColorTable of that size.
  GifBuilder& GlobalTable(unsigned entries);

  // 21 F9 04 packed delay(2) transparent 00
  GifBuilder& Control(std::uint8_t packed = 0, std::uint16_t delay = 0, std::uint8_t transparent = 0);
  // The packed byte of a graphic control extension.
  static std::uint8_t ControlFlags(std::uint8_t disposal, bool transparent) {
    return static_cast<std::uint8_t>(((disposal & 7) << 2) | (transparent ? 1 : 0));
  }
  // 21 FE, one sub-block per text, 00
  GifBuilder& Comment(const std::vector<std::string>& sub_blocks);
  // 21 FF 0B identifier, the sub-blocks, 00
  GifBuilder& Application(const std::string& identifier, const std::vector<Bytes>& sub_blocks);
  // NETSCAPE2.0 with 03 01 count(2); the count is the three bytes before the
  // end of this block less its terminator (Size() - 3 after the call).
  GifBuilder& Looping(std::uint16_t count);
  // 21 01 0C, 12 header bytes, the text sub-blocks, 00
  GifBuilder& PlainText(const std::vector<std::string>& sub_blocks);
  // 2C left top width height packed (a local table, when flagged, comes next)
  GifBuilder& Descriptor(std::uint16_t width, std::uint16_t height, std::uint8_t packed = 0, std::uint16_t left = 0,
                         std::uint16_t top = 0);
  // Descriptor, local table when flagged (ColorTable with seed 0x40), LZW
  // data of `pixels`.
  GifBuilder& Image(std::uint16_t width, std::uint16_t height, const std::vector<std::uint8_t>& pixels,
                    std::uint8_t packed = 0, unsigned min_code_size = 2, std::uint16_t left = 0,
                    std::uint16_t top = 0);
  // Descriptor, a SteppedColorTable of `localEntries` colours when not 0
  // (the local table starts 10 bytes after the descriptor's 0x2C), and
  // EncodeLiterals data of `pixels` with the code size of the table in use.
  GifBuilder& LiteralImage(std::uint16_t width, std::uint16_t height, std::uint16_t left, std::uint16_t top,
                           unsigned local_entries, const std::vector<std::uint8_t>& pixels);
  GifBuilder& Trailer() { return Raw({0x3B}); }

  std::size_t Size() const { return bytes_.size(); }
  const Bytes& Data() const { return bytes_; }

  // The table size field (bits 2-0) for a table of `entries` colours.
  static unsigned SizeField(unsigned entries);

 private:
  Bytes bytes_;
};

}  // namespace moyuan::testing
