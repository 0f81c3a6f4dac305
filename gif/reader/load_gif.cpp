// LoadGif: the acceptance tests in their order, then the block walk.
//
// Which failures keep an earlier file: everything decided before the new
// content is read (no source, a short file or short data, a file that cannot
// be opened or sized, and for data also the signature and version tests).
// A file from a path replaces the earlier one as soon as it is read, so a
// read error or a failed signature or version test leaves nothing loaded.
//
// Offsets into the file are kept in 32 bits: content of 4 GiB or more is
// refused with the system's "file too large" text before anything is
// unloaded. No memory for the content or its index gives the system's
// "cannot allocate memory" text.
#include <cerrno>
#include <new>

#include "gif/reader/block_walk.h"
#include "gif/reader/reader_object.h"
#include "gif/util/file_io.h"

namespace moyuan {
namespace {

using detail::GifReaderObject;

constexpr std::uint64_t kMaxGifBytes = 0xFFFFFFFFu;

std::uint8_t Lower(std::uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 32) : c; }

bool Matches(ByteView bytes, std::size_t at, const char* text) {
  for (std::size_t i = 0; text[i] != '\0'; ++i)
    if (Lower(bytes[at + i]) != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}

// The signature, "GIF" in any letter case.
bool HasSignature(ByteView bytes) { return Matches(bytes, 0, "gif"); }

// The version, "87a" or "89a" in any letter case.
bool HasVersion(ByteView bytes) { return Matches(bytes, 3, "87a") || Matches(bytes, 3, "89a"); }

// The block walk; an index that cannot get memory leaves nothing loaded.
bool Walk(GifReaderObject& reader) {
  try {
    return detail::RunBlockWalk(reader);
  } catch (const std::bad_alloc&) {
    reader.Unload();
    detail::SetError(reader.last_error, fileio::DescribeError(ENOMEM));
    return false;
  }
}

bool LoadFromData(GifReaderObject& reader, ByteView data) {
  if (data.size() < detail::kMinGifSize) {
    detail::SetError(reader.last_error, detail::kTooShort);
    return false;
  }
  if (!HasSignature(data)) {
    detail::SetError(reader.last_error, detail::kNotGif);
    return false;
  }
  if (!HasVersion(data)) {
    detail::SetError(reader.last_error, detail::kBadVersion);
    return false;
  }
  if (data.size() > kMaxGifBytes) {
    detail::SetError(reader.last_error, fileio::DescribeError(EFBIG));
    return false;
  }
  // Copied before unloading, so that data that happens to be a view of the
  // loaded bytes stays valid while it is copied.
  Bytes copy(data.begin(), data.end());
  reader.Unload();
  reader.gif_bytes = std::move(copy);
  reader.loaded = true;
  reader.last_error.clear();
  return Walk(reader);
}

bool LoadFromPath(GifReaderObject& reader, const std::string& path) {
  reader.last_error.clear();
  fileio::InputFile file;
  std::string error;
  std::uint64_t size = 0;
  if (!file.Open(path, error) || !file.Size(size, error)) {
    detail::SetError(reader.last_error, error);
    return false;
  }
  if (size < detail::kMinGifSize) {
    file.Close();
    detail::SetError(reader.last_error, detail::kTooShort);
    return false;
  }
  if (size > kMaxGifBytes) {
    detail::SetError(reader.last_error, fileio::DescribeError(EFBIG));
    return false;
  }
  reader.Unload();
  Bytes content;
  if (!file.ReadAll(size, content, error)) {
    detail::SetError(reader.last_error, error);
    return false;
  }
  file.Close();
  if (content.size() < detail::kMinGifSize) {  // the file shrank while it was read
    detail::SetError(reader.last_error, detail::kTooShort);
    return false;
  }
  reader.gif_bytes = std::move(content);
  reader.loaded = true;
  if (!HasSignature(reader.View())) {
    reader.Unload();
    detail::SetError(reader.last_error, detail::kNotGif);
    return false;
  }
  if (!HasVersion(reader.View())) {
    reader.Unload();
    detail::SetError(reader.last_error, detail::kBadVersion);
    return false;
  }
  return Walk(reader);
}

}  // namespace

bool detail::LoadGifData(GifReaderObject& reader, ByteView data) { return LoadFromData(reader, data); }

bool detail::LoadGifFile(GifReaderObject& reader, const std::string& path) { return LoadFromPath(reader, path); }

}  // namespace moyuan
