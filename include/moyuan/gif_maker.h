// GifMaker: composes a GIF89a animation from pictures, in memory or through a
// spool file on disk. The records it takes are in <moyuan/gif_types.h>.
//
// Every command reports failure in its result and keeps the reason:
// ErrorCode() says which kind (moyuan/gif_error.h), GetError() gives its
// text. Nothing here throws past a command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <moyuan/export.h>
#include <moyuan/gif_types.h>

namespace moyuan {

namespace detail {
class GifMakerObject;
struct ObjectAccess;
struct PreparedFrameData;
struct ColorSequenceState;
}  // namespace detail

// One frame made ready outside any GifMaker by GifMaker::PrepareFrame: the
// picture decoded and reduced to 256 colours, the settings taken from its
// FrameInfo, and perhaps its image data compressed ahead. Move-only; empty
// until prepared and again once appended.
class MOYUAN_API PreparedFrame {
 public:
  PreparedFrame();
  ~PreparedFrame();
  PreparedFrame(PreparedFrame&&) noexcept;
  PreparedFrame& operator=(PreparedFrame&&) noexcept;
  PreparedFrame(const PreparedFrame&) = delete;
  PreparedFrame& operator=(const PreparedFrame&) = delete;

  bool Empty() const { return data_ == nullptr; }

 private:
  friend class GifMaker;
  std::unique_ptr<detail::PreparedFrameData> data_;
};

// The order of frames prepared on several threads, for FineColors: a fine
// frame's palette follows from the frame before it, so PrepareFrame with a
// sequence decodes and analyses the picture at once, then waits until frame
// number - 1 of the sequence has chosen its palette, chooses its own (a short
// step) and maps its pixels without waiting further. The frames are to be
// appended in their numbers' order to a GifMaker just created or reset; the
// file is then the one AddFrame would make of them. Every number from 0 up is
// prepared or skipped once, and the calls for lower numbers must be under way
// on other threads or done (as with workers that take pictures in order).
class MOYUAN_API ColorSequence {
 public:
  ColorSequence();
  ~ColorSequence();
  ColorSequence(const ColorSequence&) = delete;
  ColorSequence& operator=(const ColorSequence&) = delete;

  // Frame `number` will not be prepared with this sequence: the frames after
  // it follow the frame before it. Does not wait.
  void Skip(std::size_t number) noexcept;

 private:
  friend class GifMaker;
  std::unique_ptr<detail::ColorSequenceState> state_;
};

// What a spool file holds (InspectSpool, GifMaker::OpenSpool, RecoverSpool).
struct SpoolInfo {
  std::size_t frames = 0;       // complete frames
  std::uint64_t file_bytes = 0;  // size of the file
  std::int64_t created = 0;     // when its recording began, seconds since 1970
  std::uint16_t width = 0;      // logical screen (0 = from the first frame)
  std::uint16_t height = 0;
  bool damaged = false;         // cut short or corrupt after the complete frames
  bool in_use = false;          // a live GifMaker still writes it (nothing else is filled)
};

// Switches for GifMaker::Create, each the same as the call named beside it
// made right after Create (those calls stay, for a maker that decides
// later, before its first frame).
//
// Growing: a new switch is added at the end of this struct with the next
// `version`, and the library reads only the fields of the version a caller
// was built with; so this record, unlike those passed by value, grows
// without a new SONAME.
struct MakerOptions {
  static constexpr std::uint32_t kVersion = 1;
  std::uint32_t version = kVersion;  // leave as it is

  // Version 1.
  bool optimize = false;     // Optimize(): optimised saving
  bool fine_colors = false;  // every frame added with AddFrame as with FrameInfo::FineColors
  std::string spool_path;    // SpoolTo(spool_path) when not empty
  std::string spool_folder;  // else SpoolInFolder(spool_folder, spool_prefix) when not empty
  std::string spool_prefix;
};

// Called while a GIF is saved, after each frame, with the frames written
// and the total.
using SaveProgress = std::function<void(std::size_t done, std::size_t total)>;

// 合成动画: composes a GIF89a animation from pictures.
// The handle is empty until Create and emptied by Clear; it also releases its
// object when it goes out of scope.
class MOYUAN_API GifMaker {
 public:
  GifMaker();
  ~GifMaker();
  GifMaker(GifMaker&&) noexcept;
  GifMaker& operator=(GifMaker&&) noexcept;
  GifMaker(const GifMaker&) = delete;
  GifMaker& operator=(const GifMaker&) = delete;

  // Starts a new animation with the settings of `info`; the handle's object
  // is made on first use and reused after. With `options`, false (GetError
  // says why, the handle holds the new animation without the switch that
  // failed) when a switch cannot be applied, e.g. a spool file that cannot
  // be made.
  bool Create(const AnimationInfo& info);
  bool Create(const AnimationInfo& info, const MakerOptions& options);
  void Clear();
  // Empties the animation: no frames, the settings of an AnimationInfo{}
  // but Interlace, and every MakerOptions switch off.
  void Reset();
  // path given (even empty) wins over data; data must hold at least 54 bytes.
  bool AddFrame(const FrameInfo& frame,
                const std::optional<std::string>& path = std::nullopt,
                std::optional<ByteView> data = std::nullopt);
  bool SaveGif(const std::string& path);
  bool SaveGif(const std::string& path, const SaveProgress& progress);
  std::string GetError() const;
  Error ErrorCode() const;

  // Optimised saving, for the frames added from now on: call after Create
  // (or Reset) and before the first frame; false (GetError says why) when
  // frames were already added. Each frame is composed as a viewer shows the
  // plain file (position, transparency, disposal) and only what changes is
  // kept: the rectangle that changed since the frame before, its unchanged
  // pixels transparent where that compresses better, a frame identical to
  // the one before merged into it with the delays added, one global table
  // where it serves (see gif/optimize/gif_optimizer.h). Every frame a
  // viewer shows equals the plain file's; no colour is reduced again. The
  // images are stored as they are made (in the spool, when there is one,
  // and recovered from it), except the last frame that changes the screen,
  // which waits for the next one or for SaveGif (a spool whose name is
  // still there gets it after 2 seconds of delay or 50 frames, and at
  // SyncSpool); the first frame waits for the second. Interlace is not
  // applied.
  // FrameCount still counts the frames added. Create and Reset turn it off.
  bool Optimize();
  bool IsOptimized() const;

  // Frames on disk. Whatever the store, every frame's image data is
  // compressed as it is added (for the Interlace given to Create) and its
  // 8-bit bitmap released; SaveGif copies that data into the file.
  //
  // SpoolTo keeps the frames added from now on in a new spool file at `path`
  // (which must not exist) instead of memory: each frame is written through
  // to the file as it is added, so memory no longer grows with the frames
  // (beyond the small per-frame records) and a process that dies leaves the
  // file with every frame added before. The file is readable and writable
  // by its owner only and stays locked while in use. Reset, Create, Clear
  // and destroying the handle close and remove it. Call after Create and
  // before the first AddFrame; false (GetError says why) when frames were
  // already added or the file cannot be made.
  bool SpoolTo(const std::string& path);
  // SpoolTo a new file of a name no one else has: `folder`/`prefix`, a
  // random part and ".spool".
  bool SpoolInFolder(const std::string& folder, const std::string& prefix);
  bool IsSpooled() const;
  std::string SpoolPath() const;  // empty when not spooled
  // True when the last AddFrame failed because the spool could not be
  // written (disk full, file or folder removed); the frames before stay
  // and can still be saved.
  bool SpoolFailed() const;
  // Flushes the spool to the disk (surviving a power cut, not only the
  // process). False with GetError on failure; true when not spooled. With
  // Optimize, the frame held back is written to the spool first.
  bool SyncSpool();
  // Removes the spool's name from its folder now: the frames stay readable
  // (SaveGif works) until Reset, Create or Clear. For a recording that has
  // been saved and should no longer be offered for recovery.
  bool RemoveSpoolFile();
  // The opposite: releasing the spool leaves its file for recovery later
  // (say, when the animation could not be saved anywhere).
  void KeepSpoolFile();
  // Opens a spool file left behind (by a process that ended without
  // releasing it) as this handle's animation, as Create would with its
  // settings, holding every complete frame up to any damage; `info` says
  // how many and whether the file was damaged. The file is opened to be
  // saved, read-only: it is not changed, AddFrame and AddPreparedFrame
  // refuse every frame (Error::kSpoolOpenedToSave; SpoolFailed stays
  // false; SaveGif still saves the frames), and Reset, Create and Clear
  // close it without removing it. Only a
  // regular file of this process's user is opened: a symbolic link, a FIFO
  // or another user's file gives Error::kSpoolNotOwnFile at once, neither
  // followed nor waited for. False (the handle then holds an empty
  // animation) when it is not such a spool, cannot be read or is still in
  // use by a live GifMaker.
  bool OpenSpool(const std::string& path, SpoolInfo* info = nullptr);

  // AddFrame in two steps, so that pictures can be worked on by several
  // threads while their frames still go in one by one, in order. GifMaker
  // itself starts no threads.
  //
  // PrepareFrame does all that AddFrame does before it stores the frame
  // (reading, decoding and reducing the picture; same arguments and rules)
  // and touches no GifMaker, so any number of threads may call it at once.
  // True with `out` holding the frame and `error` empty; false with `out`
  // empty and `error` holding the message AddFrame would leave in GetError.
  // A frame with FineColors prepared so gets its palette only when it is
  // appended (after the maker's last frame), and EncodeAhead leaves it be;
  // the overload with a ColorSequence does it all ahead.
  static bool PrepareFrame(const FrameInfo& frame, const std::optional<std::string>& path,
                           std::optional<ByteView> data, PreparedFrame& out, std::string& error);
  // PrepareFrame as frame `number` of `sequence` (see ColorSequence). Frames
  // without FineColors take their turn too. A failure also gives up the turn.
  static bool PrepareFrame(const FrameInfo& frame, const std::optional<std::string>& path,
                           std::optional<ByteView> data, PreparedFrame& out, std::string& error,
                           ColorSequence& sequence, std::size_t number);
  // Optional, on the same terms as PrepareFrame: compresses the frame's image
  // data now, for an animation whose Interlace is `interlace`, so that
  // AddPreparedFrame only stores those bytes (it compresses the frame itself
  // when the animation's Interlace differs). The file is the same either
  // way. Keeps nothing when memory runs short.
  static void EncodeAhead(PreparedFrame& frame, bool interlace);
  // The same for a maker with Optimize, instead of EncodeAhead: turns the
  // frame's pixels into true colour now, which AddPreparedFrame then only
  // hands to the optimiser. The file is the same either way. Worth it only
  // for frames that do not cover the screen opaque: AddPreparedFrame
  // composes such a frame after another from the colour indices that
  // changed, and does not use true colours made ahead.
  static void ComposeAhead(PreparedFrame& frame);
  // Appends a prepared frame as AddFrame's last step does: on success
  // GetError is empty, `frame` is left empty, and the first frame after
  // Create or Reset fixes a logical screen size left 0. On failure the
  // object is as it was, `frame` keeps its picture and GetError says why; an
  // empty `frame` is refused with "没有指定载入文件路径和图片数据". False on an
  // empty handle. AddFrame is PrepareFrame followed by AddPreparedFrame.
  bool AddPreparedFrame(PreparedFrame&& frame);

  bool IsCreated() const { return object_ != nullptr; }
  // Frames added since Create or Reset; 0 on an empty handle.
  std::size_t FrameCount() const;
 private:
  friend struct detail::ObjectAccess;  // the library's own parts and its tests

  bool MakeSpool(const std::string& path, bool* exists);

  std::unique_ptr<detail::GifMakerObject> object_;
};

// Reads a spool file without changing it: its settings and how many
// complete frames it holds. False with `error` when it is no spool, not a
// regular file of this process's user (as OpenSpool) or cannot be read; a
// spool in use by a live GifMaker gives true with only `in_use` set.
MOYUAN_API bool InspectSpool(const std::string& spool_path, SpoolInfo& info, std::string& error);

// Saves a spool left behind as a GIF at `gif_path` (GifMaker::OpenSpool,
// then SaveGif). `info` tells how many complete frames it held and were
// saved. The spool is left as it was; the caller removes it once content.
MOYUAN_API bool RecoverSpool(const std::string& spool_path, const std::string& gif_path, SpoolInfo& info,
                  std::string& error, const SaveProgress& progress = {});

}  // namespace moyuan
