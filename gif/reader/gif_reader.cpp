// The GifReader handle: lifecycle and error reporting. The other commands
// live in load_gif.cpp, reader_queries.cpp, reader_edits.cpp,
// reader_data.cpp and reader_save.cpp.
#include "moyuan/gif_reader.h"

#include <new>

#include "gif/reader/reader_object.h"

namespace moyuan {

GifReader::GifReader() = default;
GifReader::~GifReader() = default;
GifReader::GifReader(GifReader&&) noexcept = default;
GifReader& GifReader::operator=(GifReader&&) noexcept = default;

bool GifReader::Create() {
  object_.reset();
  object_.reset(new (std::nothrow) detail::GifReaderObject());
  return object_ != nullptr;
}

void GifReader::Clear() { object_.reset(); }

std::string GifReader::GetError() const {
  if (object_ == nullptr) return kNotCreated;
  return object_->LastError;
}

}  // namespace moyuan
