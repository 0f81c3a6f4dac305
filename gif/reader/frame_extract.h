// One frame of the loaded file as a BMP file image.
#pragma once

#include <cstdint>
#include <string>

#include "gif/reader/reader_object.h"

namespace moyuan::detail {

// Largest BMP that ExtractFrame builds.
inline constexpr std::uint64_t kMaxBmpBytes = std::uint64_t{1} << 30;

// Builds the BMP of frame `frameNumber` (1 to the frame count) into `out`.
// `out` is left empty when the frame's image descriptor is not found. False,
// with the system's description in `error`, when the BMP cannot be made.
bool ExtractFrame(const GifReaderObject& reader, std::int32_t frameNumber, Bytes& out, std::string& error);

}  // namespace moyuan::detail
