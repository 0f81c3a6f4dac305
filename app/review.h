// 查看/编辑: a recording looked at before it is saved, cut to a stretch of
// its frames, played faster or slower and made smaller. The recording is
// written once as a GIF (private, in the cache folder); every choice in the
// window is then a new file written from it by the library (EditGif for the
// stretch and the speed, ResizeGif for the scale), so the size shown is the
// size of the very file 保存… saves.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace moyuan::app {

// What the window's controls say.
struct ReviewSettings {
  std::int32_t first = 1;  // first frame kept, from 1
  std::int32_t last = 0;   // last frame kept, included; 0: the last one
  std::uint32_t speed_permille = 1000;  // 1500 plays one and a half times as fast
  std::int32_t scale_percent = 100;     // each side, in percent
  bool operator==(const ReviewSettings&) const = default;
};

// The speeds and scales the window offers, in the order it lists them.
inline constexpr std::uint32_t kReviewSpeeds[] = {500, 1000, 1500, 2000, 3000};
inline constexpr std::int32_t kReviewScales[] = {100, 75, 50, 33};

// Makes a new empty file readable and writable by its owner only (0600) in
// `folder`, named `prefix`, a random part and `suffix`; its path, or empty
// with the reason in `error`. A file written over it through the library
// keeps that mode.
std::string MakePrivateFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string& error);

// The window's own files in the cache folder: the recording and the files
// its settings make, named kReviewPrefix, a random part and ".gif".
inline constexpr const char* kReviewPrefix = "review-";

// The copies 复制 leaves in `folder` ("copied-*.gif") are removed at the
// next recording, also those of an earlier run: the user's own regular
// files of that name only. The names are kCopyPrefix, a random part and
// ".gif".
inline constexpr const char* kCopyPrefix = "copied-";
void RemoveCopies(const std::string& folder);

// Writes the recording at `source` (a GIF) as `settings` make it to `path`
// (a file that exists keeps its mode). The whole recording at full speed
// and size is copied as it is. False with the reason in `error`; also when
// `cancelled`, asked after each frame, says so: `path` is then as it was.
bool WriteReviewed(const std::string& source, const ReviewSettings& settings, const std::string& path,
                   std::string& error, const std::function<bool()>& cancelled = {});
// The same, but copying `written` (the file a ReviewWriter made for these
// settings) when it is still there.
bool SaveReviewed(const std::string& source, const ReviewSettings& settings, const std::string& written,
                  const std::string& path, std::string& error);

// Writes the file of the newest settings asked for on a thread of its own.
// A request while a write runs cancels that write (at its next frame) and
// replaces any request not yet begun, so only the newest settings are
// written to the end and reported. Each file is new and private in
// `folder`, and removed when a newer one is done or this object goes.
class ReviewWriter {
 public:
  struct Written {
    ReviewSettings settings;
    std::string path;        // empty when it failed
    std::uint64_t size = 0;  // its size in bytes
    std::string error;       // why it failed
  };
  // `done` runs on the writer's thread with each file the newest request
  // wrote (or failed to write).
  ReviewWriter(std::string source, std::string folder, std::function<void(const Written&)> done);
  ~ReviewWriter();  // waits for a write under way, then removes the last file
  ReviewWriter(const ReviewWriter&) = delete;
  ReviewWriter& operator=(const ReviewWriter&) = delete;

  void Request(const ReviewSettings& settings);
  // The last file done and reported, when its settings are still the
  // newest asked for.
  std::optional<Written> Current();

 private:
  void Run();

  std::string source_;
  std::string folder_;
  std::function<void(const Written&)> done_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<ReviewSettings> pending_;
  ReviewSettings newest_;
  std::optional<Written> current_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is set
};

// What the review window asks of the recorder; every call on the event
// thread.
class ReviewSession {
 public:
  virtual ~ReviewSession() = default;
  // The recording as a GIF (private, in the cache folder).
  virtual const std::string& Recording() const = 0;
  // Where the window's own files go (the cache folder).
  virtual const std::string& Folder() const = 0;
  // 保存…: the save dialog, then the file of `settings` (`written`, the
  // file the writer made for them, or written now when empty) saved where
  // chosen. True when saved: the recording is no longer offered for
  // recovery and the window closes.
  virtual bool Save(const ReviewSettings& settings, const std::string& written) = 0;
  // 复制: a copy of the file of `settings` that stays in the cache folder
  // until the next recording starts; its path, or empty (said why).
  virtual std::string Copy(const ReviewSettings& settings, const std::string& written) = 0;
  // 放弃: asks first; true when the recording has been thrown away (its
  // spool too) and the window closes.
  virtual bool Discard() = 0;
};

}  // namespace moyuan::app
