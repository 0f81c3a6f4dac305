/*
 * Writes a recording's GIF as the review settings ask. With no changes it is a straight copy.
 * Otherwise EditGif cuts and retimes, then ResizeGif scales, and when both are needed the cut goes
 * through a private temporary file. A stop request travels as an exception thrown from the
 * library's progress callback and is caught in WriteReviewed, which removes the temporary file.
 * ReviewWriter runs these writes on its own thread: Request stores the newest settings and wakes
 * it, and the thread takes one pending request at a time. A result overtaken by a newer request or
 * by shutdown is deleted rather than reported.
 */
#include "app/review.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "gif/util/file_io.h"
#include "moyuan/gif_edit.h"
#include "moyuan/gif_reader.h"

namespace moyuan::app {
namespace {

bool CopyWholeFile(const std::string& from, const std::string& to, std::string& error) {
  Bytes bytes;
  // The whole file is read into memory, then written in one piece.
  if (!fileio::ReadWholeFile(from, bytes, error)) return false;
  return fileio::WriteWholeFile(to, ByteView(bytes), error);
}

// Removes a file of ours, quietly (it may be gone already).
void RemoveQuietly(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

// A side scaled, rounded, at least 1 and at most 65535.
std::uint16_t Scaled(std::uint32_t side, std::int32_t percent) {
  // Adding 50 rounds half up: 640 at 33% gives (21120 + 50) / 100 = 211. A 1-pixel side at 33%
  // would be 0, so the clamp gives 1.
  const std::uint64_t scaled = (std::uint64_t{side} * static_cast<std::uint32_t>(percent) + 50) / 100;
  return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(scaled, 1, 65535));
}

bool Load(GifReader& reader, const std::string& path, std::string& error) {
  if (!reader.Create() || !reader.LoadGif(path)) {
    error = reader.GetError();
    return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has no parent, so its folder is the current one, ".".
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

std::string MakePrivateFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string& error) {
  // For example "/c/review-XXXXXX.gif": mkstemps replaces the six X's, and the suffix length tells
  // it where they end.
  std::string pattern = folder + "/" + prefix + "XXXXXX" + suffix;
  // mkstemps rewrites the name in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemps makes the file 0600, whatever the umask.
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) {
    error = fileio::DescribeError(errno);
    return {};
  }
  ::close(fd);
  // The file is left existing, empty and closed; callers write over it by path.
  return std::string(name.data());
}

void RemoveCopies(const std::string& folder) {
  std::error_code failed;
  // With the error_code form, a folder that cannot be opened gives no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kCopyPrefix, 0) != 0 || !name.ends_with(".gif")) continue;
    struct stat st {};
    // lstat keeps links from being followed; only regular files of the real user are removed.
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    ::unlink(entry.path().c_str());
  }
}

namespace {

// Thrown from the library's progress to end a write asked to stop.
struct Cancelled {};

bool WriteReviewedOrThrow(const std::string& source, const ReviewSettings& settings, const std::string& path,
                          std::string& edited, std::string& error, const std::function<bool()>& cancelled) {
  GifReader reader;
  if (!Load(reader, source, error)) return false;
  const AnimationInfo info = reader.GetGifInfo();
  const std::int32_t frames = info.FrameCount;
  // With 40 frames, first 1, last 0, speed 1000 and scale 100, `whole` is true and the file is
  // copied.
  const std::int32_t last = settings.last == 0 ? frames : settings.last;
  const bool whole = settings.first == 1 && last == frames && settings.speed_permille == 1000;
  const bool scaled = settings.scale_percent != 100;
  if (whole && !scaled) return CopyWholeFile(source, path, error);

  // Cut and retimed first; made smaller from that, through a private file
  // beside the recording. Asked to stop, the library's writers end at the
  // next frame, leaving `path` as it was.
  const SaveProgress progress = [&cancelled](std::size_t, std::size_t) {
    // The throw unwinds through EditGif or ResizeGif up to WriteReviewed's catch.
    if (cancelled && cancelled()) throw Cancelled{};
  };
  if (!whole) {
    EditOptions options;
    options.progress = progress;
    options.keep = {FrameRange{settings.first, last}};
    options.speed_permille = settings.speed_permille;
    if (scaled) {
      // When scaling follows, the cut goes to a private file beside the source and is reloaded
      // into the same reader; otherwise it is written straight to `path`.
      edited = MakePrivateFile(FolderOf(source), kReviewPrefix, ".gif", error);
      if (edited.empty()) return false;
    }
    if (EditGif(reader, scaled ? edited : path, options, &error) != Error::kOk) {
      // RemoveQuietly ignores an empty `edited`.
      RemoveQuietly(edited);
      return false;
    }
    if (!scaled) return true;
    if (!Load(reader, edited, error)) {
      RemoveQuietly(edited);
      return false;
    }
  }
  // The size comes from the reader's current file: the reloaded cut, or the source. For example
  // 800×600 at 50% becomes 400×300.
  const AnimationInfo shown = reader.GetGifInfo();
  ResizeOptions options;
  options.progress = progress;
  options.width = Scaled(shown.Width, settings.scale_percent);
  options.height = Scaled(shown.Depth, settings.scale_percent);
  const bool resized = ResizeGif(reader, path, options, &error) == Error::kOk;
  // The intermediate file is removed whether or not the resize succeeded.
  RemoveQuietly(edited);
  return resized;
}

}  // namespace

bool WriteReviewed(const std::string& source, const ReviewSettings& settings, const std::string& path,
                   std::string& error, const std::function<bool()>& cancelled) {
  // Declared outside the try so that the catch can remove a half-made intermediate file.
  std::string edited;  // the cut and retimed file a scale is made from
  try {
    return WriteReviewedOrThrow(source, settings, path, edited, error, cancelled);
  } catch (const Cancelled&) {
    RemoveQuietly(edited);
    error = "cancelled";
    return false;
  }
}

bool SaveReviewed(const std::string& source, const ReviewSettings& settings, const std::string& written,
                  const std::string& path, std::string& error) {
  // The writer's file is used only while it is readable and copies cleanly; any failure clears the
  // error and writes again from the source.
  if (!written.empty() && ::access(written.c_str(), R_OK) == 0 && CopyWholeFile(written, path, error)) return true;
  error.clear();
  return WriteReviewed(source, settings, path, error);
}

ReviewWriter::ReviewWriter(std::string source, std::string folder, std::function<void(const Written&)> done)
    : source_(std::move(source)), folder_(std::move(folder)), done_(std::move(done)), thread_([this] { Run(); }) {}

ReviewWriter::~ReviewWriter() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex so that Run's wait predicate and its `cancelled` check see it.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // After the join no other thread touches `current_`, so its file can be removed unlocked.
  if (current_) RemoveQuietly(current_->path);
}

void ReviewWriter::Request(const ReviewSettings& settings) {
  {
    const std::lock_guard lock(mutex_);
    // Overwriting `pending_` drops a request not yet begun; `newest_` stays for Current to compare
    // against.
    pending_ = settings;
    newest_ = settings;
  }
  wake_.notify_all();
}

std::optional<ReviewWriter::Written> ReviewWriter::Current() {
  const std::lock_guard lock(mutex_);
  // A file written for speed 1500 is not returned once 2000 has been asked for, even before that
  // write ends.
  if (!current_ || !(current_->settings == newest_)) return std::nullopt;
  return current_;
}

void ReviewWriter::Run() {
  for (;;) {
    ReviewSettings settings;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
      if (stopping_) return;
      settings = *pending_;
      pending_.reset();
    }
    Written written;
    written.settings = settings;
    // If no file can be made, `path` is empty and the error is set, so the failure is still
    // reported.
    std::string path = MakePrivateFile(folder_, kReviewPrefix, ".gif", written.error);
    // A newer request, or this object going, stops the write at its next frame.
    const auto cancelled = [this] {
      const std::lock_guard lock(mutex_);
      return pending_.has_value() || stopping_;
    };
    if (!path.empty() && WriteReviewed(source_, settings, path, written.error, cancelled)) {
      std::error_code failed;
      written.size = std::filesystem::file_size(path, failed);
      // A size that cannot be read counts as a failure, and the file is removed.
      if (failed) written.error = failed.message();
    }
    if (written.error.empty()) {
      written.path = path;
    } else {
      RemoveQuietly(path);
    }
    std::string replaced;
    {
      const std::lock_guard lock(mutex_);
      // Asked for again meanwhile: the next write's file is the one to show.
      if (pending_.has_value() || stopping_) {
        // The overtaken file is deleted unreported; the loop returns to the wait, where the newer
        // request or the stop is already set.
        RemoveQuietly(written.path);
        continue;
      }
      if (current_) replaced = current_->path;
      current_ = written;
    }
    // The old file is removed and `done_` is called outside the lock, so `done_` may call Current
    // or Request without deadlock.
    RemoveQuietly(replaced);
    done_(written);
  }
}

}  // namespace moyuan::app
