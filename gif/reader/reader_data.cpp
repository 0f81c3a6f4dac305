// GetGifData: frame 0 is the whole (edited) file, frames from 1 are BMPs.
#include <cerrno>
#include <new>

#include "gif/reader/frame_extract.h"
#include "gif/reader/reader_command.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_reader.h"

namespace moyuan {

Bytes GifReader::GetGifData(std::int32_t frame_index) {
  if (object_ == nullptr || !detail::RequireLoaded(*object_)) return {};
  detail::GifReaderObject& reader = *object_;
  // A lowest of 0 lets frame 0 through, and frame 0 means the whole file.
  if (!detail::RequireFrame(reader, frame_index, 0)) return {};
  reader.LastError.clear();
  Bytes result;
  if (frame_index == 0) {
    try {
      // Frame 0 is a copy of the loaded bytes with every edit made so far.
      result = reader.GifBytes;
    } catch (const std::bad_alloc&) {
      detail::SetError(reader.LastError, fileio::DescribeError(ENOMEM));
    }
    return result;
  }
  std::string error;
  // Frames from 1 are turned into a BMP in result; on failure the extractor's text becomes the
  // error and nothing is returned.
  if (!detail::ExtractFrame(reader, frame_index, result, error)) {
    detail::SetError(reader.LastError, error);
    return {};
  }
  return result;
}

}  // namespace moyuan
