// The GifMaker handle: lifecycle commands and error reporting. AddFrame, its
// two halves PrepareFrame and AddPreparedFrame, and SaveGif do their work in
// frame_intake.cpp and gif_writer.cpp.
#include "gif/gif.h"

#include <new>

#include "gif/frame_intake.h"
#include "gif/gif_writer.h"
#include "gif/maker_object.h"

namespace moyuan {

PreparedFrame::PreparedFrame() = default;
PreparedFrame::~PreparedFrame() = default;
PreparedFrame::PreparedFrame(PreparedFrame&&) noexcept = default;
PreparedFrame& PreparedFrame::operator=(PreparedFrame&&) noexcept = default;

GifMaker::GifMaker() = default;
GifMaker::~GifMaker() = default;
GifMaker::GifMaker(GifMaker&&) noexcept = default;
GifMaker& GifMaker::operator=(GifMaker&&) noexcept = default;

bool GifMaker::Create(const AnimationInfo& info) {
  std::unique_ptr<detail::GifMakerObject> fresh;
  std::string comment;
  try {
    comment = info.exposition;
    // Only the first Create allocates an object; later calls Reset the existing one in place.
    if (object_ == nullptr) fresh = std::make_unique<detail::GifMakerObject>();
  } catch (const std::bad_alloc&) {
    return false;  // no memory: the handle stays as it was
  }
  if (fresh != nullptr) {
    object_ = std::move(fresh);
  } else {
    object_->Reset();
  }
  object_->exposition = std::move(comment);
  // The casts keep only the low 16 bits, so a width of 65537 becomes 1.
  object_->Width = static_cast<std::uint16_t>(info.Width);
  object_->Depth = static_cast<std::uint16_t>(info.Depth);
  object_->LOOP = info.LOOP;
  object_->LoopCount = info.LoopCount;
  object_->Interlace = info.Interlace;
  return true;
}

// After Clear, every command returns false until the next Create, while Reset keeps the object.
void GifMaker::Clear() { object_.reset(); }

void GifMaker::Reset() {
  if (object_ != nullptr) object_->Reset();
}

bool GifMaker::AddFrame(const FrameInfo& frame, const std::optional<std::string>& path,
                        std::optional<ByteView> data) {
  // Without Create this returns false and sets no error; GetError then reports kNotCreated.
  if (object_ == nullptr) return false;
  return detail::AddFrame(*object_, frame, path, data);
}

bool GifMaker::PrepareFrame(const FrameInfo& frame, const std::optional<std::string>& path,
                            std::optional<ByteView> data, PreparedFrame& out, std::string& error) {
  // `out` is emptied first, so after any failure it holds no frame.
  out.data_.reset();
  std::unique_ptr<detail::PreparedFrameData> prepared;
  try {
    prepared = std::make_unique<detail::PreparedFrameData>();
  } catch (const std::bad_alloc&) {
    // Assigning the message can itself run out of memory; the error is then left empty.
    try {
      error = detail::kNoMemoryForBitmap;
    } catch (...) {
      error.clear();
    }
    return false;
  }
  if (!detail::PrepareFrame(frame, path, data, *prepared, error)) return false;
  out.data_ = std::move(prepared);
  return true;
}

void GifMaker::EncodeAhead(PreparedFrame& frame, bool interlace) {
  // A PreparedFrame that holds nothing, for example after a failed PrepareFrame or after it was
  // added, is ignored.
  if (frame.data_ != nullptr) detail::EncodeAhead(*frame.data_, interlace);
}

bool GifMaker::AddPreparedFrame(PreparedFrame&& frame) {
  if (object_ == nullptr) return false;
  if (frame.data_ == nullptr) {
    object_->SetError(detail::kNoPictureSource);
    return false;
  }
  // The prepared data is released only on success, so after a failure the caller still holds the
  // frame.
  if (!detail::AppendPreparedFrame(*object_, *frame.data_)) return false;
  frame.data_.reset();
  return true;
}

bool GifMaker::SaveGif(const std::string& path) {
  if (object_ == nullptr) return false;
  return detail::SaveGif(*object_, path);
}

std::string GifMaker::GetError() const {
  // Copying the message can throw bad_alloc, and an empty string is then returned instead.
  try {
    if (object_ == nullptr) return kNotCreated;
    return object_->LastError;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace moyuan
