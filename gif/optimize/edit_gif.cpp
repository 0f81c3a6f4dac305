/*
 * Rewrites a loaded GIF's composed frames through the optimiser, either edited (frames kept or
 * removed, delays rescaled) or resized. KeptFrames marks the frames that stay. Retimer turns each
 * kept frame's delay into a new one, or folds a too-short time into a neighbour. StillHolder
 * merges consecutive equal screens before they reach the optimiser. WriteResized instead resamples
 * every screen and reduces it to fine colours with ScreenColors. Both writers run inside
 * RewriteFrames, and EditGif and ResizeGif wrap them in WriteGifFile so the target is replaced
 * only once whole.
 */
#include "gif/optimize/edit_gif.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "gif/color/fine_colors.h"
#include "gif/format/frame_bitmap.h"
#include "gif/optimize/composed_frames.h"
#include "gif/optimize/gif_optimizer.h"
#include "gif/optimize/resample.h"
#include "gif/util/error_text.h"
#include "moyuan/gif_composer.h"

namespace moyuan::detail {

// With no keep ranges every frame starts kept. Keep ranges are set first and remove ranges cleared
// after, so removal wins where both cover a frame; e.g. 5 frames, keep {2,4}, remove {3,3} keeps
// frames 2 and 4.
std::vector<bool> KeptFrames(std::int32_t frame_count, const std::vector<FrameRange>& keep,
                             const std::vector<FrameRange>& remove, std::string& error) {
  const auto valid = [&](const FrameRange& r) { return r.first >= 1 && r.first <= r.last && r.last <= frame_count; };
  if (!std::all_of(keep.begin(), keep.end(), valid) || !std::all_of(remove.begin(), remove.end(), valid)) {
    SetError(error, kFrameOutOfRange);
    return {};
  }
  // A negative count gives no flags and then fails as nothing kept, since any range would already
  // have failed the check.
  std::vector<bool> kept(static_cast<std::size_t>(std::max(frame_count, 0)), keep.empty());
  for (const FrameRange& r : keep) std::fill(kept.begin() + (r.first - 1), kept.begin() + r.last, true);
  for (const FrameRange& r : remove) std::fill(kept.begin() + (r.first - 1), kept.begin() + r.last, false);
  if (std::find(kept.begin(), kept.end(), true) == kept.end()) {
    SetError(error, kNothingKept);
    return {};
  }
  return kept;
}

// The speed is in thousandths, and the result is rounded to the nearest hundredth; at speed 2000,
// time 15 becomes (15000 + 1000) / 2000 = 8.
std::uint64_t Retimer::Scaled(std::uint64_t time) const { return (time * 1000 + speed_ / 2) / speed_; }

// The delay is taken as the difference of the scaled end and scaled start, so rounding errors
// cancel over frames. At speed 2000 with delays 3 and 3, the first gets 2 and, if dropped, carries
// it; the second gets Scaled(6) - Scaled(3) = 3 - 2 = 1, plus 2 carried, making 3 = 6 / 2.
Retimer::Step Retimer::Next(std::uint16_t delay, bool last) {
  const std::uint64_t end = time_ + delay;
  const auto shown = static_cast<std::uint32_t>(Scaled(end) - Scaled(time_)) + carried_;
  time_ = end;
  // At the source's own speed every delay stays as it was, short or not.
  if (speed_ == 1000 || shown >= kMinEditedDelay || (last && !shown_)) {
    carried_ = 0;
    shown_ = true;
    return {Action::kShow, shown};
  }
  // carried_ is left as it is because no kept frame follows to use it.
  if (last) return {Action::kAddToPrevious, shown};
  // shown already includes the earlier carried time, so a run of dropped frames accumulates.
  carried_ = shown;
  return {Action::kDrop, shown};
}

namespace {

// Fails with `error` set; `code` gets its kind.
bool Fail(Error* code, const std::string& error, Error given = Error::kOk) {
  if (code != nullptr) *code = given != Error::kOk ? given : CodeOf(error);
  return false;
}

// The screens an edit shows, on their way to the optimiser: consecutive
// equal screens become one, held until a different one comes, and its time
// is then cut to the longest still.
class StillHolder {
 public:
  StillHolder(GifOptimizer& optimizer, std::uint32_t max_still) : optimizer_(optimizer), max_still_(max_still) {}

  // The caller's `comments` are moved in or appended and then emptied, so they go out with the
  // screen that is finally written. Every screen is assumed to hold `count` pixels, the same size
  // as the one held.
  bool Show(const std::uint32_t* pixels, std::size_t count, std::uint32_t delay,
            std::vector<std::string>& comments, bool opaque) {
    if (held_ && std::memcmp(screen_.data(), pixels, count * sizeof(std::uint32_t)) == 0) {
      delay_ += delay;
      comments_.insert(comments_.end(), comments.begin(), comments.end());
      comments.clear();
      return true;
    }
    // Before replacing the held screen it is written, since only now is its full time known.
    if (!Release()) return false;
    screen_.assign(pixels, pixels + count);
    delay_ = delay;
    comments_ = std::move(comments);
    comments.clear();
    opaque_ = opaque;
    held_ = true;
    return true;
  }

  // The frame before the last gets the last one's time.
  void AddTime(std::uint32_t delay) { delay_ += delay; }

  // Writes the screen held, in frames of at most 65535 hundredths.
  bool Release() {
    if (!held_) return true;
    held_ = false;
    // A max_still_ of 0 means no cap. An uncapped delay of 70000 goes out as 65535 and then 4465,
    // with the comments only on the first part.
    std::uint64_t left = max_still_ != 0 ? std::min(delay_, std::uint64_t{max_still_}) : delay_;
    // do/while: a held time of 0 still writes one frame.
    do {
      const auto part = static_cast<std::uint16_t>(std::min<std::uint64_t>(left, 0xFFFF));
      if (!optimizer_.AddFrame(screen_.data(), part, comments_, opaque_)) return false;
      comments_.clear();
      left -= part;
    } while (left > 0);
    return true;
  }

 private:
  GifOptimizer& optimizer_;
  std::uint32_t max_still_;
  std::vector<std::uint32_t> screen_;
  std::uint64_t delay_ = 0;
  std::vector<std::string> comments_;
  bool opaque_ = false;
  bool held_ = false;
};

// Picks the fine colours of each resized screen in turn, the palette
// following the frame before's, and writes the screen in them.
class ScreenColors {
 public:
  // `pixels`: width x height; its transparent pixels stay so.
  void Reduce(std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t height) {
    picture::TrueColorImage image;
    image.width = width;
    image.height = height;
    // 24-bit rows padded to a multiple of 4 bytes and stored bottom row first; width 5 gives (120
    // + 31) / 32 * 4 = 16 bytes.
    image.stride = (24 * std::size_t{width} + 31) / 32 * 4;
    image.storage.resize(image.stride * height);
    // Transparent pixels take the colour before them, so they add none.
    std::uint32_t fill = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* row = image.storage.data() + image.stride * (height - 1 - y);
      const std::uint32_t* p = pixels.data() + std::size_t{y} * width;
      for (std::uint32_t x = 0; x < width; ++x) {
        if (p[x] != kTransparentPixel) fill = p[x];
        // The colour's bits 16..23 go into byte 0 and its low byte into byte 2; the write-back
        // below reverses this from 4-byte table entries.
        row[3 * x + 0] = static_cast<std::uint8_t>(fill >> 16);
        row[3 * x + 1] = static_cast<std::uint8_t>(fill >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(fill);
      }
    }
    image.pixels = image.storage.data();
    FineAnalysis analysis;
    AnalyzeFine(image, analysis);
    FineChoice choice;
    ChooseFine(analysis, palette_, choice);
    // The bitmap is rebuilt only when the size changes, so it is reused across frames.
    if (bitmap_.Empty() || bitmap_.Width() != width || bitmap_.Height() != height) {
      bitmap_ = FrameBitmap::Make8Bit(width, height);
    }
    MapFine(analysis, choice, bitmap_);
    palette_ = std::move(choice.palette);
    const std::uint8_t* table = bitmap_.ColorTable();
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* row = bitmap_.Rows() + bitmap_.Stride() * (height - 1 - y);
      std::uint32_t* p = pixels.data() + std::size_t{y} * width;
      for (std::uint32_t x = 0; x < width; ++x) {
        if (p[x] == kTransparentPixel) continue;
        const std::uint8_t* entry = table + 4 * std::size_t{row[x]};
        p[x] = kOpaque | entry[2] | std::uint32_t{entry[1]} << 8 | std::uint32_t{entry[0]} << 16;
      }
    }
  }

 private:
  FinePalettePtr palette_;
  FrameBitmap bitmap_;
};

}  // namespace

bool WriteEdited(GifReader& reader, const EditOptions& options, ByteOutput& out, std::string& error, Error* code) {
  if (options.speed_permille < kMinSpeedPermille || options.speed_permille > kMaxSpeedPermille) {
    SetError(error, kBadSetting);
    return Fail(code, error);
  }
  const AnimationInfo info = reader.GetGifInfo();
  if (!reader.GetError().empty()) {
    error = reader.GetError();
    return Fail(code, error, reader.ErrorCode());
  }
  const std::vector<bool> kept = KeptFrames(info.FrameCount, options.keep, options.remove, error);
  if (kept.empty()) return Fail(code, error);
  // Finds the last kept flag from the end; flags {kept, dropped, kept, dropped} give frame 3.
  const auto last_kept =
      static_cast<std::int32_t>(kept.rend() - std::find(kept.rbegin(), kept.rend(), true));  // a number from 1

  Retimer retimer(options.speed_permille);
  GifOptimizer optimizer(out);
  StillHolder holder(optimizer, options.max_still);
  // The comments of every composed frame, kept or not, collect here until a screen is shown, so
  // none are lost with dropped frames.
  std::vector<std::string> comments;  // of frames not shown yet
  FrameRewrite rewrite;
  rewrite.frame = [&](const ComposedFrame& f, std::string&) {
    comments.insert(comments.end(), f.comments.begin(), f.comments.end());
    // Frames numbered beyond the flags counted from the file's info are left out.
    if (f.number > static_cast<std::int32_t>(kept.size()) || !kept[static_cast<std::size_t>(f.number - 1)]) {
      return true;
    }
    const Retimer::Step step = retimer.Next(f.delay, f.number == last_kept);
    switch (step.action) {
      case Retimer::Action::kDrop:
        return true;
      case Retimer::Action::kAddToPrevious:
        holder.AddTime(step.delay);
        return true;
      case Retimer::Action::kShow:
        break;
    }
    return holder.Show(f.pixels.data(), std::size_t{f.width} * f.height, step.delay, comments, f.opaque);
  };
  rewrite.finish = [&](const std::vector<std::string>& trailing) {
    // The held screen is written before the optimiser finishes, otherwise the last still would be
    // lost.
    if (!holder.Release()) return false;
    comments.insert(comments.end(), trailing.begin(), trailing.end());
    return optimizer.Finish(comments);
  };
  return RewriteFrames(reader, optimizer, rewrite, error, code, options.progress);
}

bool WriteResized(GifReader& reader, const ResizeOptions& options, ByteOutput& out, std::string& error,
                  Error* code) {
  if (options.width == 0 && options.height == 0) {
    SetError(error, kBadSetting);
    return Fail(code, error);
  }
  std::unique_ptr<ScreenResampler> resampler;
  ScreenColors colors;
  std::vector<std::uint32_t> resized;
  std::uint32_t width = 0, height = 0;
  GifOptimizer optimizer(out);
  FrameRewrite rewrite;
  // Runs once, at the first frame, when the source screen size is known; it also creates the
  // resampler that `frame` uses.
  rewrite.settle = [&](OptimizeSettings& settings, std::string& why) {
    const std::uint32_t from_width = settings.width, from_height = settings.height;
    if (from_width == 0 || from_height == 0) {
      SetError(why, kZeroScreen);
      return false;
    }
    // A side not given follows the other, rounded, at least 1 pixel.
    const auto follow = [](std::uint32_t given, std::uint32_t given_from, std::uint32_t from) {
      // Source 400x300 with only width 100 given gives height round(100 * 300 / 400) = 75.
      const double side = std::round(static_cast<double>(given) * from / given_from);
      // Clamped so the side fits the 16-bit screen size it is stored in.
      return static_cast<std::uint32_t>(std::clamp(side, 1.0, 65535.0));
    };
    width = options.width != 0 ? options.width : follow(options.height, from_height, from_width);
    height = options.height != 0 ? options.height : follow(options.width, from_width, from_height);
    resampler = std::make_unique<ScreenResampler>(from_width, from_height, width, height);
    settings.width = static_cast<std::uint16_t>(width);
    settings.height = static_cast<std::uint16_t>(height);
    settings.colors.clear();  // the new colours are not the tables'
    settings.open_table = true;
    return true;
  };
  rewrite.frame = [&](const ComposedFrame& f, std::string&) {
    resampler->Resample(f.pixels.data(), resized);
    colors.Reduce(resized, width, height);
    return optimizer.AddFrame(resized.data(), f.delay, f.comments);
  };
  rewrite.finish = [&](const std::vector<std::string>& trailing) { return optimizer.Finish(trailing); };
  return RewriteFrames(reader, optimizer, rewrite, error, code, options.progress);
}

}  // namespace moyuan::detail

namespace moyuan {

// The file is written through a temporary and only replaces `path` when the whole edit succeeded.
Error EditGif(GifReader& reader, const std::string& path, const EditOptions& options, std::string* error) {
  return detail::WriteGifFile(path, error, [&](detail::ByteOutput& out, std::string& text, Error& code) {
    return detail::WriteEdited(reader, options, out, text, &code);
  });
}

Error ResizeGif(GifReader& reader, const std::string& path, const ResizeOptions& options, std::string* error) {
  return detail::WriteGifFile(path, error, [&](detail::ByteOutput& out, std::string& text, Error& code) {
    return detail::WriteResized(reader, options, out, text, &code);
  });
}

}  // namespace moyuan
