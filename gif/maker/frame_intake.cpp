/*
 * Turns a picture, from a file or from memory, into the next frame of the animation in two stages.
 * PrepareFrame reads, decodes and reduces the picture into a PreparedFrameData without touching
 * the maker object. AppendPreparedFrame then stores that frame in the object, either through the
 * optimiser or as a compressed image with its colour table. EncodeAhead and ComposeAhead may fill
 * a prepared frame's compressed bytes or true-colour screen beforehand. A FineColors frame leaves
 * preparation with its analysis still in `fine`, and its palette is chosen against the object's
 * last fine palette when it is appended.
 */
#include "gif/maker/frame_intake.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "gif/format/byte_output.h"
#include "gif/color/color_reduction.h"
#include "gif/color/fine_colors.h"
#include "gif/maker/gif_writer.h"
#include "gif/maker/maker_optimize.h"
#include "gif/picture/picture.h"
#include "gif/util/file_io.h"

namespace moyuan::detail {
namespace {

// Reads the picture file into `bytes`. False with `error` set on failure.
bool ReadPictureFile(const std::string& path, Bytes& bytes, std::string& error) {
  fileio::InputFile file;
  std::uint64_t size = 0;
  if (!file.Open(path, error) || !file.Size(size, error)) {
    SetError(error, error);
    return false;
  }
  // A file above kMaxPictureFile is refused before any memory is taken for its bytes.
  if (size > kMaxPictureFile) {
    SetError(error, kPictureTooLarge);
    return false;
  }
  try {
    bytes.reserve(static_cast<std::size_t>(size));  // ReadAll then needs no more
  } catch (const std::bad_alloc&) {
    SetError(error, kNoMemoryForFile);
    return false;
  } catch (const std::length_error&) {
    SetError(error, kNoMemoryForFile);
    return false;
  }
  if (!file.ReadAll(size, bytes, error)) {
    SetError(error, error);
    return false;
  }
  return true;
}

// The message for a picture the decoder refused; null on success.
const char* DecodeFailure(picture::DecodeStatus status) {
  // kNotAPicture and any status not listed here end up as kPictureUnreadable.
  switch (status) {
    case picture::DecodeStatus::kOk:
      return nullptr;
    case picture::DecodeStatus::kTooWide:
      return kPictureTooWide;
    case picture::DecodeStatus::kTooLarge:
      return kPictureTooLarge;
    case picture::DecodeStatus::kNoMemory:
      return kNoMemoryForBitmap;
    case picture::DecodeStatus::kNotAPicture:
      break;
  }
  return kPictureUnreadable;
}

FrameRecord MakeRecord(const FrameInfo& frame) {
  FrameRecord record;
  record.delay_time = frame.DelayTime;
  record.left = frame.Left;
  record.top = frame.Top;
  record.disposal_method = frame.DisposalMethod;
  record.transparency = frame.Transparency ? 1 : 0;
  // The exposition is cut to 255 bytes, and the terminator follows them, so record.comment must
  // hold 256; a 300-byte exposition keeps its first 255.
  const std::size_t length = std::min<std::size_t>(frame.exposition.size(), 255);
  std::memcpy(record.comment, frame.exposition.data(), length);
  record.comment[length] = '\0';
  return record;
}

bool PrepareFrameUnguarded(const FrameInfo& frame, const std::optional<std::string>& path,
                           std::optional<ByteView> data, PreparedFrameData& out, std::string& error) {
  // A path, even an empty one, is the source; data is then ignored.
  Bytes file_bytes;
  ByteView source;
  if (path.has_value()) {
    error.clear();
    if (!ReadPictureFile(*path, file_bytes, error)) return false;
    source = file_bytes;
  } else if (!data.has_value()) {
    SetError(error, kNoPictureSource);
    return false;
  } else if (data->size() < kMinPictureData) {
    SetError(error, kNotPictureData);
    return false;
  } else {
    error.clear();
    source = *data;
  }

  // The image's rows may point into `source`, which outlives it here.
  picture::TrueColorImage image;
  if (const char* failure = DecodeFailure(picture::DecodePicture(source, image))) {
    SetError(error, failure);
    return false;
  }
  // A picture the decoder accepted with a zero side is still refused as unreadable.
  if (image.width == 0 || image.height == 0) {
    SetError(error, kPictureUnreadable);
    return false;
  }
  if (image.width > picture::kMaxSide || image.height > picture::kMaxSide) {
    SetError(error, kPictureTooWide);
    return false;
  }

  // Only bad_alloc is caught here; any other exception reaches the catch in PrepareFrame.
  FrameBitmap bitmap;
  try {
    bitmap = FrameBitmap::Make8Bit(image.width, image.height);
  } catch (const std::bad_alloc&) {
    SetError(error, kNoMemoryForBitmap);
    return false;
  }
  std::unique_ptr<FineAnalysis> fine;
  // A FineColors frame only gets its analysis here and its bitmap stays unfilled until a palette
  // is chosen; otherwise ReduceColors fills the bitmap now, with the frame's Dither setting.
  if (frame.FineColors) {
    fine = std::make_unique<FineAnalysis>();
    AnalyzeFine(image, *fine);
  } else {
    ReduceColors(image, frame.Dither, bitmap);
  }

  // `out` is written only after every step has succeeded, so a refused picture leaves it as it
  // was; encoded and fine_palette are reset so nothing from an earlier use of `out` survives.
  out.record = MakeRecord(frame);
  out.bitmap = std::move(bitmap);
  out.encoded = EncodedImage{};
  out.fine = std::move(fine);
  out.fine_palette.reset();
  return true;
}

}  // namespace

PreparedFrameData::PreparedFrameData() = default;
PreparedFrameData::~PreparedFrameData() = default;

// ChooseFine picks the palette against `previous`, MapFine then fills the bitmap, and clearing
// `fine` marks the frame as finished for EncodeAhead, ComposeAhead and AppendPreparedFrame.
void FinishFineFrame(PreparedFrameData& frame, const std::shared_ptr<const FinePalette>& previous) {
  FineChoice choice;
  ChooseFine(*frame.fine, previous, choice);
  MapFine(*frame.fine, choice, frame.bitmap);
  frame.fine_palette = std::move(choice.palette);
  frame.fine.reset();
}

bool PrepareFrame(const FrameInfo& frame, const std::optional<std::string>& path, std::optional<ByteView> data,
                  PreparedFrameData& out, std::string& error) noexcept {
  try {
    return PrepareFrameUnguarded(frame, path, data, out, error);
  } catch (const std::bad_alloc&) {
    // Only working memory can run out past the steps above.
    SetError(error, kNoMemoryForBitmap);
    return false;
  } catch (...) {
    SetError(error, kUnknownError);
    return false;
  }
}

void EncodeAhead(PreparedFrameData& frame, bool interlace) noexcept {
  // An empty bitmap, or a fine frame whose pixels are not mapped yet, has nothing to compress.
  if (frame.bitmap.Empty() || frame.fine != nullptr) return;
  try {
    MemoryOutput out;
    if (WriteImageData(frame.bitmap, interlace, out) != StreamStatus::kOk) return;
    frame.encoded.bytes = std::move(out.bytes);
    // The interlacing is kept with the bytes so that AppendPreparedFrame can tell whether they fit
    // the object.
    frame.encoded.interlace = interlace;
  } catch (...) {
    // Nothing kept: SaveGif compresses the frame itself.
  }
}

namespace {

// AppendPreparedFrame with optimised saving: the frame goes to the
// optimiser, which stores images as it makes them.
bool AppendOptimized(GifMakerObject& object, PreparedFrameData& frame) noexcept {
  if (object.optimizer == nullptr) {
    object.SetError(kOptimizedClosed);
    return false;
  }
  // The size is taken now because the bitmap is cleared once the optimiser has it.
  const auto width = static_cast<std::uint16_t>(frame.bitmap.Width());
  const auto height = static_cast<std::uint16_t>(frame.bitmap.Height());
  std::string error;
  if (!object.optimizer->Add(frame.record, frame.bitmap, &frame.true_colors, error)) {
    // An empty message from the optimiser is reported as lack of memory for the frame record.
    object.SetError(error.empty() ? std::string_view(kNoMemoryForFrameRecord) : std::string_view(error));
    return false;
  }
  frame.bitmap = FrameBitmap();
  frame.encoded = EncodedImage();
  KeepScreen(frame.true_colors);  // the screen the frame replaced, for the next frames
  object.last_error.clear();
  object.fine_palette = std::move(frame.fine_palette);
  // Only the first frame fixes the logical screen, and only the sides still left at zero.
  if (object.FrameCount() == 1) {
    if (object.width == 0) object.width = width;
    if (object.depth == 0) object.depth = height;
  }
  return true;
}

}  // namespace

void ComposeAhead(PreparedFrameData& frame) noexcept {
  if (frame.bitmap.Empty() || frame.fine != nullptr) return;
  try {
    TrueColors(frame.bitmap, frame.true_colors);
  } catch (...) {
    // Swapping with an empty screen frees whatever was partly built and leaves true_colors empty.
    TrueColorScreen().swap(frame.true_colors);
  }
}

bool AppendPreparedFrame(GifMakerObject& object, PreparedFrameData& frame) noexcept {
  if (frame.fine != nullptr) {
    try {
      // A pending fine frame is finished against the palette of the last frame appended to this
      // object.
      FinishFineFrame(frame, object.fine_palette);
    } catch (...) {
      object.SetError(kNoMemoryForBitmap);
      return false;
    }
  }
  if (object.optimized) return AppendOptimized(object, frame);
  const FrameBitmap& bitmap = frame.bitmap;
  StoredFrame stored;
  std::string error;
  try {
    stored.width = static_cast<std::uint16_t>(bitmap.Width());
    stored.height = static_cast<std::uint16_t>(bitmap.Height());
    stored.bits = static_cast<std::uint8_t>(bitmap.BitsPerPixel());
    // The colour table has four bytes per entry and 2^bits entries: 8 bits gives 4 << 8 = 1024
    // bytes.
    stored.color_table.assign(bitmap.ColorTable(), bitmap.ColorTable() + (std::size_t{4} << stored.bits));
    // Bytes from EncodeAhead are used only when made with the object's interlacing; otherwise the
    // bitmap is compressed again.
    if (!frame.encoded.bytes.empty() && frame.encoded.interlace == object.interlace) {
      stored.image = std::move(frame.encoded.bytes);
    } else {
      MemoryOutput out;
      if (WriteImageData(bitmap, object.interlace, out) != StreamStatus::kOk) {
        object.SetError(kNoMemoryForEncoder);
        return false;
      }
      stored.image = std::move(out.bytes);
    }
  } catch (const std::bad_alloc&) {
    object.SetError(kNoMemoryForEncoder);
    return false;
  }
  if (!object.AppendFrame(frame.record, stored, error)) {
    // On failure the compressed image goes back into `frame.encoded`, with the object's
    // interlacing, so that a retry on this object need not compress again.
    if (!stored.image.empty() && frame.encoded.bytes.empty()) {
      frame.encoded.bytes = std::move(stored.image);  // made for this animation: kept for a retry
      frame.encoded.interlace = object.interlace;
    }
    // A message from AppendFrame marks the spool as failed; an empty one means memory ran short.
    object.spool_failed = !error.empty();
    object.SetError(error.empty() ? std::string_view(kNoMemoryForFrameRecord) : std::string_view(error));
    return false;
  }
  // The 8-bit bitmap is not needed once its image data is stored.
  frame.bitmap = FrameBitmap();
  frame.encoded = EncodedImage();
  object.last_error.clear();
  object.fine_palette = std::move(frame.fine_palette);
  if (object.FrameCount() == 1) {
    if (object.width == 0) object.width = stored.width;
    if (object.depth == 0) object.depth = stored.height;
  }
  return true;
}

bool AddFrame(GifMakerObject& object, const FrameInfo& frame, const std::optional<std::string>& path,
              std::optional<ByteView> data) noexcept {
  // The object's own message text takes the preparation's outcome, as the
  // command sets LastError in each of its steps.
  PreparedFrameData prepared;
  // The preparation writes straight into the object's LastError text.
  if (!PrepareFrame(frame, path, data, prepared, object.last_error)) return false;
  return AppendPreparedFrame(object, prepared);
}

}  // namespace moyuan::detail
