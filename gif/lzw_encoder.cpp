#include "gif/lzw_encoder.h"

#include <bit>
#include <cstring>
#include <new>
#include <span>

namespace moyuan::detail {
namespace {

constexpr std::uint32_t kCodeLimit = 4096;  // codes 0..4095
constexpr std::uint32_t kMaxWidth = 12;

// The dictionary: open addressing with linear probing over 8192 slots, at
// most 47 % full (4096 - 258 strings for 8-bit pixels). A slot holds
// (prefix << 8 | pixel) << 12 | code, so one load and one compare decide a
// probe; 0 marks an empty slot (no string gets a code below 6).
constexpr std::uint32_t kTableBits = 13;
constexpr std::uint32_t kTableSize = 1u << kTableBits;
constexpr std::uint32_t kTableMask = kTableSize - 1;

inline std::uint32_t Slot(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kTableBits); }

// Packs codes least significant bit first straight into sub-blocks laid out
// in the sink's buffer: each sub-block's length byte is reserved when it is
// opened and set when it closes after 255 data bytes (or at the end).
class CodePacker {
 public:
  explicit CodePacker(ImageDataSink& sink) : sink_(sink), buffer_(sink.Buffer()) {
    OpenBlock(sink.Fill());
  }

  void Emit(std::uint32_t code, std::uint32_t width) {
    bits_ |= std::uint64_t{code} << count_;
    count_ += width;
    if (count_ >= 32) Spill();
  }

  // Writes the remaining bits (the last byte's upper bits zero), closes a
  // sub-block that holds data and leaves the buffer's fill in the sink.
  void Finish() {
    while (count_ > 0) {
      PutByte(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
    const auto held = static_cast<std::size_t>(next_ - (buffer_ + block_ + 1));
    if (held > 0) CloseBlock(held);
    sink_.SetFill(block_);
  }

  bool Failed() const { return failed_; }

 private:
  // Opens a sub-block at offset `at` (at most kFlushAt, so 256 bytes fit).
  void OpenBlock(std::size_t at) {
    block_ = at;
    next_ = buffer_ + at + 1;
    end_ = next_ + 255;
  }

  // Sets the length of the open sub-block. When 32512 bytes or more came
  // before it, those go to the output first and the sub-block moves to the
  // front of the buffer. The next sub-block opens right after it.
  void CloseBlock(std::size_t held) {
    buffer_[block_] = static_cast<std::uint8_t>(held);
    if (block_ >= ImageDataSink::kFlushAt) {
      sink_.SetFill(block_);
      if (!sink_.Flush()) failed_ = true;  // keep going; the caller stops at the next row
      std::memmove(buffer_, buffer_ + block_, held + 1);
      block_ = 0;
    }
    OpenBlock(block_ + held + 1);
  }

  void CloseFullBlock() { CloseBlock(255); }

  void PutByte(std::uint8_t byte) {
    *next_++ = byte;
    if (next_ == end_) CloseFullBlock();
  }

  void Spill() {
    const auto word = static_cast<std::uint32_t>(bits_);
    bits_ >>= 32;
    count_ -= 32;
    if (end_ - next_ >= 4) {
      std::memcpy(next_, &word, 4);  // little-endian byte order below
      if constexpr (std::endian::native != std::endian::little) {
        for (int i = 0; i < 4; ++i) next_[i] = static_cast<std::uint8_t>(word >> (8 * i));
      }
      next_ += 4;
      if (next_ == end_) CloseFullBlock();
    } else {
      for (int i = 0; i < 4; ++i) PutByte(static_cast<std::uint8_t>(word >> (8 * i)));
    }
  }

  ImageDataSink& sink_;
  std::uint8_t* buffer_;
  std::size_t block_ = 0;        // offset of the open sub-block's length byte
  std::uint8_t* next_ = nullptr;  // next data byte of the open sub-block
  std::uint8_t* end_ = nullptr;   // one past its 255th data byte
  std::uint64_t bits_ = 0;
  std::uint32_t count_ = 0;
  bool failed_ = false;
};

class Compressor {
 public:
  Compressor(std::uint32_t min_code_size, std::uint32_t* table, CodePacker& out)
      : min_size_(min_code_size), clear_(1u << min_code_size), table_(table), out_(out) {
    Restart();
    out_.Emit(clear_, width_);
  }

  void Start(std::uint32_t first_pixel) { prefix_ = first_pixel; }

  // Feeds pixels; strings run on across calls.
  void Feed(const std::uint8_t* s, const std::uint8_t* end) {
    std::uint32_t prefix = prefix_;
    std::uint32_t next = next_;
    std::uint32_t width = width_;
    std::uint32_t limit = limit_;
    std::uint32_t* const table = table_;
    for (; s != end; ++s) {
      const std::uint32_t pixel = *s;
      const std::uint32_t key = (prefix << 8) | pixel;
      std::uint32_t slot = Slot(key);
      std::uint32_t entry;
      bool known = false;
      while ((entry = table[slot]) != 0) {
        if ((entry >> 12) == key) {
          known = true;
          break;
        }
        slot = (slot + 1) & kTableMask;
      }
      if (known) {
        prefix = entry & 0xFFF;
        continue;
      }
      out_.Emit(prefix, width);
      if (next < kCodeLimit) {
        table[slot] = (key << 12) | next;
        if (next == limit) {  // the width grows as code 2^width is assigned
          ++width;
          limit <<= 1;
        }
        ++next;
      } else {  // all 4096 codes in use
        out_.Emit(clear_, kMaxWidth);
        Restart();
        next = next_;
        width = width_;
        limit = limit_;
      }
      prefix = pixel;
    }
    prefix_ = prefix;
    next_ = next;
    width_ = width;
    limit_ = limit;
  }

  void End() {
    out_.Emit(prefix_, width_);
    out_.Emit(clear_ + 1, width_);
    out_.Finish();
  }

 private:
  void Restart() {
    width_ = min_size_ + 1;
    limit_ = 1u << width_;
    next_ = clear_ + 2;
    std::memset(table_, 0, kTableSize * sizeof(std::uint32_t));
  }

  const std::uint32_t min_size_;
  const std::uint32_t clear_;
  std::uint32_t* const table_;
  CodePacker& out_;
  std::uint32_t prefix_ = 0;
  std::uint32_t next_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t limit_ = 0;
};

// Spreads a row of 1- or 4-bit pixels to one byte per pixel.
void Unpack(const std::uint8_t* row, std::uint32_t width, std::uint32_t bits, std::uint8_t* out) {
  if (bits == 4) {
    for (std::uint32_t x = 0; x < width; ++x)
      out[x] = static_cast<std::uint8_t>((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
  } else {
    for (std::uint32_t x = 0; x < width; ++x)
      out[x] = static_cast<std::uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
  }
}

struct Pass {
  std::uint32_t first;
  std::uint32_t step;
};
constexpr Pass kSequential[1] = {{0, 1}};
constexpr Pass kInterlaced[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

}  // namespace

bool ImageDataSink::Allocate() noexcept {
  try {
    buffer_.reset(new std::uint8_t[kBufferSize]);
  } catch (const std::bad_alloc&) {
    return false;
  }
  fill_ = 0;
  return true;
}

bool ImageDataSink::Flush() {
  const std::size_t fill = fill_;
  fill_ = 0;
  return fill == 0 || output_.Write(buffer_.get(), fill);
}

EncodeStatus EncodeImageData(const PixelRows& pixels, bool interlace, ImageDataSink& sink) {
  const std::uint32_t bits = pixels.bits;
  const std::uint32_t min_code_size = bits >= 2 ? bits : 2;

  std::unique_ptr<std::uint32_t[]> table;
  std::unique_ptr<std::uint8_t[]> spread;  // one unpacked row for 1 and 4 bits
  try {
    table.reset(new std::uint32_t[kTableSize]);
    if (bits != 8) spread.reset(new std::uint8_t[pixels.width]);
  } catch (const std::bad_alloc&) {
    return EncodeStatus::NoMemory;
  }

  const auto code_size_byte = static_cast<std::uint8_t>(min_code_size);
  if (!sink.Output().Write(&code_size_byte, 1)) return EncodeStatus::WriteFailed;

  CodePacker packer(sink);
  Compressor compressor(min_code_size, table.get(), packer);
  bool first = true;
  const auto passes = interlace ? std::span<const Pass>(kInterlaced) : std::span<const Pass>(kSequential);
  for (const Pass& pass : passes) {
    for (std::uint32_t r = pass.first; r < pixels.height; r += pass.step) {
      const std::uint8_t* row = pixels.rows + pixels.stride * (pixels.height - 1 - r);
      if (bits != 8) {
        Unpack(row, pixels.width, bits, spread.get());
        row = spread.get();
      }
      const std::uint8_t* begin = row;
      if (first) {
        compressor.Start(*begin++);
        first = false;
      }
      compressor.Feed(begin, row + pixels.width);
      if (packer.Failed()) return EncodeStatus::WriteFailed;
    }
  }
  compressor.End();
  return packer.Failed() ? EncodeStatus::WriteFailed : EncodeStatus::Ok;
}

}  // namespace moyuan::detail
