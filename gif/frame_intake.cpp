/*
 * Adds one frame to a maker object. The picture comes from a file path or from the caller's bytes;
 * it is decoded to a true-colour image, its size is checked, it is reduced to an 8-bit bitmap, and
 * it is appended with a record built from the FrameInfo. Each failure sets a message on the object
 * and returns false, and AddFrame turns any exception into such a failure. Right after the first
 * frame is appended, a zero screen width or depth takes the picture's size.
 */
#include "gif/frame_intake.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "gif/color_reduction.h"
#include "gif/picture/picture.h"
#include "gif/util/file_io.h"

namespace moyuan::detail {
namespace {

// Reads the picture file into `bytes`. False with LastError set on failure.
bool ReadPictureFile(GifMakerObject& object, const std::string& path, Bytes& bytes) {
  fileio::InputFile file;
  std::string error;
  std::uint64_t size = 0;
  // An open or size failure that leaves the error text empty is reported as the generic unknown
  // error.
  if (!file.Open(path, error) || !file.Size(size, error)) {
    object.SetError(error.empty() ? fileio::kUnknownError : error);
    return false;
  }
  // The size limit is checked before any memory is reserved for the file.
  if (size > kMaxPictureFile) {
    object.SetError(kPictureTooLarge);
    return false;
  }
  try {
    // reserve can throw length_error as well as bad_alloc, and both give the same no-memory
    // message.
    bytes.reserve(static_cast<std::size_t>(size));  // ReadAll then needs no more
  } catch (const std::bad_alloc&) {
    object.SetError(kNoMemoryForFile);
    return false;
  } catch (const std::length_error&) {
    object.SetError(kNoMemoryForFile);
    return false;
  }
  if (!file.ReadAll(size, bytes, error)) {
    object.SetError(error.empty() ? fileio::kUnknownError : error);
    return false;
  }
  return true;
}

// The message for a picture the decoder refused; null on success.
const char* DecodeFailure(picture::DecodeStatus status) {
  // NotAPicture, and any status not listed, give the unreadable-picture message.
  switch (status) {
    case picture::DecodeStatus::Ok:
      return nullptr;
    case picture::DecodeStatus::TooWide:
      return kPictureTooWide;
    case picture::DecodeStatus::TooLarge:
      return kPictureTooLarge;
    case picture::DecodeStatus::NoMemory:
      return kNoMemoryForBitmap;
    case picture::DecodeStatus::NotAPicture:
      break;
  }
  return kPictureUnreadable;
}

FrameRecord MakeRecord(const FrameInfo& frame) {
  FrameRecord record;
  record.DelayTime = frame.DelayTime;
  record.Left = frame.Left;
  record.Top = frame.Top;
  record.DisposalMethod = frame.DisposalMethod;
  record.Transparency = frame.Transparency ? 1 : 0;
  // The exposition is cut to 255 bytes and then NUL-terminated at that length.
  const std::size_t length = std::min<std::size_t>(frame.exposition.size(), 255);
  std::memcpy(record.comment, frame.exposition.data(), length);
  record.comment[length] = '\0';
  return record;
}

bool AddFrameUnguarded(GifMakerObject& object, const FrameInfo& frame,
                       const std::optional<std::string>& path, std::optional<ByteView> data) {
  // A path, even an empty one, is the source; data is then ignored.
  Bytes file_bytes;
  ByteView source;
  if (path.has_value()) {
    object.LastError.clear();
    if (!ReadPictureFile(object, *path, file_bytes)) return false;
    source = file_bytes;
  } else if (!data.has_value()) {
    object.SetError(kNoPictureSource);
    return false;
  } else if (data->size() < kMinPictureData) {
    object.SetError(kNotPictureData);
    return false;
  } else {
    object.LastError.clear();
    source = *data;
  }

  // The image's rows may point into `source`, which outlives it here.
  picture::TrueColorImage image;
  // DecodeFailure returns null only for Ok, so this branch runs only when decoding failed.
  if (const char* failure = DecodeFailure(picture::DecodePicture(source, image))) {
    object.SetError(failure);
    return false;
  }
  // A picture that decodes as Ok but has no width or no height still counts as unreadable.
  if (image.width == 0 || image.height == 0) {
    object.SetError(kPictureUnreadable);
    return false;
  }
  if (image.width > picture::kMaxSide || image.height > picture::kMaxSide) {
    object.SetError(kPictureTooWide);
    return false;
  }

  FrameBitmap bitmap;
  try {
    bitmap = FrameBitmap::Make8Bit(image.width, image.height);
  } catch (const std::bad_alloc&) {
    object.SetError(kNoMemoryForBitmap);
    return false;
  }
  ReduceColors(image, frame.Dither, bitmap);

  // The frame list changes only here, so every earlier failure leaves the object's frames as they
  // were.
  if (!object.AppendFrame(MakeRecord(frame), std::move(bitmap))) {
    object.SetError(kNoMemoryForFrameRecord);
    return false;
  }
  // FrameCount() is 1 only right after the first frame is appended; a width or depth set earlier
  // by Create is kept.
  if (object.FrameCount() == 1) {
    if (object.Width == 0) object.Width = static_cast<std::uint16_t>(image.width);
    if (object.Depth == 0) object.Depth = static_cast<std::uint16_t>(image.height);
  }
  return true;
}

}  // namespace

bool AddFrame(GifMakerObject& object, const FrameInfo& frame, const std::optional<std::string>& path,
              std::optional<ByteView> data) noexcept {
  // The function is noexcept, so every exception from the work becomes a message and a false
  // result.
  try {
    return AddFrameUnguarded(object, frame, path, data);
  } catch (const std::bad_alloc&) {
    // Only working memory can run out past the steps above; the frame
    // list is untouched until the final append.
    object.SetError(kNoMemoryForBitmap);
    return false;
  } catch (...) {
    object.SetError(fileio::kUnknownError);
    return false;
  }
}

}  // namespace moyuan::detail
