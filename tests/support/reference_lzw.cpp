/*
 * Encodes pixel rows with GIF LZW literally and records every write. ReferenceEncode flattens the
 * rows into an index sequence and finds strings through an open-addressed hash table. It hands
 * codes to Sink, which packs them least significant bit first into 255-byte sub-blocks inside a 32
 * KB buffer.
 */
#include "tests/support/reference_lzw.h"

namespace gif_test {
namespace {

constexpr int kHashSize = 5051;

struct Sink {
  ReferenceOutput* out;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(32768);
  std::uint16_t fill = 0;
  std::uint32_t accumulator = 0;
  std::uint8_t bit_count = 0;
  std::uint8_t block[256] = {};
  // Slot 0 of the block is kept for the length byte, so data starts at 1 and a full block holds
  // 255 bytes.
  std::uint16_t position = 1;
  std::uint32_t codes = 0;

  void CloseBlock() {
    const int k = position - 1;
    // Flushing at 32512 leaves room for the largest block of 256 bytes: 32512 + 256 = 32768, the
    // size of the buffer.
    if (fill >= 32512) {
      out->writes.emplace_back(buffer.begin(), buffer.begin() + fill);
      fill = 0;
    }
    block[0] = static_cast<std::uint8_t>(k);
    for (int i = 0; i <= k; ++i) buffer[fill++] = block[i];
    position = 1;
  }
  void AppendByte(std::uint8_t byte) {
    block[position++] = byte;
    if (position == 256) CloseBlock();
  }
  void Emit(std::uint32_t code, int width) {
    // bit_count is below 8 before a code of at most 12 bits is added, so at most 19 bits are held
    // in the accumulator.
    accumulator |= code << bit_count;
    bit_count = static_cast<std::uint8_t>(bit_count + width);
    while (bit_count >= 8) {
      AppendByte(static_cast<std::uint8_t>(accumulator));
      accumulator >>= 8;
      bit_count = static_cast<std::uint8_t>(bit_count - 8);
    }
    ++codes;
  }
};

}  // namespace

ReferenceOutput ReferenceEncode(const moyuan::detail::PixelRows& px, bool interlace) {
  ReferenceOutput result;
  Sink sink{&result};
  const int b = static_cast<int>(px.bits);
  const int m = b >= 2 ? b : 2;
  result.writes.push_back({static_cast<std::uint8_t>(m)});
  // Example: 1-bit pixels give m = 2, clear 4, end 5, first free code 6, width 3 and limit 8.
  const std::uint32_t clear = 1u << m, eoi = clear + 1;
  std::uint32_t next = clear + 2;
  int n = m + 1;
  std::uint32_t limit = 1u << n;
  std::vector<std::uint16_t> code(kHashSize, 0xFFFF), prefix(kHashSize), suffix_table(kHashSize);
  auto emit_clear = [&](int width) {
    result.clear_positions.push_back(sink.codes);
    sink.Emit(clear, width);
  };
  emit_clear(n);

  std::vector<std::uint32_t> order;
  if (!interlace) {
    for (std::uint32_t r = 0; r < px.height; ++r) order.push_back(r);
  } else {
    const std::uint32_t first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (std::uint32_t r = first[p]; r < px.height; r += step[p]) order.push_back(r);
  }
  std::vector<std::uint32_t> sequence;
  for (std::uint32_t r : order) {
    // Rows are stored bottom-up: image row r sits at stored row height - 1 - r.
    const std::uint8_t* row = px.rows + px.stride * (px.height - 1 - r);
    for (std::uint32_t x = 0; x < px.width; ++x) {
      std::uint32_t value = 0;
      if (b == 8) value = row[x];
      if (b == 4) value = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
      if (b == 1) value = (row[x / 8] >> (7 - x % 8)) & 1;
      sequence.push_back(value);
    }
  }

  std::uint32_t p = sequence[0];
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    const std::uint32_t c = sequence[i];
    // c is at most 255 and p at most 4095, so h stays below 4096 and inside the 5051 slots. The
    // step d moves on a collision, wrapping around at the end of the table.
    int h = static_cast<int>((c << 4) ^ p);
    const int d = h == 0 ? 1 : kHashSize - h;
    bool hit = false;
    while (code[h] != 0xFFFF) {
      if (prefix[h] == p && suffix_table[h] == c) {
        hit = true;
        break;
      }
      if (h < d) h += kHashSize;
      h -= d;
    }
    if (hit) {
      p = code[h];
      continue;
    }
    sink.Emit(p, n);
    const std::uint32_t x = next;
    if (x < 4096) {
      code[h] = static_cast<std::uint16_t>(x);
      prefix[h] = static_cast<std::uint16_t>(p);
      suffix_table[h] = static_cast<std::uint16_t>(c);
      next = x + 1;
    }
    // The width grows once the code just given equals 2^n. At width 12 this happens only when the
    // table is full, so a clear code of 12 bits starts the table over.
    if (x == limit) {
      if (n < 12) {
        ++n;
        limit <<= 1;
      } else {
        emit_clear(12);
        n = m + 1;
        limit = 1u << n;
        next = clear + 2;
        // Only the code table is reset; old prefix and suffix entries are never read, because an
        // empty code slot ends each probe.
        std::fill(code.begin(), code.end(), 0xFFFF);
      }
    }
    p = c;
  }
  sink.Emit(p, n);
  sink.Emit(eoi, n);
  if (sink.bit_count != 0) {
    sink.AppendByte(static_cast<std::uint8_t>(sink.accumulator));
    sink.accumulator = 0;
    sink.bit_count = 0;
  }
  if (sink.position > 1) sink.CloseBlock();
  result.left_in_buffer.assign(sink.buffer.begin(), sink.buffer.begin() + sink.fill);
  return result;
}

}  // namespace gif_test
