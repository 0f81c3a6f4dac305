// LZW decoding by copying from earlier output. The string of every table
// entry already stands in the output, where it was produced: an entry made
// after string A is followed by string B is A plus B's first pixel, which is
// exactly the bytes from A's start up to and including B's first pixel. So
// the table keeps, per code, where its string starts in the output and how
// long it is, and each code is emitted by one copy instead of a walk through
// a prefix chain.
//
// Rules for streams that break the format (none of these appear in a stream
// that a correct encoder writes). The three marked [guess] name pixels the
// stream does not define: the decoder goes on, so that a viewer shows what
// can be shown, and reports that the pixels from there on are a guess.
// - A stream that does not begin with a clear code is read as if it did: the
//   table starts freshly cleared.
// - Two clear codes in a row simply clear twice.
// - [guess] Right after a clear (or at the start), a code that names no
//   string yet (above the end code) gives the single pixel 0.
// - [guess] A code above the next free code is taken as if it were that
//   code: the previous string plus its own first pixel.
// - Once code 4095 is defined the table is full: no entry is made past it,
//   and decoding goes on with the full table at 12 bits until a clear code
//   (the deferred clear that common decoders accept).
// - The width grows whenever the next free code reaches 2^width, checked
//   after every code; for minimum code sizes of 2 and more this is the usual
//   rule, and sizes 0 and 1 cannot get stuck below the codes they need.
// - [guess] A minimum code size above 11 would need codes wider than 12
//   bits: no pixels at all.
// - Codes below the clear code are pixel values; with a minimum code size
//   above 8 only their low 8 bits are kept.
// - The data ends at a zero-length sub-block or at the end of the file, even
//   without an end code.
#include "gif/format/lzw_decoder.h"

#include <cstring>
#include <memory>

namespace moyuan::detail {
namespace {

constexpr unsigned kMaxCodeBits = 12;
constexpr std::uint32_t kTableSize = 1u << kMaxCodeBits;

// Bits of the data sub-blocks, lowest first.
class SubBlockBits {
 public:
  SubBlockBits(const std::uint8_t* begin, const std::uint8_t* end) : p_(begin), end_(end) {}

  bool Read(unsigned width, std::uint32_t& code) {
    if (count_ < width) {
      Refill();
      if (count_ < width) return false;
    }
    code = static_cast<std::uint32_t>(buffer_ & ((1u << width) - 1));
    buffer_ >>= width;
    count_ -= width;
    return true;
  }

 private:
  void Refill() {
    while (count_ <= 56) {
      if (blockLeft_ == 0) {
        if (ended_ || p_ >= end_) {
          ended_ = true;
          return;
        }
        blockLeft_ = *p_++;
        if (blockLeft_ == 0) {  // block terminator: the image data ends here
          ended_ = true;
          return;
        }
      }
      if (blockLeft_ >= 8 && end_ - p_ >= 8) {
        // Eight bytes of this sub-block at once. The bits above the new
        // count belong to the next byte of the same sub-block, so when that
        // byte is taken later it is ORed over identical bits.
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i) word = (word << 8) | p_[i];
        buffer_ |= word << count_;
        const unsigned take = (63 - count_) >> 3;
        p_ += take;
        blockLeft_ -= take;
        count_ += take * 8;
        return;
      }
      if (p_ >= end_) {
        ended_ = true;
        return;
      }
      buffer_ |= std::uint64_t{*p_++} << count_;
      count_ += 8;
      --blockLeft_;
    }
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::size_t blockLeft_ = 0;
  bool ended_ = false;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

// Copies `length` bytes from `out + from` to `out + to` (from < to), where the
// source may run into the destination only in the case of a string that ends
// with its own first pixel (to - from == length - 1).
inline void CopyString(std::uint8_t* out, std::size_t from, std::size_t to, std::size_t length) {
  std::uint8_t* dst = out + to;
  const std::uint8_t* src = out + from;
  const std::size_t distance = to - from;
  if (length <= 16) {
    // Load before store: bytes past the string's end get whatever follows
    // the source, and are overwritten by the strings that come next (the
    // buffer has kLzwSlack bytes of room for this).
    std::uint8_t chunk[16];
    std::memcpy(chunk, src, 16);
    std::memcpy(dst, chunk, 16);
  } else if (distance >= length) {
    std::memcpy(dst, src, length);
  } else {
    std::memcpy(dst, src, distance);
  }
  if (distance < length) dst[length - 1] = src[0];
}

}  // namespace

namespace {

// The decoding loop. With StorePixels the pixels go to `out`; without it
// only the lengths of the strings are followed (`out` is not touched),
// which is all that counting the pixels needs.
template <bool StorePixels>
std::size_t Decode(ByteView data, std::uint8_t* out, std::size_t capacity, bool* invalid_code) {
  if (invalid_code != nullptr) *invalid_code = false;
  if (data.empty() || capacity == 0) return 0;
  if (capacity > 0xFFFFFFFFu) capacity = 0xFFFFFFFFu;  // string starts are kept in 32 bits
  const unsigned min_code_size = data[0];
  if (min_code_size > kMaxCodeBits - 1) {
    if (invalid_code != nullptr) *invalid_code = true;
    return 0;
  }

  const std::uint32_t clear_code = 1u << min_code_size;
  const std::uint32_t end_code = clear_code + 1;
  std::unique_ptr<std::uint32_t[]> start(new std::uint32_t[kTableSize]);
  std::unique_ptr<std::uint16_t[]> length(new std::uint16_t[kTableSize]);

  SubBlockBits bits(data.data() + 1, data.data() + data.size());
  std::uint32_t next_code = clear_code + 2;
  unsigned width = min_code_size + 1;
  std::uint32_t width_limit = 1u << width;
  bool have_previous = false;
  bool guessed = false;
  std::size_t previous_start = 0;
  std::size_t previous_length = 0;
  std::size_t produced = 0;

  std::uint32_t code = 0;
  while (bits.Read(width, code)) {
    if (code == clear_code) {
      next_code = clear_code + 2;
      width = min_code_size + 1;
      width_limit = 1u << width;
      have_previous = false;
      continue;
    }
    if (code == end_code) break;

    const std::size_t here = produced;
    const std::size_t room = capacity - here;
    std::size_t string_length;
    if (code < clear_code || !have_previous) {
      if (code >= clear_code) guessed = true;  // names no string yet
      if constexpr (StorePixels) out[here] = code < clear_code ? static_cast<std::uint8_t>(code) : 0;
      string_length = 1;
    } else {
      std::size_t from;
      if (code < next_code) {
        from = start[code];
        string_length = length[code];
      } else {
        if (code > next_code) guessed = true;  // beyond the code being defined
        from = previous_start;
        string_length = previous_length + 1;
      }
      if (string_length > room) {
        // The last pixels of the frame: copy what fits and stop.
        if constexpr (StorePixels) {
          for (std::size_t i = 0; i < room; ++i) out[here + i] = i + from < here ? out[from + i] : out[from];
        }
        produced = capacity;
        break;
      }
      if constexpr (StorePixels) CopyString(out, from, here, string_length);
    }
    produced += string_length;

    if (have_previous && next_code < kTableSize) {
      start[next_code] = static_cast<std::uint32_t>(previous_start);
      length[next_code] = static_cast<std::uint16_t>(previous_length + 1);
      ++next_code;
    }
    if (next_code >= width_limit && width < kMaxCodeBits) {
      ++width;
      width_limit <<= 1;
    }
    have_previous = true;
    previous_start = here;
    previous_length = string_length;
    if (produced == capacity) break;
  }
  if (invalid_code != nullptr) *invalid_code = guessed;
  return produced;
}

}  // namespace

std::size_t DecodeLzw(ByteView data, std::uint8_t* out, std::size_t capacity, bool* invalid_code) {
  return Decode<true>(data, out, capacity, invalid_code);
}

std::size_t CountLzw(ByteView data, std::size_t capacity, bool* invalid_code) {
  return Decode<false>(data, nullptr, capacity, invalid_code);
}

}  // namespace moyuan::detail
