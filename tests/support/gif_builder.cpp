/*
 * Builds GIF test streams. Free functions produce image data (a dictionary LZW encoder and a
 * literal-only one, both passing their codes to PackCodes) and colour tables, while GifBuilder
 * appends the header, extension, descriptor and data blocks to a single byte vector. The
 * constructor writes the 13-byte header and screen descriptor, and GlobalTable and LiteralImage
 * later rewrite or read that descriptor's packed byte at offset 10, so the signature must be 6
 * bytes long for it to land there.
 */
#include "tests/support/gif_builder.h"

#include <algorithm>
#include <map>

namespace moyuan::testing {

Bytes PackCodes(unsigned min_code_size, const std::vector<Code>& codes) {
  Bytes packed;
  std::uint32_t buffer = 0;
  unsigned count = 0;
  for (const Code& code : codes) {
    // Codes enter least significant bit first; fewer than 8 bits are pending before each code, so
    // a 12-bit code always fits. Codes 4 and 1 at 3 bits give buffer 0x0C and count 6, which is
    // not yet a byte.
    buffer |= code.value << count;
    count += code.width;
    while (count >= 8) {
      packed.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
      buffer >>= 8;
      count -= 8;
    }
  }
  // Leftover bits become one last byte whose high bits are zero.
  if (count > 0) packed.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
  Bytes data{static_cast<std::uint8_t>(min_code_size)};
  // The packed bytes are split into sub-blocks of at most 255, so 600 bytes become blocks of 255,
  // 255 and 90; when nothing is packed the result is only the size byte and the terminator.
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    data.push_back(static_cast<std::uint8_t>(n));
    data.insert(data.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                packed.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  data.push_back(0);
  return data;
}

Bytes EncodeLzw(const std::vector<std::uint8_t>& pixels, unsigned min_code_size, bool clear_when_full) {
  const std::uint32_t clear = 1u << min_code_size;
  std::vector<Code> codes;
  std::map<std::uint32_t, std::uint32_t> table;
  std::uint32_t next = clear + 2;
  unsigned width = min_code_size + 1;
  // The width grows after a code once the next free code reaches 1 << width, and stops at 12; with
  // min_code_size 2 the codes start 3 bits wide and become 4 bits wide after the code emitted when
  // next is 8.
  const auto emit = [&](std::uint32_t value) {
    codes.push_back({value, width});
    if (next >= (1u << width) && width < 12) ++width;
  };
  codes.push_back({clear, width});
  if (!pixels.empty()) {
    std::uint32_t prefix = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
      // A key joins the prefix code, always below 4096, with the next pixel byte, so each pair of
      // string and byte has its own key.
      const std::uint32_t key = (prefix << 8) | pixels[i];
      const auto found = table.find(key);
      if (found != table.end()) {
        prefix = found->second;
        continue;
      }
      emit(prefix);
      // At 4096 entries the table takes no more entries: it either sends a clear code and starts
      // over, or keeps encoding with the frozen table at 12 bits.
      if (next < 4096) {
        table[key] = next++;
      } else if (clear_when_full) {
        // The clear code goes out at the current width, before the width drops back to
        // min_code_size + 1.
        codes.push_back({clear, width});
        table.clear();
        next = clear + 2;
        width = min_code_size + 1;
      }
      prefix = pixels[i];
    }
    // Flushes the last string; empty pixels produce only the clear and end codes.
    emit(prefix);
  }
  codes.push_back({clear + 1, width});
  return PackCodes(min_code_size, codes);
}

Bytes EncodeLiterals(const std::vector<std::uint8_t>& pixels, unsigned min_code_size) {
  const std::uint32_t clear = 1u << min_code_size;
  const unsigned width = min_code_size + 1;
  // After a clear, run literals add run - 1 entries, which leaves the next free code at 2^(m+1) -
  // 1, one below the step in width. With min_code_size 2, run is 2. It is 0 below 2, so
  // min_code_size must be at least 2.
  const std::size_t run = (std::size_t{1} << min_code_size) - 2;  // literals per clear
  std::vector<Code> codes;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % run == 0) codes.push_back({clear, width});
    codes.push_back({pixels[i], width});
  }
  codes.push_back({clear + 1, width});
  return PackCodes(min_code_size, codes);
}

// Values wrap at 256, so entry 100 with seed 0 has blue 300 mod 256 = 44.
Bytes ColorTable(unsigned count, std::uint8_t seed) {
  Bytes table;
  for (unsigned i = 0; i < count; ++i) {
    table.push_back(static_cast<std::uint8_t>(i));
    table.push_back(static_cast<std::uint8_t>(255 - i));
    table.push_back(static_cast<std::uint8_t>(3 * i + seed));
  }
  return table;
}

Bytes SteppedColorTable(unsigned count) {
  Bytes table;
  for (unsigned i = 0; i < count; ++i) {
    table.push_back(static_cast<std::uint8_t>(i * 3));
    table.push_back(static_cast<std::uint8_t>(i * 5));
    table.push_back(static_cast<std::uint8_t>(i * 7));
  }
  return table;
}

namespace {
void Put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutSubBlocks(Bytes& out, const std::vector<Bytes>& blocks) {
  for (const Bytes& b : blocks) {
    out.push_back(static_cast<std::uint8_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  out.push_back(0);
}
Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }
}  // namespace

GifBuilder::GifBuilder(std::uint16_t width, std::uint16_t height, std::uint8_t packed, const std::string& signature,
                       std::uint8_t background) {
  // The layout is the signature as given, then width and height in little-endian order, the packed
  // byte, the background index, and an aspect ratio of 0.
  bytes_.assign(signature.begin(), signature.end());
  Put16(bytes_, width);
  Put16(bytes_, height);
  bytes_.push_back(packed);
  bytes_.push_back(background);
  bytes_.push_back(0);
}

unsigned GifBuilder::SizeField(unsigned entries) {
  // Returns the smallest field with 2 << field >= entries, so 5 entries give field 2 (8 colours),
  // and 0, 1 or 2 entries give 0.
  unsigned field = 0;
  while ((2u << field) < entries) ++field;
  return field;
}

GifBuilder& GifBuilder::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

GifBuilder& GifBuilder::Raw(std::initializer_list<std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

GifBuilder& GifBuilder::GlobalTable(unsigned entries) {
  const unsigned field = SizeField(entries);
  // Sets the global-table flag and copies the size field into the colour resolution bits,
  // replacing the packed byte from the constructor; 16 entries give field 3, which is 0xB3.
  bytes_[10] = static_cast<std::uint8_t>(0x80 | (field << 4) | field);
  return Raw(SteppedColorTable(2u << field));
}

GifBuilder& GifBuilder::Control(std::uint8_t packed, std::uint16_t delay, std::uint8_t transparent) {
  Raw({0x21, 0xF9, 0x04, packed});
  Put16(bytes_, delay);
  return Raw({transparent, 0x00});
}

GifBuilder& GifBuilder::Comment(const std::vector<std::string>& sub_blocks) {
  Raw({0x21, 0xFE});
  std::vector<Bytes> blocks;
  for (const auto& text : sub_blocks) blocks.push_back(FromText(text));
  PutSubBlocks(bytes_, blocks);
  return *this;
}

GifBuilder& GifBuilder::Application(const std::string& identifier, const std::vector<Bytes>& sub_blocks) {
  Raw({0x21, 0xFF, 0x0B});
  Raw(FromText(identifier));
  PutSubBlocks(bytes_, sub_blocks);
  return *this;
}

GifBuilder& GifBuilder::Looping(std::uint16_t count) {
  // Appends a single sub-block: 01, then the loop count low byte first.
  return Application("NETSCAPE2.0", {{0x01, static_cast<std::uint8_t>(count & 0xFF),
                                      static_cast<std::uint8_t>(count >> 8)}});
}

GifBuilder& GifBuilder::PlainText(const std::vector<std::string>& sub_blocks) {
  // The 12 header bytes are a grid at left 0, top 0, 8 by 8 in size, with an 8 by 8 cell,
  // foreground index 1 and background index 0.
  Raw({0x21, 0x01, 0x0C, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0});
  std::vector<Bytes> blocks;
  for (const auto& text : sub_blocks) blocks.push_back(FromText(text));
  PutSubBlocks(bytes_, blocks);
  return *this;
}

GifBuilder& GifBuilder::Descriptor(std::uint16_t width, std::uint16_t height, std::uint8_t packed, std::uint16_t left,
                                   std::uint16_t top) {
  bytes_.push_back(0x2C);
  Put16(bytes_, left);
  Put16(bytes_, top);
  Put16(bytes_, width);
  Put16(bytes_, height);
  bytes_.push_back(packed);
  return *this;
}

GifBuilder& GifBuilder::Image(std::uint16_t width, std::uint16_t height, const std::vector<std::uint8_t>& pixels,
                              std::uint8_t packed, unsigned min_code_size, std::uint16_t left, std::uint16_t top) {
  Descriptor(width, height, packed, left, top);
  // The size of the local table comes from the packed low bits (0x81 gives 4 entries).
  // min_code_size is chosen separately from the table.
  if (packed & 0x80) Table(1u << ((packed & 7) + 1), 0x40);
  return Raw(EncodeLzw(pixels, min_code_size));
}

GifBuilder& GifBuilder::LiteralImage(std::uint16_t width, std::uint16_t height, std::uint16_t left,
                                     std::uint16_t top, unsigned local_entries,
                                     const std::vector<std::uint8_t>& pixels) {
  unsigned table_bits = 8;
  if (local_entries > 0) {
    const unsigned field = SizeField(local_entries);
    Descriptor(width, height, static_cast<std::uint8_t>(0x80 | field), left, top);
    Raw(SteppedColorTable(2u << field));
    table_bits = field + 1;
  } else {
    Descriptor(width, height, 0x00, left, top);
    // Without a local table the code size follows the global table flagged in the screen
    // descriptor, and stays 8 when there is none.
    if (bytes_[10] & 0x80) table_bits = (bytes_[10] & 7) + 1;
  }
  // The floor of 2 keeps EncodeLiterals' run count above zero.
  return Raw(EncodeLiterals(pixels, std::max(table_bits, 2u)));
}

}  // namespace moyuan::testing
