// SaveGif: the composed animation as a GIF89a stream.
#pragma once

#include <string>

#include "gif/format/byte_output.h"
#include "gif/maker/maker_object.h"

namespace moyuan::detail {

// OutputFailed: the destination refused bytes; InputFailed: a spooled frame
// could not be read back.
enum class StreamStatus { kOk, kOutputFailed, kInputFailed, kNoMemory, kBadFrame };


// Writes one frame's image data: the LZW minimum code size, the data
// sub-blocks and the block terminator. Per-frame working memory (the output
// buffer, the encoder's tables) lives only during the call.
StreamStatus WriteImageData(const FrameBitmap& bitmap, bool interlace, ByteOutput& out);

// Writes every block of the file for the object's frames (at least one):
// header, logical screen, global colour table from the first frame, the
// looping extension (two or more frames with LOOP), each frame, the
// animation comment and the trailer. The frames' image data, compressed
// when they were added, is copied as it is. InputFailed leaves the reason
// in `error`.
StreamStatus WriteGifStream(const GifMakerObject& object, ByteOutput& out, std::string& error,
                            const SaveProgress& progress = {});

// The SaveGif command on a created object. The file is written beside the
// target and renamed over it only when complete, so a failed save leaves
// an existing file as it was and no partial file behind. Never throws.
bool SaveGif(GifMakerObject& object, const std::string& path, const SaveProgress& progress = {}) noexcept;

}  // namespace moyuan::detail
