// SaveGif: the loaded bytes with every edit, written out as they stand. The
// new file is written beside the target and renamed over it only once it is
// complete, so a save that fails midway leaves an existing file untouched.
#include "gif/reader/reader_command.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_reader.h"

namespace moyuan {

bool GifReader::SaveGif(const std::string& path) {
  if (object_ == nullptr || !detail::RequireLoaded(*object_)) return false;
  detail::GifReaderObject& reader = *object_;
  reader.LastError.clear();
  std::string error;
  if (!fileio::WriteWholeFile(path, reader.View(), error)) {
    detail::SetError(reader.LastError, error);
    return false;
  }
  return true;
}

}  // namespace moyuan
