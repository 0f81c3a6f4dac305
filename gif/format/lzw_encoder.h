// GIF LZW compression of one image: the minimum code size byte and the
// variable-length code stream (12-bit limit, clear code when all 4096 codes
// are taken) packed least significant bit first into data sub-blocks of at
// most 255 bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gif/format/byte_output.h"

namespace moyuan::detail {

// Pixel rows of one image, stored bottom row first, each row `stride`
// bytes; `bits` is 1, 4 or 8 (1 and 4 pack pixels from the most
// significant bits of each byte down). Padding after a row's pixels is
// never read.
struct PixelRows {
  const std::uint8_t* rows = nullptr;
  std::size_t stride = 0;
  std::uint32_t width = 0;   // 1..65535
  std::uint32_t height = 0;  // 1..65535
  std::uint32_t bits = 8;
  // For 8-bit rows whose values all lie below 2^code_size: the LZW minimum
  // code size to use (2 to 8); 0 takes it from `bits`.
  std::uint32_t code_size = 0;
};

// Where the sub-blocks of one image gather before they go to the output in
// large writes: a 32 KB buffer, written out whenever a sub-block closes
// with 32512 bytes or more waiting.
class ImageDataSink {
 public:
  static constexpr std::size_t kBufferSize = 32768;
  static constexpr std::size_t kFlushAt = kBufferSize - 256;

  explicit ImageDataSink(ByteOutput& output) : output_(output) {}

  // Gets the buffer; false when there is no memory for it.
  bool Allocate() noexcept;

  ByteOutput& Output() { return output_; }
  std::uint8_t* Buffer() { return buffer_.get(); }
  std::size_t Fill() const { return fill_; }
  void SetFill(std::size_t fill) { fill_ = fill; }

  // Writes out what the buffer holds and empties it.
  bool Flush();

 private:
  ByteOutput& output_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t fill_ = 0;
};

enum class EncodeStatus {
  kOk,
  kWriteFailed,
  kNoMemory,
  kBadImage,  // no pixels, or bits other than 1, 4 and 8: nothing written
};

// Encodes the image: writes the minimum code size byte to the sink's
// output, then sub-blocks through the sink; the last sub-blocks stay in the
// sink's buffer for the caller to flush before the block terminator. Rows
// go top to bottom, or in the four interlace passes (0,8), (4,8), (2,4),
// (1,2) when `interlace`. The sink must be allocated and empty.
EncodeStatus EncodeImageData(const PixelRows& pixels, bool interlace, ImageDataSink& sink);

// Once all 4096 codes are in use, a compressor that keeps a full table goes
// on with it, without a clear code, while it compresses well: every
// kFullTableCheckCodes codes it clears when those covered fewer than
// kFullTableKeepFactor times the pixels per code that building the table
// reached. Near the end of an image, and where the picture goes on like the
// part the table was built on, this saves rebuilding a table.
inline constexpr std::uint32_t kFullTableCheckCodes = 128;
inline constexpr double kFullTableKeepFactor = 1.7;

// That rule, for one image: asked each time a code is written with all
// 4096 codes in use, whether to clear the table now.
class FullTableRule {
 public:
  // `position`: the pixel the next string starts at; `codes`: the codes
  // written since the table was last cleared, this one included.
  bool ClearNow(std::size_t position, std::size_t codes) {
    if (!full_) {
      full_ = true;
      builtRate_ = static_cast<double>(position - built_) / static_cast<double>(codes);
      checkFrom_ = position;
      checkCodes_ = 0;
      return false;
    }
    if (++checkCodes_ < kFullTableCheckCodes) return false;
    const bool keep =
        static_cast<double>(position - checkFrom_) >= kFullTableKeepFactor * builtRate_ * kFullTableCheckCodes;
    checkFrom_ = position;
    checkCodes_ = 0;
    if (keep) return false;
    full_ = false;
    built_ = position;
    return true;
  }

 private:
  bool full_ = false;
  std::size_t built_ = 0;      // where the table began
  double builtRate_ = 0;       // the pixels per code building it reached
  std::size_t checkFrom_ = 0;  // where the check counts from
  std::uint32_t checkCodes_ = 0;
};

// When a compression whose result is compared with another's may stop:
// once its output's size plus `extra` reaches `*limit` (exceeds it, when
// it would win a tie), it can only end at least that large. `*limit` may
// be lowered meanwhile, by another thread too. Data is only ever
// appended, so the test is exact, not a guess.
struct GiveUp {
  const std::atomic<std::size_t>* limit = nullptr;  // none: never
  std::size_t extra = 0;
  bool wins_ties = false;

  bool Now(std::size_t appended) const {
    if (limit == nullptr) return false;
    const std::size_t size = appended + extra, at = limit->load(std::memory_order_relaxed);
    return wins_ties ? size > at : size >= at;
  }
};

// Appends the whole image data (minimum code size, sub-blocks, block
// terminator) of `count` pixels, 1 or more, each below 2^code_size (2 to
// 8), to `out`. With `keep_full` a full table is kept while it compresses
// well (above), as the optimiser's choice compressor does; else it is
// cleared at once, as EncodeImageData does. False when it stopped as
// `give_up` allows (`out` then holds a part of the data). Throws
// std::bad_alloc.
bool EncodePixels(const std::uint8_t* pixels, std::size_t count, unsigned code_size, Bytes& out, bool keep_full,
                  const GiveUp& give_up = {});

}  // namespace moyuan::detail
