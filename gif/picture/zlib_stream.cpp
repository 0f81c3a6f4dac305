#include "gif/picture/zlib_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace moyuan::picture::detail {
namespace {

// Huffman codes are decoded with one table lookup on the next 15 bits (the
// longest code; 7 for the code-length code): entry = symbol << 4 | code
// length; 0 marks bit patterns no code of the block uses, which zlib
// refuses too.
constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kMaxCodeLengthBits = 7;
constexpr std::size_t kTableSize = std::size_t{1} << kMaxCodeBits;
using DecodeTable = std::array<std::uint16_t, kTableSize>;
using CodeLengthTable = std::array<std::uint16_t, std::size_t{1} << kMaxCodeLengthBits>;

constexpr unsigned kLitLenSymbols = 288;  // 286 and 287 never valid
constexpr unsigned kDistSymbols = 32;     // 30 and 31 never valid
constexpr unsigned kCodeLengthSymbols = 19;

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                         193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                               11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class Incomplete {
  kRefuse,       // the code must fill the code space (code-length codes)
  kSingleOrNone  // also one code of length 1, or no code at all (zlib allows both)
};

// Fills `table` (2^table_bits entries, no code longer than table_bits) for
// the canonical code of `lengths` (0 = unused symbol). False for an
// over-subscribed code, or an incomplete one that `incomplete` does not
// allow.
bool BuildTable(const std::uint8_t* lengths, unsigned symbols, Incomplete incomplete, std::uint16_t* table,
                unsigned table_bits) {
  unsigned count[kMaxCodeBits + 1] = {};
  for (unsigned s = 0; s < symbols; ++s) ++count[lengths[s]];
  count[0] = 0;
  int left = 1;
  unsigned used = 0;
  for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
    left = (left << 1) - static_cast<int>(count[bits]);
    if (left < 0) return false;
    used += count[bits];
  }
  if (left > 0) {
    const bool allowed = incomplete == Incomplete::kSingleOrNone && (used == 0 || (used == 1 && count[1] == 1));
    if (!allowed) return false;
  }
  unsigned next[kMaxCodeBits + 2] = {};
  for (unsigned bits = 1, code = 0; bits <= kMaxCodeBits; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  const std::size_t table_size = std::size_t{1} << table_bits;
  std::fill(table, table + table_size, std::uint16_t{0});
  for (unsigned s = 0; s < symbols; ++s) {
    const unsigned bits = lengths[s];
    if (bits == 0) continue;
    const unsigned code = next[bits]++;
    unsigned reversed = 0;  // codes are sent most significant bit first
    for (unsigned b = 0; b < bits; ++b) reversed |= ((code >> b) & 1u) << (bits - 1 - b);
    const auto entry = static_cast<std::uint16_t>(s << 4 | bits);
    for (std::size_t i = reversed; i < table_size; i += std::size_t{1} << bits) table[i] = entry;
  }
  return true;
}

// The fixed codes of block type 1, with the symbols zlib refuses
// (lengths 286 and 287, distances 30 and 31) left undecodable.
struct FixedTables {
  DecodeTable litlen{};
  DecodeTable dist{};
  FixedTables() {
    std::uint8_t lengths[kLitLenSymbols];
    for (unsigned s = 0; s < kLitLenSymbols; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    BuildTable(lengths, kLitLenSymbols, Incomplete::kRefuse, litlen.data(), kMaxCodeBits);
    std::uint8_t dist_lengths[kDistSymbols];
    for (unsigned s = 0; s < kDistSymbols; ++s) dist_lengths[s] = 5;
    BuildTable(dist_lengths, kDistSymbols, Incomplete::kRefuse, dist.data(), kMaxCodeBits);
    for (std::uint16_t& e : litlen)
      if ((e >> 4) >= 286) e = 0;
    for (std::uint16_t& e : dist)
      if ((e >> 4) >= 30) e = 0;
  }
};

const FixedTables& Fixed() {
  static const FixedTables kTables;
  return kTables;
}

// Bits of the stream, least significant first. Bits above `count_` in
// `bits_` are either zeros or the very next bits of the input, so a peek
// may look past the end; every take checks that the bits were really there.
class BitReader {
 public:
  explicit BitReader(ByteView in) : next_(in.data()), end_(in.data() + in.size()) {}

  // At least 56 bits buffered, unless the input ends first.
  void Refill() {
    if (end_ - next_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, next_, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      bits_ |= word << count_;
      next_ += (63 - count_) >> 3;
      count_ |= 56;
    } else {
      while (count_ <= 56 && next_ < end_) {
        bits_ |= std::uint64_t{*next_++} << count_;
        count_ += 8;
      }
    }
  }


  // Drops `n` bits; false when the input held fewer.
  bool Skip(unsigned n) {
    if (n > count_) return false;
    bits_ >>= n;
    count_ -= n;
    return true;
  }
  // Takes `n` (at most 32) bits into `value`.
  bool Take(unsigned n, std::uint32_t& value) {
    value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
    return Skip(n);
  }
  // Decodes one symbol with a table of 2^Bits entries; false for an unused
  // bit pattern or a code cut off by the end of the input.
  template <unsigned Bits, std::size_t N>
  bool Decode(const std::array<std::uint16_t, N>& table, unsigned& symbol) {
    static_assert(N == std::size_t{1} << Bits);
    const std::uint16_t entry = table[static_cast<std::size_t>(bits_) & (N - 1)];
    symbol = entry >> 4;
    return entry != 0 && Skip(entry & 15u);
  }

  // Goes to the next byte boundary and hands back the buffered whole bytes,
  // so that reading continues straight from the input.
  void AlignToByte() {
    bits_ >>= count_ & 7;
    count_ &= ~7u;
    next_ -= count_ >> 3;
    bits_ = 0;
    count_ = 0;
  }
  const std::uint8_t* Next() const { return next_; }
  std::size_t Left() const { return static_cast<std::size_t>(end_ - next_); }
  void Advance(std::size_t n) { next_ += n; }

 private:
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};

// Reads the code lengths of a dynamic block and builds its two tables.
bool ReadDynamicTables(BitReader& in, DecodeTable& litlen, DecodeTable& dist) {
  in.Refill();
  std::uint32_t hlit, hdist, hclen;
  if (!in.Take(5, hlit) || !in.Take(5, hdist) || !in.Take(4, hclen)) return false;
  const unsigned litlen_count = hlit + 257;
  const unsigned dist_count = hdist + 1;
  if (litlen_count > 286 || dist_count > 30) return false;  // zlib: too many length or distance symbols

  std::uint8_t code_lengths[kCodeLengthSymbols] = {};
  for (unsigned i = 0; i < hclen + 4; ++i) {
    in.Refill();
    std::uint32_t length;
    if (!in.Take(3, length)) return false;
    code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
  }
  CodeLengthTable code_table;
  if (!BuildTable(code_lengths, kCodeLengthSymbols, Incomplete::kRefuse, code_table.data(), kMaxCodeLengthBits)) {
    return false;
  }

  std::uint8_t lengths[286 + 30] = {};
  const unsigned total = litlen_count + dist_count;
  for (unsigned i = 0; i < total;) {
    in.Refill();
    unsigned symbol;
    if (!in.Decode<kMaxCodeLengthBits>(code_table, symbol)) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    std::uint32_t repeat;
    if (symbol == 16) {
      if (i == 0) return false;  // nothing to repeat
      value = lengths[i - 1];
      if (!in.Take(2, repeat)) return false;
      repeat += 3;
    } else if (symbol == 17) {
      if (!in.Take(3, repeat)) return false;
      repeat += 3;
    } else {
      if (!in.Take(7, repeat)) return false;
      repeat += 11;
    }
    if (repeat > total - i) return false;  // runs past the last length
    std::memset(lengths + i, value, repeat);
    i += repeat;
  }
  if (lengths[256] == 0) return false;  // no end-of-block code
  return BuildTable(lengths, litlen_count, Incomplete::kSingleOrNone, litlen.data(), kMaxCodeBits) &&
         BuildTable(lengths + litlen_count, dist_count, Incomplete::kSingleOrNone, dist.data(), kMaxCodeBits);
}

// Where decompressed bytes gather before they go to the sink: the last
// 32 KB already handed over (all that a distance can reach back to), then
// up to kPiece new bytes, then room for the longest match and the eight-byte
// copies' overrun. Positions are counted from the start of the whole output.
class Window {
 public:
  static constexpr std::size_t kHistory = 32768;
  static constexpr std::size_t kPiece = std::size_t{256} << 10;
  static constexpr std::size_t kSize = kHistory + kPiece + 258 + 8;

  Window(std::size_t total, InflateSink& sink)
      : buffer_(new std::uint8_t[kSize]), sink_(sink), next_(buffer_.get()), pending_(buffer_.get()), room_(total) {}

  // How many bytes may still follow `o` without going past `total`.
  std::size_t Room(const std::uint8_t* o) const { return room_ - static_cast<std::size_t>(o - buffer_.get()); }
  // How far back a distance may reach from `o`.
  std::size_t Behind(const std::uint8_t* o) const { return static_cast<std::size_t>(o - buffer_.get()); }
  // Past this mark the next symbol might not fit: time to hand bytes over.
  const std::uint8_t* FlushMark() const { return buffer_.get() + kHistory + kPiece; }

  std::uint8_t* Next() { return next_; }
  void SetNext(std::uint8_t* o) { next_ = o; }

  // Hands the new bytes to the sink and keeps the last kHistory bytes.
  bool Flush() {
    std::uint8_t* const start = buffer_.get();
    if (next_ != pending_ && !sink_.Take(pending_, static_cast<std::size_t>(next_ - pending_))) return false;
    const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(next_ - start), kHistory);
    const std::size_t dropped = static_cast<std::size_t>(next_ - start) - keep;
    std::memmove(start, next_ - keep, keep);
    room_ -= dropped;
    next_ = start + keep;
    pending_ = next_;
    return true;
  }

  // Copies `length` stored bytes in, handing over as the window fills.
  bool Store(const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
      if (next_ >= FlushMark() && !Flush()) return false;
      const std::size_t n = std::min({length, static_cast<std::size_t>(buffer_.get() + kSize - next_), Room(next_)});
      if (n == 0) return false;  // more than `total`
      std::memcpy(next_, data, n);
      next_ += n;
      data += n;
      length -= n;
    }
    return true;
  }

  bool Complete() const { return Room(next_) == 0; }

 private:
  std::unique_ptr<std::uint8_t[]> buffer_;
  InflateSink& sink_;
  std::uint8_t* next_;
  std::uint8_t* pending_;  // first byte not yet handed over
  std::size_t room_;       // total minus the bytes dropped from the window's start
};

// Decodes one Huffman-coded block into the window.
bool InflateBlock(BitReader& in, const DecodeTable& litlen, const DecodeTable& dist, Window& window) {
  std::uint8_t* o = window.Next();
  for (;;) {
    if (o >= window.FlushMark()) {
      window.SetNext(o);
      if (!window.Flush()) return false;
      o = window.Next();
    }
    in.Refill();  // 56 bits cover a length code, a distance code and their extra bits
    unsigned symbol;
    if (!in.Decode<kMaxCodeBits>(litlen, symbol)) return false;
    if (symbol < 256) {
      if (window.Room(o) == 0) return false;
      *o++ = static_cast<std::uint8_t>(symbol);
      continue;
    }
    if (symbol == 256) break;
    symbol -= 257;  // below 29: 286 and 287 are never in a table
    std::uint32_t extra;
    if (!in.Take(kLengthExtra[symbol], extra)) return false;
    const std::size_t length = kLengthBase[symbol] + extra;
    unsigned dist_symbol;
    if (!in.Decode<kMaxCodeBits>(dist, dist_symbol)) return false;  // below 30, as for lengths
    if (!in.Take(kDistExtra[dist_symbol], extra)) return false;
    const std::size_t distance = kDistBase[dist_symbol] + extra;
    if (distance > window.Behind(o)) return false;  // before the start of the output
    if (length > window.Room(o)) return false;
    const std::uint8_t* from = o - distance;
    if (distance >= 8) {
      // Eight bytes at a time; each word is read from output already written.
      std::uint8_t* to = o;
      std::uint8_t* const end = o + length;
      do {
        std::memcpy(to, from, 8);
        to += 8;
        from += 8;
      } while (to < end);
    } else if (distance == 1) {
      std::memset(o, *from, length);
    } else {
      for (std::size_t i = 0; i < length; ++i) o[i] = from[i];
    }
    o += length;
  }
  window.SetNext(o);
  return true;
}

// Computes the Adler-32 of what passes on to the sink.
class CheckedSink final : public InflateSink {
 public:
  explicit CheckedSink(InflateSink& sink) : sink_(sink) {}
  bool Take(const std::uint8_t* data, std::size_t size) override {
    adler_ = Adler32(data, size, adler_);
    return sink_.Take(data, size);
  }
  std::uint32_t Adler() const { return adler_; }

 private:
  InflateSink& sink_;
  std::uint32_t adler_ = 1;
};

}  // namespace

std::uint32_t Adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler) {
  constexpr std::uint32_t kModulus = 65521;
#if defined(__SSE2__)
  {
    // Blocks of at most 128 pieces of 16 bytes: the per-lane byte sums then
    // stay below 2^15, as _mm_madd_epi16 needs. Position k = 16c + j of a
    // block of n bytes weighs n - k = 16 (C - 1 - c) + (16 - j) in the
    // second sum: the sums of the pieces before each piece, and per lane j
    // its byte sum times 16 - j.
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights_low = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weights_high = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (size >= 16) {
      const std::size_t n = std::min<std::size_t>(size, 2048) & ~std::size_t{15};
      __m128i total = zero;   // byte sum so far, in the low halves of two 64-bit lanes
      __m128i before = zero;  // sum of `total` at the start of each piece, likewise
      __m128i lanes_low = zero;
      __m128i lanes_high = zero;
      for (std::size_t at = 0; at < n; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        before = _mm_add_epi32(before, total);
        total = _mm_add_epi32(total, _mm_sad_epu8(v, zero));
        lanes_low = _mm_add_epi16(lanes_low, _mm_unpacklo_epi8(v, zero));
        lanes_high = _mm_add_epi16(lanes_high, _mm_unpackhi_epi8(v, zero));
      }
      const __m128i weighted =
          _mm_add_epi32(_mm_madd_epi16(lanes_low, weights_low), _mm_madd_epi16(lanes_high, weights_high));
      auto sum64 = [](__m128i x) {
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(x)) +
               static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 8)));
      };
      auto sum32 = [&](__m128i x) { return sum64(_mm_add_epi32(x, _mm_srli_si128(x, 4))); };
      b = static_cast<std::uint32_t>(
          (b + std::uint64_t{a} * n + std::uint64_t{16} * sum64(before) + sum32(weighted)) % kModulus);
      a = (a + sum64(total)) % kModulus;
      data += n;
      size -= n;
    }
    adler = b << 16 | a;
  }
#endif
  // 5552 bytes is the most that can be summed before the 32-bit sums could
  // overflow (zlib's NMAX); 5536 is the largest multiple of 32 below it.
  constexpr std::size_t kBlock = 5536;
  constexpr std::size_t kLanes = 32;
  std::uint32_t a = adler & 0xFFFF;
  std::uint32_t b = adler >> 16;
  while (size >= kLanes) {
    const std::size_t n = std::min(size, kBlock) / kLanes * kLanes;
    // Per lane j of each 32-byte piece: its bytes' sum, its bytes weighted
    // by 32 - j, and the sum of the lane sums before each piece. They give
    // the same totals as adding byte by byte, so nothing overflows either.
    std::uint32_t sum[kLanes] = {};
    std::uint32_t weighted[kLanes] = {};
    std::uint32_t before[kLanes] = {};
    for (std::size_t at = 0; at < n; at += kLanes) {
      for (std::size_t j = 0; j < kLanes; ++j) {
        before[j] += sum[j];
        sum[j] += data[at + j];
        weighted[j] += static_cast<std::uint32_t>(kLanes - j) * data[at + j];
      }
    }
    std::uint32_t total_sum = 0;
    std::uint32_t total_weighted = 0;
    std::uint32_t total_before = 0;
    for (std::size_t j = 0; j < kLanes; ++j) {
      total_sum += sum[j];
      total_weighted += weighted[j];
      total_before += before[j];
    }
    b = static_cast<std::uint32_t>((b + std::uint64_t{a} * n + std::uint64_t{kLanes} * total_before + total_weighted) %
                                   kModulus);
    a = (a + total_sum) % kModulus;
    data += n;
    size -= n;
  }
  for (std::size_t i = 0; i < size; ++i) {
    a += data[i];
    b += a;
  }
  return (b % kModulus) << 16 | (a % kModulus);
}

namespace {

bool InflateRaw(ByteView in, std::size_t size, InflateSink& sink) {
  BitReader reader(in);
  Window window(size, sink);
  DecodeTable litlen;
  DecodeTable dist;
  for (bool last = false; !last;) {
    reader.Refill();
    std::uint32_t final_bit, type;
    if (!reader.Take(1, final_bit) || !reader.Take(2, type)) return false;
    last = final_bit != 0;
    if (type == 0) {  // stored
      reader.AlignToByte();
      if (reader.Left() < 4) return false;
      const std::uint8_t* p = reader.Next();
      const std::size_t length = p[0] | (p[1] << 8);
      const std::size_t complement = p[2] | (p[3] << 8);
      if (length != (~complement & 0xFFFF)) return false;
      reader.Advance(4);
      if (length > reader.Left() || !window.Store(reader.Next(), length)) return false;
      reader.Advance(length);
    } else if (type == 1) {
      if (!InflateBlock(reader, Fixed().litlen, Fixed().dist, window)) return false;
    } else if (type == 2) {
      if (!ReadDynamicTables(reader, litlen, dist)) return false;
      if (!InflateBlock(reader, litlen, dist, window)) return false;
    } else {
      return false;
    }
  }
  reader.AlignToByte();
  return window.Complete() && reader.Left() == 0 && window.Flush();
}

}  // namespace

bool InflateRawExactly(ByteView in, std::size_t size, InflateSink& sink) {
  try {
    return InflateRaw(in, size, sink);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool InflateExactly(ByteView in, std::size_t size, InflateSink& sink) {
  // Header: deflate with a 32 KB window, no preset dictionary.
  if (in.size() < 6) return false;
  const unsigned cmf = in[0];
  const unsigned flg = in[1];
  if (cmf != 0x78 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) return false;
  CheckedSink checked(sink);
  if (!InflateRawExactly(in.subspan(2, in.size() - 6), size, checked)) return false;
  const std::uint8_t* p = in.data() + in.size() - 4;
  const std::uint32_t expected = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                 (std::uint32_t{p[2]} << 8) | p[3];
  return checked.Adler() == expected;
}

}  // namespace moyuan::picture::detail
