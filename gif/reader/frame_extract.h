// One frame of the loaded file as a BMP file image.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gif/reader/reader_object.h"

namespace moyuan::detail {

// Largest BMP that ExtractFrame builds.
inline constexpr std::uint64_t kMaxBmpBytes = std::uint64_t{1} << 30;

// Whether a frame would need more memory than the reader gives one: more
// than kMaxBmpBytes, or (beyond 16 Mpixels) more pixels than the data left in
// the file could produce.
bool FrameTooLarge(std::uint64_t bytes_needed, std::uint64_t pixels, std::uint64_t data_left);

// Builds the BMP of frame `frame_number` (1 to the frame count) into `out`.
// `out` is left empty when the frame's image descriptor is not found. False,
// with the system's description in `error`, when the BMP cannot be made.
// `verdict`, when given and the BMP was made (or the descriptor not found),
// gets what CheckFrameData would answer.
bool ExtractFrame(const GifReaderObject& reader, std::int32_t frame_number, Bytes& out, std::string& error,
                  Error* verdict = nullptr);

// Whether frame `frame_number` (1 to the frame count) decodes whole, without
// keeping its pixels: kOk; kFrameIncomplete when its image data ends before
// its last pixel; kFrameBadCode when the data holds a code the decoder has
// to guess (see lzw_decoder.cpp); kFrameDamaged when its image descriptor is
// not found. Any frame can be checked, whatever its size.
Error CheckFrameData(const GifReaderObject& reader, std::int32_t frame_number);

// Frame `frame_number` (1 to the frame count) as ExtractFrame's BMP holds it,
// for callers that want its colours rather than a file: the same size and
// colour table, but one palette index per pixel; every index has an entry
// in `table`, black beyond the frame's `entries`, as in the BMP.
struct FrameIndices {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // bytes per row, a multiple of 4
  unsigned entries = 0;      // of the table: 2, 16 or 256
  std::array<std::uint8_t, 256 * 4> table{};  // blue, green, red, 0 per entry
  Bytes rows;  // height rows of `stride` bytes, bottom row first
};

enum class FrameIndexStatus { kOk, kNotFound, kTooLarge, kNoMemory };

// NotFound: the frame's image descriptor is not found (ExtractFrame gives no
// BMP); TooLarge: ExtractFrame would refuse it with "file too large".
FrameIndexStatus ExtractFrameIndices(const GifReaderObject& reader, std::int32_t frame_number, FrameIndices& out);

}  // namespace moyuan::detail
