#include "gif/maker/gif_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "gif/maker/frame_spool.h"
#include "gif/format/block_writer.h"
#include "gif/format/lzw_encoder.h"
#include "gif/maker/maker_optimize.h"
#include "gif/optimize/table_sharing.h"
#include "gif/util/error_text.h"
#include "gif/util/file_io.h"

namespace moyuan::detail {
namespace {

// Sends the blocks assembled in `block` and empties it.
bool WriteBlocks(Bytes& block, ByteOutput& out) {
  const bool ok = out.Write(block.data(), block.size());
  block.clear();
  return ok;
}

// The animation comment, if any, and the trailer.
bool WriteEnd(const GifMakerObject& object, ByteOutput& out) {
  Bytes block;
  if (!object.exposition.empty()) PutComment(block, object.exposition, CommentText::kFirstSubBlock);
  PutTrailer(block);
  return WriteBlocks(block, out);
}

// Where a frame goes and how its table bits are announced.
ImagePlacement Placement(std::uint16_t left, std::uint16_t top, const FrameView& frame, bool local_table,
                         bool interlace) {
  return ImagePlacement{left, top, frame.width, frame.height, local_table, interlace, frame.bits};
}

// Frame i of the object, read from wherever it waits.
// A spooled frame's image data is left in its file when `out` can copy from
// there.
StreamStatus Load(const GifMakerObject& object, std::size_t i, Bytes& scratch, FrameView& view, std::string& error,
                  const ByteOutput& out) {
  return object.LoadFrame(i, scratch, view, error, !out.CanCopyFiles()) ? StreamStatus::kOk : StreamStatus::kInputFailed;
}

StreamStatus WriteImage(const FrameView& frame, ByteOutput& out) {
  const bool ok = frame.image_fd >= 0 ? out.CopyFromFile(frame.image_fd, frame.image_offset, frame.image_size)
                                      : out.Write(frame.image.data(), frame.image.size());
  return ok ? StreamStatus::kOk : StreamStatus::kOutputFailed;
}

// The blocks of stored image i, at least up to the end of its local table
// (all of them when `whole` or when the start does not reach that far).
bool ReadImageHead(const GifMakerObject& object, std::size_t i, bool whole, Bytes& scratch, ByteView& head,
                   std::string& error) {
  const StoredFrame& frame = object.frames[i];
  if (object.spool == nullptr) {
    head = ByteView(frame.image.data(), frame.image.size());
    return true;
  }
  // A descriptor and a full local table after a graphic control extension
  // fit in the first KB unless comments come first.
  constexpr std::size_t kHead = 1024;
  if (!object.spool->Read(frame, whole ? frame.spool_size : kHead, scratch, error)) return false;
  head = ByteView(scratch.data(), scratch.size());
  return true;
}

// Notes every stored image in `sharing` and decides (see TableSharing).
bool PlanTableSharing(const GifMakerObject& object, TableSharing& sharing, std::string& error) {
  Bytes scratch;
  for (std::size_t i = 0; i < object.frames.size(); ++i) {
    ByteView head;
    if (!ReadImageHead(object, i, false, scratch, head, error)) return false;
    if (sharing.Note(head)) continue;
    if (!ReadImageHead(object, i, true, scratch, head, error)) return false;
    if (!sharing.Note(head)) return true;  // not an image as the optimiser writes them: nothing shared
  }
  const Bytes header = OptimizedHeader(object.width, object.depth, false, 0, object.global_colors, object.global_used);
  sharing.Decide(ByteView(header).subspan(13));
  return true;
}

// An optimised animation: the header from its global table, its images as
// they were stored, the animation comment and the trailer. The frame the
// optimiser holds back has been flushed into the images before.
StreamStatus WriteOptimizedStream(const GifMakerObject& object, ByteOutput& out, const SaveProgress& progress,
                                  std::string& error) {
  if (object.optimizer != nullptr && object.optimizer->HoldsSingleFrame()) {
    if (!object.optimizer->WriteSingle(out, object.exposition.substr(0, 255), error)) {
      return error.empty() ? StreamStatus::kOutputFailed : StreamStatus::kInputFailed;
    }
    if (progress) progress(1, 1);
    return StreamStatus::kOk;
  }
  TableSharing sharing;
  if (object.frames.size() >= 2 && !PlanTableSharing(object, sharing, error)) return StreamStatus::kInputFailed;
  const std::vector<std::uint32_t> shared = sharing.GlobalColors();
  const Bytes header = OptimizedHeader(object.width, object.depth, object.loop && object.FrameCount() >= 2,
                                       static_cast<std::uint16_t>(object.loop_count),
                                       sharing.Active() ? shared : object.global_colors,
                                       sharing.Active() ? shared.size() : object.global_used);
  if (!out.Write(header.data(), header.size())) return StreamStatus::kOutputFailed;
  const std::size_t images = object.frames.size();
  Bytes scratch, head_bytes;
  for (std::size_t i = 0; i < images; ++i) {
    const StoredFrame& frame = object.frames[i];
    const std::size_t size = object.spool == nullptr ? frame.image.size() : frame.spool_size;
    bool ok = true;
    if (sharing.Active()) {
      // The image's head rewritten, then the rest as it is.
      const bool copy = object.spool != nullptr && out.CanCopyFiles();
      ByteView head;
      if (!ReadImageHead(object, i, !copy, scratch, head, error) ||
          (head.size() < sharing.HeadSize(i) && !ReadImageHead(object, i, true, scratch, head, error)))
        return StreamStatus::kInputFailed;
      head_bytes.clear();
      const std::size_t rest = sharing.PutHead(i, head, head_bytes);
      ok = out.Write(head_bytes.data(), head_bytes.size()) &&
           (copy ? out.CopyFromFile(object.spool->Fd(), frame.spool_offset + rest, size - rest)
                 : out.Write(head.data() + rest, size - rest));
    } else if (object.spool == nullptr) {
      ok = out.Write(frame.image.data(), size);
    } else if (out.CanCopyFiles()) {
      ok = out.CopyFromFile(object.spool->Fd(), frame.spool_offset, size);
    } else {
      if (!object.spool->Read(frame, size, scratch, error)) return StreamStatus::kInputFailed;
      ok = out.Write(scratch.data(), scratch.size());
    }
    if (!ok) return StreamStatus::kOutputFailed;
    if (progress) progress(i + 1, images);
  }
  return WriteEnd(object, out) ? StreamStatus::kOk : StreamStatus::kOutputFailed;
}

StreamStatus WriteStreamUnguarded(const GifMakerObject& object, ByteOutput& out, const SaveProgress& progress,
                                  std::string& error) {
  if (object.optimized) return WriteOptimizedStream(object, out, progress, error);
  const std::size_t frames = object.FrameCount();
  Bytes scratch;
  FrameView first;
  if (StreamStatus status = Load(object, 0, scratch, first, error, out); status != StreamStatus::kOk) return status;
  const std::uint32_t bits0 = first.bits;
  const bool interlace = object.interlace;

  Bytes block;
  PutHeader(block, object.width, object.depth, bits0);
  PutColorTable(block, first.rgb_table);
  if (frames >= 2 && object.loop) PutLoopExtension(block, static_cast<std::uint16_t>(object.loop_count));
  if (!WriteBlocks(block, out)) return StreamStatus::kOutputFailed;

  if (frames == 1) {
    PutImageDescriptor(block, Placement(0, 0, first, false, interlace));
    if (!WriteBlocks(block, out)) return StreamStatus::kOutputFailed;
    if (StreamStatus status = WriteImage(first, out); status != StreamStatus::kOk) return status;
    if (progress) progress(1, 1);
  } else {
    for (std::size_t i = 0; i < frames; ++i) {
      const FrameRecord& record = object.records[i];
      FrameView frame;
      if (StreamStatus status = Load(object, i, scratch, frame, error, out); status != StreamStatus::kOk) return status;
      PutGraphicControl(block, record.disposal_method, static_cast<std::uint16_t>(record.delay_time),
                        record.transparency != 0, 0);
      if (!record.Comment().empty()) PutComment(block, record.Comment(), CommentText::kFirstSubBlock);
      PutImageDescriptor(block, Placement(static_cast<std::uint16_t>(record.left),
                                          static_cast<std::uint16_t>(record.top), frame, true, interlace));
      PutColorTable(block, frame.rgb_table);
      if (!WriteBlocks(block, out)) return StreamStatus::kOutputFailed;
      if (StreamStatus status = WriteImage(frame, out); status != StreamStatus::kOk) return status;
      if (progress) progress(i + 1, frames);
    }
  }

  return WriteEnd(object, out) ? StreamStatus::kOk : StreamStatus::kOutputFailed;
}

}  // namespace

StreamStatus WriteImageData(const FrameBitmap& bitmap, bool interlace, ByteOutput& out) {
  ImageDataSink sink(out);
  if (!sink.Allocate()) return StreamStatus::kNoMemory;
  const PixelRows pixels{bitmap.Rows(), bitmap.Stride(), bitmap.Width(), bitmap.Height(), bitmap.BitsPerPixel()};
  switch (EncodeImageData(pixels, interlace, sink)) {
    case EncodeStatus::kOk:
      break;
    case EncodeStatus::kWriteFailed:
      return StreamStatus::kOutputFailed;
    case EncodeStatus::kNoMemory:
      return StreamStatus::kNoMemory;
    case EncodeStatus::kBadImage:  // no stored bitmap is like that
      return StreamStatus::kBadFrame;
  }
  // The encoder leaves at most 32767 bytes, so the terminator fits.
  sink.Buffer()[sink.Fill()] = 0x00;
  sink.SetFill(sink.Fill() + 1);
  return sink.Flush() ? StreamStatus::kOk : StreamStatus::kOutputFailed;
}

StreamStatus WriteGifStream(const GifMakerObject& object, ByteOutput& out, std::string& error,
                            const SaveProgress& progress) {
  try {
    return WriteStreamUnguarded(object, out, progress, error);
  } catch (const std::bad_alloc&) {
    return StreamStatus::kNoMemory;
  }
}

bool SaveGif(GifMakerObject& object, const std::string& path, const SaveProgress& progress) noexcept {
  if (object.FrameCount() == 0) {
    object.SetError(kNoFramesYet);
    return false;
  }
  object.last_error.clear();
  if (object.optimizer != nullptr) {
    // The frame held back goes into the stored images first. When that
    // cannot be done because the store itself failed (the caller has been
    // told by the frame that failed), the images stored before still make
    // a whole animation and are saved.
    std::string error;
    if (!object.optimizer->Flush(error) && !(object.spool_failed && !object.frames.empty())) {
      object.SetError(error.empty() ? kUnknownError : error);
      return false;
    }
  }
  if (object.optimized && object.frames.empty() &&
      (object.optimizer == nullptr || !object.optimizer->HoldsSingleFrame())) {
    object.SetError(kNoFramesYet);
    return false;
  }
  try {
    fileio::AtomicFileWriter file;
    FileOutput out(file);
    if (!file.Open(path, out.error)) {
      object.SetError(out.error);
      return false;
    }
    std::string input_error;
    switch (WriteGifStream(object, out, input_error, progress)) {
      case StreamStatus::kOk:
        break;
      case StreamStatus::kInputFailed:
        object.SetError(input_error);
        return false;
      case StreamStatus::kOutputFailed:
        object.SetError(out.error);
        return false;  // the writer drops its temporary file
      case StreamStatus::kNoMemory:
        object.SetError(kNoMemoryForEncoder);
        return false;
      case StreamStatus::kBadFrame:
        object.SetError(kUnknownError);
        return false;
    }
    if (!file.Commit(out.error)) {
      object.SetError(out.error);
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    object.SetError(kNoMemoryForEncoder);
    return false;
  } catch (...) {
    object.SetError(kUnknownError);
    return false;
  }
}

}  // namespace moyuan::detail
