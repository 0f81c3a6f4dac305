#include "gif/format/lzw_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <span>

#include "gif/format/interlace.h"

namespace moyuan::detail {
namespace {

constexpr std::uint32_t kCodeLimit = 4096;  // codes 0..4095
constexpr std::uint32_t kMaxWidth = 12;

// How strings are found (the code stream depends only on which strings are
// known, not on how they are looked up):
// - runs of one pixel value jump straight to the longest known run string
//   (Compressor::TakeRun), which makes flat screen areas cheap;
// - otherwise the prefix's latest extension is tried first (one load);
// - then the hash table: open addressing with linear probing over 32768
//   slots, at most 12 % full (4096 - 6 strings), so a probe rarely goes
//   past its first slot. A slot holds (prefix << 8 | pixel) << 12 | code,
//   so one load and one compare decide a probe; 0 marks an empty slot (no
//   string gets a code below 6).
constexpr std::uint32_t kTableBits = 15;
constexpr std::uint32_t kTableSize = 1u << kTableBits;
constexpr std::uint32_t kTableMask = kTableSize - 1;

// The table, then the cache of one latest child per code.
constexpr std::size_t kDictionaryWords = kTableSize + kCodeLimit;

// Number of bytes equal to `value` at the start of [s, s + limit).
inline std::size_t CountRun(const std::uint8_t* s, std::size_t limit, std::uint8_t value) {
  std::size_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t pattern = 0x0101010101010101ull * value;
    for (; n + 8 <= limit; n += 8) {
      std::uint64_t word;
      std::memcpy(&word, s + n, 8);
      if (const std::uint64_t differ = word ^ pattern) return n + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    }
  }
  while (n < limit && s[n] == value) ++n;
  return n;
}

inline std::uint32_t Slot(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kTableBits); }

inline void StoreLE32(std::uint8_t* at, std::uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &word, 4);
  } else {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
}

// Where the next code bits go: pending bits (lowest first) and the open
// sub-block's free bytes. The compressor keeps a copy in registers.
struct PackState {
  std::uint64_t bits = 0;
  std::uint32_t count = 0;          // pending bits, below 32 between codes
  std::uint8_t* next = nullptr;     // next data byte of the open sub-block
  std::uint8_t* end = nullptr;      // one past its 255th data byte
};

// Packs codes least significant bit first straight into sub-blocks laid out
// in the sink's buffer: each sub-block's length byte is reserved when it is
// opened and set when it closes after 255 data bytes (or at the end).
class CodePacker {
 public:
  explicit CodePacker(ImageDataSink& sink) : sink_(sink), buffer_(sink.Buffer()) { OpenBlock(sink.Fill()); }

  PackState state;

  // Appends one code of `width` bits to `s` (a copy of `state` or `state`
  // itself). The common case stays inline; the rest goes to Spill().
  [[gnu::always_inline]] inline void Emit(PackState& s, std::uint32_t code, std::uint32_t width) {
    s.bits |= std::uint64_t{code} << s.count;
    s.count += width;
    if (s.count >= 32) {
      if (s.end - s.next > 4) {
        StoreLE32(s.next, static_cast<std::uint32_t>(s.bits));
        s.next += 4;
        s.bits >>= 32;
        s.count -= 32;
      } else {
        state = s;
        Spill();
        s = state;
      }
    }
  }

  // Writes the remaining bits (the last byte's upper bits zero), closes a
  // sub-block that holds data and leaves the buffer's fill in the sink.
  void Finish() {
    while (state.count > 0) {
      PutByte(static_cast<std::uint8_t>(state.bits));
      state.bits >>= 8;
      state.count = state.count > 8 ? state.count - 8 : 0;
    }
    const auto held = static_cast<std::size_t>(state.next - (buffer_ + block_ + 1));
    if (held > 0) CloseBlock(held);
    sink_.SetFill(block_);
  }

  bool Failed() const { return failed_; }
  // Bytes in the buffer before the open sub-block, not yet written out.
  std::size_t Buffered() const { return block_; }

 private:
  // Opens a sub-block at offset `at` (at most kFlushAt, so 256 bytes fit).
  void OpenBlock(std::size_t at) {
    block_ = at;
    state.next = buffer_ + at + 1;
    state.end = state.next + 255;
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

  void PutByte(std::uint8_t byte) {
    *state.next++ = byte;
    if (state.next == state.end) CloseBlock(255);
  }

  // 32 pending bits or more and at most 4 bytes left in the sub-block.
  [[gnu::noinline]] void Spill() {
    const auto word = static_cast<std::uint32_t>(state.bits);
    state.bits >>= 32;
    state.count -= 32;
    for (int i = 0; i < 4; ++i) PutByte(static_cast<std::uint8_t>(word >> (8 * i)));
  }

  ImageDataSink& sink_;
  std::uint8_t* const buffer_;
  std::size_t block_ = 0;  // offset of the open sub-block's length byte
  bool failed_ = false;
};

class Compressor {
 public:
  // `memory` holds kDictionaryWords words, `run_codes` 4096 per pixel value.
  Compressor(std::uint32_t min_code_size, std::uint32_t* memory, std::uint16_t* run_codes, CodePacker& out)
      : min_size_(min_code_size),
        clear_(1u << min_code_size),
        table_(memory),
        last_child_(memory + kTableSize),
        run_codes_(run_codes),
        out_(out) {
    Restart();
    out_.Emit(out_.state, clear_, width_);
  }

  // Keeps a full table while it compresses well (kFullTableCheckCodes);
  // `origin` is the first pixel, and every pixel fed must follow it in one
  // array.
  void KeepFullTables(const std::uint8_t* origin) {
    origin_ = origin;
    keep_full_ = true;
  }

  void Start(std::uint32_t first_pixel) {
    prefix_ = first_pixel;
    run_ = 1u << 8 | first_pixel;
  }

  // Feeds pixels; strings run on across calls.
  void Feed(const std::uint8_t* s, const std::uint8_t* const end) {
    if (const std::uint32_t carried = run_; carried != 0) {
      run_ = 0;
      s = TakeRun(s, end, carried & 0xFF, carried >> 8);
    }
    std::size_t prefix = prefix_;
    std::uint32_t next = next_;
    std::uint32_t width = width_;
    std::uint32_t* const table = table_;
    std::uint32_t* const last_child = last_child_;
    PackState packing = out_.state;
    for (; s != end; ++s) {
      const std::uint32_t pixel = *s;
      // Most strings have one usual extension: try the prefix's latest
      // child before hashing.
      const std::uint32_t tag = (pixel + 1) << 12;
      const std::uint32_t cached = last_child[prefix] ^ tag;
      if (cached < kCodeLimit) {
        prefix = cached;
        continue;
      }
      const auto key = static_cast<std::uint32_t>(prefix << 8) | pixel;
      std::uint32_t slot = Slot(key);
      std::uint32_t entry = table[slot];
      while ((entry >> 12) != key && entry != 0) {
        slot = (slot + 1) & kTableMask;
        entry = table[slot];
      }
      if (entry != 0) {
        last_child[prefix] = tag | (entry & 0xFFF);
        prefix = entry & 0xFFF;
        continue;
      }
      out_.Emit(packing, static_cast<std::uint32_t>(prefix), width);
      if (next < kCodeLimit) {
        table[slot] = (key << 12) | next;
        last_child[prefix] = tag | next;
        if (next == (1u << width)) ++width;  // the width grows as code 2^width is assigned
        ++next;
      } else if (ClearWhenFull(s)) {  // all 4096 codes in use
        out_.Emit(packing, clear_, kMaxWidth);
        Restart();
        next = next_;
        width = width_;
      }
      // The pixel starts the next string; a run of it is taken at once.
      prefix = pixel;
      if (s + 1 == end) {
        run_ = 1u << 8 | pixel;
      } else if (s[1] == pixel) [[unlikely]] {
        prefix_ = pixel;
        next_ = next;
        width_ = width;
        out_.state = packing;
        s = TakeRun(s + 1, end, pixel, 1) - 1;
        prefix = prefix_;
        next = next_;
        width = width_;
        packing = out_.state;
      }
    }
    out_.state = packing;
    prefix_ = static_cast<std::uint32_t>(prefix);
    next_ = next;
    width_ = width;
  }

  void End() {
    out_.Emit(out_.state, prefix_, width_);
    out_.Emit(out_.state, clear_ + 1, width_);
    out_.Finish();
  }

 private:
  void Restart() {
    width_ = min_size_ + 1;
    next_ = clear_ + 2;
    std::memset(table_, 0, kDictionaryWords * sizeof(std::uint32_t));
    std::fill(run_top_.begin(), run_top_.begin() + clear_, 1u);
  }

  // The current string is `pixel` repeated `length` times and `at` is the
  // next pixel: takes all the same pixels that follow in [at, end), as far
  // as runs of that pixel are known strings, and adds the next longer run
  // each time the known ones fall short. Works on the members; returns
  // where the run ends (setting run_ when that is the end of the row).
  [[gnu::noinline]] const std::uint8_t* TakeRun(const std::uint8_t* at, const std::uint8_t* end,
                                                std::uint32_t pixel, std::uint32_t length) {
    for (;;) {
      const std::uint32_t top = run_top_[pixel];
      if (length < top) {
        const std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(end - at), top - length);
        const auto taken = static_cast<std::uint32_t>(CountRun(at, limit, static_cast<std::uint8_t>(pixel)));
        if (taken != 0) {
          length += taken;
          at += taken;
          prefix_ = run_codes_[pixel * kCodeLimit + length];
        }
      }
      if (at == end) {
        run_ = length << 8 | pixel;
        return at;
      }
      if (*at != pixel) return at;
      // The run goes on past the longest known run: that one plus this
      // pixel is a new string.
      const std::uint32_t key = prefix_ << 8 | pixel;
      std::uint32_t slot = Slot(key);
      while (table_[slot] != 0) slot = (slot + 1) & kTableMask;
      out_.Emit(out_.state, prefix_, width_);
      if (next_ < kCodeLimit) {
        table_[slot] = (key << 12) | next_;
        last_child_[prefix_] = (pixel + 1) << 12 | next_;
        run_top_[pixel] = length + 1;
        run_codes_[pixel * kCodeLimit + length + 1] = static_cast<std::uint16_t>(next_);
        if (next_ == (1u << width_)) ++width_;
        ++next_;
      } else if (ClearWhenFull(at)) {
        out_.Emit(out_.state, clear_, kMaxWidth);
        Restart();
      }
      prefix_ = pixel;
      length = 1;
      ++at;
    }
  }

  // A code was written with all 4096 codes in use; the next string starts
  // at `at`. Whether the table is to be cleared now (FullTableRule). Every
  // code written since the last clear added a string, but this one.
  [[gnu::noinline]] bool ClearWhenFull(const std::uint8_t* at) {
    return !keep_full_ ||
           full_rule_.ClearNow(static_cast<std::size_t>(at - origin_), kCodeLimit - (clear_ + 2) + 1);
  }

  const std::uint32_t min_size_;
  const std::uint32_t clear_;
  std::uint32_t* const table_;
  // Per code: (pixel + 1) << 12 | code of its latest extension; 0 = none.
  std::uint32_t* const last_child_;
  // Strings of one pixel value p repeated k times: run_codes_[p * 4096 + k]
  // is the code for k = 2 .. run_top_[p], the longest known (p alone is
  // code p).
  std::uint16_t* const run_codes_;
  std::array<std::uint32_t, 256> run_top_{};
  // Not 0 when a row ended inside a run: the current string is one pixel
  // value p repeated k times, k << 8 | p.
  std::uint32_t run_ = 0;
  CodePacker& out_;
  std::uint32_t prefix_ = 0;
  std::uint32_t next_ = 0;
  std::uint32_t width_ = 0;
  // Keeping full tables: where the pixels start, and the rule.
  const std::uint8_t* origin_ = nullptr;
  bool keep_full_ = false;
  FullTableRule full_rule_;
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
  if ((bits != 1 && bits != 4 && bits != 8) || pixels.width == 0 || pixels.height == 0) return EncodeStatus::kBadImage;
  std::uint32_t min_code_size = bits >= 2 ? bits : 2;
  if (pixels.code_size != 0) {
    if (bits != 8 || pixels.code_size < 2 || pixels.code_size > 8) return EncodeStatus::kBadImage;
    min_code_size = pixels.code_size;
  }

  std::unique_ptr<std::uint32_t[]> table;
  std::unique_ptr<std::uint16_t[]> run_codes;
  std::unique_ptr<std::uint8_t[]> spread;  // one unpacked row for 1 and 4 bits
  try {
    table.reset(new std::uint32_t[kDictionaryWords]);
    // for each pixel value, the code of that value repeated k times (k < 4096);
    // filled as runs grow
    run_codes.reset(new std::uint16_t[(std::size_t{1} << min_code_size) * kCodeLimit]);
    if (bits != 8) spread.reset(new std::uint8_t[pixels.width]);
  } catch (const std::bad_alloc&) {
    return EncodeStatus::kNoMemory;
  }

  const auto code_size_byte = static_cast<std::uint8_t>(min_code_size);
  if (!sink.Output().Write(&code_size_byte, 1)) return EncodeStatus::kWriteFailed;

  CodePacker packer(sink);
  Compressor compressor(min_code_size, table.get(), run_codes.get(), packer);
  bool first = true;
  for (const InterlacePass& pass : RowPasses(interlace)) {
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
      if (packer.Failed()) return EncodeStatus::kWriteFailed;
    }
  }
  compressor.End();
  return packer.Failed() ? EncodeStatus::kWriteFailed : EncodeStatus::kOk;
}

bool EncodePixels(const std::uint8_t* pixels, std::size_t count, unsigned code_size, Bytes& out, bool keep_full,
                  const GiveUp& give_up) {
  MemoryOutput output;
  output.bytes.swap(out);  // appended to, and given back
  try {
    ImageDataSink sink(output);
    if (!sink.Allocate()) throw std::bad_alloc();
    std::unique_ptr<std::uint32_t[]> table(new std::uint32_t[kDictionaryWords]);
    std::unique_ptr<std::uint16_t[]> run_codes(new std::uint16_t[(std::size_t{1} << code_size) * kCodeLimit]);
    output.bytes.push_back(static_cast<std::uint8_t>(code_size));
    CodePacker packer(sink);
    Compressor compressor(code_size, table.get(), run_codes.get(), packer);
    if (keep_full) compressor.KeepFullTables(pixels);
    compressor.Start(pixels[0]);
    if (give_up.limit == nullptr) {
      compressor.Feed(pixels + 1, pixels + count);
    } else {
      // Strings run on across Feed calls, so stretches give the same codes.
      constexpr std::size_t kStretch = 16384;
      for (std::size_t at = 1; at < count; at += kStretch) {
        compressor.Feed(pixels + at, pixels + std::min(count, at + kStretch));
        if (give_up.Now(output.bytes.size() + packer.Buffered())) {
          out.swap(output.bytes);
          return false;
        }
      }
    }
    compressor.End();
    // Memory is all that a MemoryOutput can lack.
    if (packer.Failed() || !sink.Flush()) throw std::bad_alloc();
    output.bytes.push_back(0x00);
  } catch (...) {
    out.swap(output.bytes);
    throw;
  }
  out.swap(output.bytes);
  return true;
}

}  // namespace moyuan::detail
