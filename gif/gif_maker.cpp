// The GifMaker handle: lifecycle commands and error reporting. AddFrame and
// SaveGif do their work in frame_intake.cpp and gif_writer.cpp.
#include "gif/gif.h"

#include <new>

#include "gif/frame_intake.h"
#include "gif/gif_writer.h"
#include "gif/maker_object.h"

namespace moyuan {

GifMaker::GifMaker() = default;
GifMaker::~GifMaker() = default;
GifMaker::GifMaker(GifMaker&&) noexcept = default;
GifMaker& GifMaker::operator=(GifMaker&&) noexcept = default;

bool GifMaker::Create(const AnimationInfo& info) {
  std::unique_ptr<detail::GifMakerObject> fresh;
  std::string comment;
  try {
    comment = info.exposition;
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
  object_->Width = static_cast<std::uint16_t>(info.Width);
  object_->Depth = static_cast<std::uint16_t>(info.Depth);
  object_->LOOP = info.LOOP;
  object_->LoopCount = info.LoopCount;
  object_->Interlace = info.Interlace;
  return true;
}

void GifMaker::Clear() { object_.reset(); }

void GifMaker::Reset() {
  if (object_ != nullptr) object_->Reset();
}

bool GifMaker::AddFrame(const FrameInfo& frame, const std::optional<std::string>& path,
                        std::optional<ByteView> data) {
  if (object_ == nullptr) return false;
  return detail::AddFrame(*object_, frame, path, data);
}

bool GifMaker::SaveGif(const std::string& path) {
  if (object_ == nullptr) return false;
  return detail::SaveGif(*object_, path);
}

std::string GifMaker::GetError() const {
  try {
    if (object_ == nullptr) return kNotCreated;
    return object_->LastError;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace moyuan
