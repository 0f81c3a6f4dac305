/*
 * Assembles a GIF in data_ one block per call, and each call returns an offset a test can patch.
 * GlobalTable rewrites the packed byte at offset 10. Image reads that byte back to choose the LZW
 * code size when a frame has no local table, so GlobalTable must come before such an Image. Pixel
 * data comes from EncodeLiterals, which writes only literal and clear codes.
 */
#include "tests/cli/gif_builder.h"

namespace moyuan::clitest {

namespace {

// GIF LZW data of literal codes only: a clear code before the table would
// make the code width grow, so the codes stay m + 1 bits wide.
Bytes EncodeLiterals(int min_code_size, const std::vector<std::uint8_t>& pixels) {
  const int m = min_code_size;
  const unsigned clear = 1u << m, end = clear + 1, width = static_cast<unsigned>(m) + 1;
  // Clearing after every 2^m - 2 literals keeps the decoder's next table index below 2^(m+1), so
  // no code ever needs a wider width; for m = 2 there is a clear before every second literal.
  const std::size_t run = (std::size_t{1} << m) - 2;  // literals per clear
  std::vector<std::uint8_t> packed;
  std::uint32_t acc = 0;
  unsigned bits = 0;
  // Packs codes least significant bit first, as GIF requires; fewer than 8 bits are pending before
  // each call and width is at most 9, so acc never holds more than 16 bits.
  const auto put = [&](unsigned code) {
    acc |= code << bits;
    bits += width;
    while (bits >= 8) {
      packed.push_back(static_cast<std::uint8_t>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % run == 0) put(clear);
    put(pixels[i]);
  }
  put(end);
  // Example: m = 2 and three pixels give clear, p0, p1, clear, p2, end, which is 6 codes of 3 bits
  // = 18 bits, so two full bytes plus this partial one.
  if (bits > 0) packed.push_back(static_cast<std::uint8_t>(acc & 0xFF));

  Bytes out{static_cast<std::uint8_t>(m)};
  for (std::size_t i = 0; i < packed.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
               packed.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  out.push_back(0);
  return out;
}

}  // namespace

GifBuilder::GifBuilder(const std::string& version, std::uint16_t width, std::uint16_t height) {
  data_.assign(version.begin(), version.end());
  U16(width);
  U16(height);
  // With a six-character version this byte sits at offset 10, the position GlobalTable writes and
  // Image reads.
  data_.push_back(0x00);  // packed: no global table yet
  data_.push_back(0x00);  // background colour index
  data_.push_back(0x00);  // aspect ratio
}

int GifBuilder::SizeField(int entries) {
  int field = 0;
  while ((2 << field) < entries) ++field;
  return field;
}

void GifBuilder::U16(std::uint16_t v) {
  data_.push_back(static_cast<std::uint8_t>(v & 0xFF));
  data_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void GifBuilder::Table(int entries) {
  for (int i = 0; i < entries; ++i) {
    data_.push_back(static_cast<std::uint8_t>(i * 3));
    data_.push_back(static_cast<std::uint8_t>(i * 5));
    data_.push_back(static_cast<std::uint8_t>(i * 7));
  }
}

std::size_t GifBuilder::GlobalTable(int entries) {
  const int field = SizeField(entries);
  data_[10] = static_cast<std::uint8_t>(0x80 | (field << 4) | field);
  const std::size_t at = data_.size();
  Table(2 << field);
  return at;
}

std::size_t GifBuilder::Loop(std::uint16_t count) {
  const std::string id = "NETSCAPE2.0";
  data_.insert(data_.end(), {0x21, 0xFF, 0x0B});
  data_.insert(data_.end(), id.begin(), id.end());
  data_.insert(data_.end(), {0x03, 0x01});
  const std::size_t at = data_.size();
  U16(count);
  data_.push_back(0x00);
  return at;
}

std::size_t GifBuilder::Control(std::uint16_t delay, std::uint8_t disposal, bool transparent,
                                std::uint8_t transparent_index) {
  const std::size_t at = data_.size();
  data_.insert(data_.end(), {0x21, 0xF9, 0x04});
  data_.push_back(static_cast<std::uint8_t>(((disposal & 7) << 2) | (transparent ? 1 : 0)));
  U16(delay);
  data_.push_back(transparent_index);
  data_.push_back(0x00);
  return at;
}

std::size_t GifBuilder::Comment(const std::string& text) {
  const std::size_t at = data_.size();
  data_.insert(data_.end(), {0x21, 0xFE, static_cast<std::uint8_t>(text.size())});
  data_.insert(data_.end(), text.begin(), text.end());
  data_.push_back(0x00);
  return at;
}

std::size_t GifBuilder::Image(std::uint16_t width, std::uint16_t height, std::uint16_t left,
                              std::uint16_t top, int local_entries,
                              const std::vector<std::uint8_t>& pixels) {
  const std::size_t at = data_.size();
  data_.push_back(0x2C);
  U16(left);
  U16(top);
  U16(width);
  U16(height);
  int table_bits;
  if (local_entries > 0) {
    const int field = SizeField(local_entries);
    data_.push_back(static_cast<std::uint8_t>(0x80 | field));
    Table(2 << field);
    table_bits = field + 1;
  } else {
    data_.push_back(0x00);
    table_bits = (data_[10] & 0x80) ? (data_[10] & 7) + 1 : 8;
  }
  // GIF needs a minimum code size of at least 2, so a 2-colour table (field 0, table_bits 1) still
  // encodes with m = 2.
  const Bytes image = EncodeLiterals(table_bits < 2 ? 2 : table_bits, pixels);
  data_.insert(data_.end(), image.begin(), image.end());
  return at;
}

}  // namespace moyuan::clitest
