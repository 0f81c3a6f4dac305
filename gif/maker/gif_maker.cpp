// The GifMaker handle: lifecycle commands, switches and error reporting. AddFrame, its
// two halves PrepareFrame and AddPreparedFrame, and SaveGif do their work in
// frame_intake.cpp and gif_writer.cpp.
#include "moyuan/gif_maker.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <new>

#include "gif/maker/frame_intake.h"
#include "gif/maker/frame_spool.h"
#include "gif/maker/gif_writer.h"
#include "gif/maker/maker_object.h"
#include "gif/maker/maker_optimize.h"
#include "gif/util/error_text.h"
#include "gif/util/file_io.h"

namespace moyuan {

PreparedFrame::PreparedFrame() = default;
PreparedFrame::~PreparedFrame() = default;
PreparedFrame::PreparedFrame(PreparedFrame&&) noexcept = default;
PreparedFrame& PreparedFrame::operator=(PreparedFrame&&) noexcept = default;

GifMaker::GifMaker() = default;
GifMaker::~GifMaker() = default;
GifMaker::GifMaker(GifMaker&&) noexcept = default;
GifMaker& GifMaker::operator=(GifMaker&&) noexcept = default;

// Allocates the object and copies the comment before anything changes, so a failed allocation
// leaves an existing object and its settings exactly as they were. An existing object is reset and
// reused rather than replaced.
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
  object_->width = info.Width;
  object_->depth = info.Depth;
  object_->loop = info.LOOP;
  object_->loop_count = info.LoopCount;
  object_->interlace = info.Interlace;
  return true;
}

// Options are applied in order: fine colours, then the optimiser, then a spool. A spool path wins
// over a folder. A failure here returns false but leaves the handle created, with the error set on
// its object.
bool GifMaker::Create(const AnimationInfo& info, const MakerOptions& options) {
  if (!Create(info)) return false;
  // Every field so far is of version 1, which every caller has.
  object_->fine_colors = options.fine_colors;
  // Optimize must come before any frame, and straight after Create there are none.
  if (options.optimize && !Optimize()) return false;
  if (!options.spool_path.empty()) return SpoolTo(options.spool_path);
  if (!options.spool_folder.empty()) return SpoolInFolder(options.spool_folder, options.spool_prefix);
  return true;
}

void GifMaker::Clear() { object_.reset(); }

void GifMaker::Reset() {
  if (object_ != nullptr) object_->Reset();
}

namespace {

// A spool opened to be saved takes no frames: its file is never changed,
// and it holds nothing to go on from (an optimised one lacks the
// optimiser's screens). Refused before any work, and the spool has not
// failed.
bool OpenedToSave(detail::GifMakerObject& object) {
  // Only a spool opened by OpenSpool is read-only. A handle without a spool, or with one it made
  // itself, passes.
  if (object.spool == nullptr || !object.spool->ReadOnly()) return false;
  object.SetError(detail::kSpoolOpenedToSave);
  return true;
}

}  // namespace

bool GifMaker::AddFrame(const FrameInfo& frame, const std::optional<std::string>& path,
                        std::optional<ByteView> data) {
  // With fine colours on for the whole maker, a copy of the frame settings gets FineColors forced
  // on, and the caller's FrameInfo is left unchanged. Copying may throw, which is reported as
  // kNoMemoryForFrameRecord.
  if (object_ == nullptr || OpenedToSave(*object_)) return false;
  if (object_->fine_colors && !frame.FineColors) {
    try {
      FrameInfo fine = frame;
      fine.FineColors = true;
      return detail::AddFrame(*object_, fine, path, data);
    } catch (const std::bad_alloc&) {
      object_->SetError(detail::kNoMemoryForFrameRecord);
      return false;
    }
  }
  return detail::AddFrame(*object_, frame, path, data);
}

bool GifMaker::PrepareFrame(const FrameInfo& frame, const std::optional<std::string>& path,
                            std::optional<ByteView> data, PreparedFrame& out, std::string& error) {
  // `out` is emptied first, so every failing path leaves it holding nothing.
  out.data_.reset();
  std::unique_ptr<detail::PreparedFrameData> prepared;
  try {
    prepared = std::make_unique<detail::PreparedFrameData>();
  } catch (const std::bad_alloc&) {
    // Building the error text can itself run out of memory. `error` is then left empty rather than
    // letting the exception escape.
    try {
      detail::SetError(error, detail::kNoMemoryForBitmap);
    } catch (...) {
      error.clear();
    }
    return false;
  }
  if (!detail::PrepareFrame(frame, path, data, *prepared, error)) return false;
  out.data_ = std::move(prepared);
  return true;
}

void GifMaker::ComposeAhead(PreparedFrame& frame) {
  // An empty PreparedFrame (never prepared, already added or moved from) is ignored.
  if (frame.data_ != nullptr) detail::ComposeAhead(*frame.data_);
}

void GifMaker::EncodeAhead(PreparedFrame& frame, bool interlace) {
  if (frame.data_ != nullptr) detail::EncodeAhead(*frame.data_, interlace);
}

bool GifMaker::AddPreparedFrame(PreparedFrame&& frame) {
  if (object_ == nullptr || OpenedToSave(*object_)) return false;
  if (frame.data_ == nullptr) {
    object_->SetError(detail::kNoPictureSource);
    return false;
  }
  // The frame is released only on success. After a failure the caller still holds its data.
  if (!detail::AppendPreparedFrame(*object_, *frame.data_)) return false;
  frame.data_.reset();
  return true;
}

bool GifMaker::SaveGif(const std::string& path) {
  if (object_ == nullptr) return false;
  return detail::SaveGif(*object_, path);
}

bool GifMaker::SaveGif(const std::string& path, const SaveProgress& progress) {
  if (object_ == nullptr) return false;
  return detail::SaveGif(*object_, path, progress);
}

bool GifMaker::Optimize() {
  if (object_ == nullptr) return false;
  // Refused once any frame has been counted or stored. A second call with an optimiser already
  // present succeeds without change.
  if (object_->FrameCount() != 0 || !object_->frames.empty()) {
    object_->SetError(detail::kOptimizeAfterFrames);
    return false;
  }
  if (object_->optimizer != nullptr) return true;
  try {
    object_->optimizer = std::make_unique<detail::MakerOptimizer>(*object_);
  } catch (const std::bad_alloc&) {
    object_->SetError(detail::kNoMemoryForFrameRecord);
    return false;
  }
  object_->optimized = true;
  return true;
}

bool GifMaker::IsOptimized() const { return object_ != nullptr && object_->optimized; }

bool GifMaker::SpoolTo(const std::string& path) { return MakeSpool(path, nullptr); }

// Tries up to 64 random names and retries only when Create reports that the name exists. Any other
// failure stops at once with the error already set.
bool GifMaker::SpoolInFolder(const std::string& folder, const std::string& prefix) {
  if (object_ == nullptr) return false;
  std::random_device entropy;
  std::mt19937_64 random(entropy());
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[32];
    // Masking to 48 bits gives exactly 12 hex digits, e.g. prefix "rec-" makes
    // "rec-00a1b2c3d4e5.spool". That suffix of 18 characters plus the terminator fits in 32.
    std::snprintf(suffix, sizeof suffix, "%012llx.spool", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    bool exists = false;
    if (MakeSpool(folder + "/" + prefix + suffix, &exists)) return true;
    if (!exists) return false;
  }
  return false;
}

bool GifMaker::MakeSpool(const std::string& path, bool* exists) {
  if (object_ == nullptr) return false;
  // A spool can only be chosen before the first frame, since earlier frames would be missing from
  // its file.
  if (object_->FrameCount() != 0) {
    object_->SetError(detail::kSpoolAfterFrames);
    return false;
  }
  std::string error;
  try {
    // Any earlier spool is released first, which removes its file if it made it. If Create then
    // fails, the object is left with no spool.
    object_->spool.reset();
    detail::SpoolHeader header;
    header.width = object_->width;
    header.depth = object_->depth;
    header.loop = object_->loop;
    header.loop_count = object_->loop_count;
    header.interlace = object_->interlace;
    header.created = static_cast<std::int64_t>(std::time(nullptr));
    // The header keeps the comment's length in one byte, so at most 255 bytes go into it.
    header.exposition = object_->exposition.substr(0, std::min<std::size_t>(object_->exposition.size(), 255));
    object_->spool = detail::FrameSpool::Create(path, header, error, exists);
  } catch (const std::bad_alloc&) {
    object_->SetError(detail::kNoMemoryForFrameRecord);
    return false;
  }
  if (object_->spool == nullptr) {
    object_->SetError(error);
    return false;
  }
  return true;
}

std::size_t GifMaker::FrameCount() const { return object_ != nullptr ? object_->FrameCount() : 0; }

bool GifMaker::IsSpooled() const { return object_ != nullptr && object_->spool != nullptr; }

std::string GifMaker::SpoolPath() const { return IsSpooled() ? object_->spool->Path() : std::string(); }

bool GifMaker::SpoolFailed() const { return object_ != nullptr && object_->spool_failed; }

bool GifMaker::SyncSpool() {
  // Without a spool there is nothing to sync: true when the handle is created, false otherwise.
  if (!IsSpooled()) return object_ != nullptr;
  std::string error;
  // The optimiser's held-back frame is flushed into a stored image first, so the sync covers every
  // frame added so far.
  if (object_->optimizer != nullptr && !object_->optimizer->Flush(error)) {
    object_->SetError(error.empty() ? detail::kUnknownError : error);
    return false;
  }
  if (!object_->spool->Sync(error)) {
    object_->SetError(error);
    return false;
  }
  return true;
}

bool GifMaker::RemoveSpoolFile() {
  // As with SyncSpool, no spool means success as long as the handle is created.
  if (!IsSpooled()) return object_ != nullptr;
  std::string error;
  if (!object_->spool->RemoveFile(error)) {
    object_->SetError(error);
    return false;
  }
  return true;
}

void GifMaker::KeepSpoolFile() {
  if (IsSpooled()) object_->spool->Disown();
}

namespace {

void FillInfo(const detail::SpoolScan& scan, SpoolInfo& info) {
  info.frames = scan.frames;
  info.file_bytes = scan.file_bytes;
  info.created = scan.header.created;
  info.width = scan.header.width;
  info.height = scan.header.depth;
  info.damaged = scan.damaged;
  // Only called after a successful Open, so the file was not locked by a live recording.
  info.in_use = false;
}

}  // namespace

bool GifMaker::OpenSpool(const std::string& path, SpoolInfo* info) {
  AnimationInfo defaults;
  // Starts from a fresh default object, discarding whatever the handle held before.
  if (!Create(defaults)) return false;
  detail::GifMakerObject& object = *object_;
  detail::SpoolScan scan;
  std::string error;
  bool in_use = false;
  if (info != nullptr) *info = SpoolInfo{};
  try {
    object.spool = detail::FrameSpool::Open(path, scan, object.records, object.frames, in_use, error);
  } catch (const std::bad_alloc&) {
    detail::SetError(error, detail::kNoMemoryForFrameRecord);
  }
  // On failure the object is reset to empty, keeping no partly read frames. Only `in_use` is
  // reported in `info`.
  if (object.spool == nullptr) {
    object.Reset();
    if (info != nullptr) info->in_use = in_use;
    object.SetError(error);
    return false;
  }
  // Settings come from the spool's header. A width or height of 0 means "from the first frame" and
  // is filled in below from the optimised screen or from the first stored frame.
  object.width = scan.header.width;
  object.depth = scan.header.depth;
  object.loop = scan.header.loop;
  object.loop_count = scan.header.loop_count;
  object.interlace = scan.header.interlace;
  object.exposition = scan.header.exposition;
  if (scan.optimized) {
    object.optimized = true;
    object.frames_added = scan.frames;
    object.global_colors = std::move(scan.global);
    object.global_used = scan.global_used;
    // Every global colour read back is counted as already in the file.
    object.global_spooled = object.global_colors.size();
    if (object.width == 0) object.width = scan.screen_width;
    if (object.depth == 0) object.depth = scan.screen_height;
  } else if (!object.frames.empty()) {
    if (object.width == 0) object.width = object.frames.front().width;
    if (object.depth == 0) object.depth = object.frames.front().height;
  }
  if (info != nullptr) FillInfo(scan, *info);
  // A successful open, even of a damaged file, reports no error.
  object.last_error.clear();
  return true;
}

// Returns true both when the spool was read and when it is locked by a live recording. In the
// second case only `info.in_use` is set. The spool opened here is released at once, and Open never
// changes or removes the file.
bool InspectSpool(const std::string& spool_path, SpoolInfo& info, std::string& error) {
  info = SpoolInfo{};
  try {
    detail::SpoolScan scan;
    std::vector<detail::FrameRecord> records;
    std::vector<detail::StoredFrame> frames;
    bool in_use = false;
    if (detail::FrameSpool::Open(spool_path, scan, records, frames, in_use, error) == nullptr) {
      info.in_use = in_use;
      return in_use;
    }
    FillInfo(scan, info);
    error.clear();
    return true;
  } catch (const std::bad_alloc&) {
    detail::SetError(error, detail::kNoMemoryForFrameRecord);
    return false;
  }
}

// Opens the spool in a temporary maker and saves it as a GIF. The spool file is left in place
// either way, since an opened spool is never removed on release.
bool RecoverSpool(const std::string& spool_path, const std::string& gif_path, SpoolInfo& info, std::string& error,
                  const SaveProgress& progress) {
  GifMaker maker;
  if (!maker.OpenSpool(spool_path, &info) || !maker.SaveGif(gif_path, progress)) {
    error = maker.GetError();
    return false;
  }
  error.clear();
  return true;
}

// The code is derived from the last error's text, so it follows whatever SetError stored last.
Error GifMaker::ErrorCode() const {
  if (object_ == nullptr) return Error::kNotCreated;
  return detail::CodeOf(object_->last_error);
}

std::string GifMaker::GetError() const {
  // Copying the message can throw, and then an empty string is returned instead of the exception
  // escaping.
  try {
    if (object_ == nullptr) return kNotCreated;
    return object_->last_error;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace moyuan
