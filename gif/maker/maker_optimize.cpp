#include "gif/maker/maker_optimize.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "gif/maker/frame_spool.h"
#include "gif/optimize/changed_box.h"
#include "moyuan/gif_composer.h"
#include "gif/util/error_text.h"
#include "gif/util/file_io.h"

namespace moyuan::detail {

namespace {

// How long a frame may be held back before a spool that can be recovered
// gets it: hundredths of a second, or frames.
constexpr std::uint32_t kHeldDelayLimit = 200;
constexpr std::uint32_t kHeldFramesLimit = 50;
// So the images of a spool never claim more frames than a reader takes
// them to show (the first image may show one frame more than it held).
static_assert(kHeldFramesLimit + 1 <= kMostFramesPerImage);

}  // namespace

struct MakerOptimizer::Held {
  FrameRecord record;
  FrameBitmap bitmap;
  TrueColorScreen true_colors;
};

MakerOptimizer::MakerOptimizer(GifMakerObject& object) : object_(object) {}
MakerOptimizer::~MakerOptimizer() { ReleaseKeptScreens(); }

bool MakerOptimizer::Begin(bool loop, GifOptimizer& optimizer, std::string& error) {
  width_ = object_.width;
  height_ = object_.depth;
  // The screen starts transparent, filled only when the first frame does
  // not cover it (it usually does, and is then the screen as it is).
  screenBlank_ = true;
  previous_ = FrameBitmap();
  hinted_ = false;
  planned_.clear();
  received_ = 0;
  lastDisposal_ = 0;
  boxLeft_ = boxTop_ = boxRight_ = boxBottom_ = 0;
  maybeTransparent_ = false;
  OptimizeSettings settings;
  settings.width = object_.width;
  settings.height = object_.depth;
  settings.loop = loop;
  settings.loop_count = object_.loop_count;
  settings.open_table = true;
  if (!optimizer.Begin(settings)) {
    error = optimizer.GetError();
    return false;
  }
  return true;
}

namespace {

void PaletteColors(const FrameBitmap& bitmap, std::uint32_t (&colors)[256]) {
  const std::uint8_t* table = bitmap.ColorTable();
  for (std::size_t i = 0; i < 256; ++i) {
    colors[i] = kOpaque | table[4 * i + 2] | std::uint32_t{table[4 * i + 1]} << 8 |
                 std::uint32_t{table[4 * i + 0]} << 16;
  }
}

// Where a frame that covers the screen shows other colours than the one
// before it, which covered it too: compared index by index, through a map
// from each new index to an old one of the same colour when the tables
// differ. `colours` are the new frame's (PaletteColors).
ScreenBox IndexChanges(const FrameBitmap& before, const FrameBitmap& after, const std::uint32_t (&colors)[256]) {
  const std::uint32_t w = after.Width(), h = after.Height();
  const std::size_t stride = after.Stride();
  std::uint32_t old_colors[256];
  PaletteColors(before, old_colors);
  // The new index of each colour -> an old index of that colour (256: the
  // old table has none). The same table maps each index to itself.
  std::uint16_t map[256];
  bool same_table = true;
  for (std::uint32_t i = 0; i < 256; ++i) {
    if (colors[i] == old_colors[i]) {
      map[i] = static_cast<std::uint16_t>(i);
      continue;
    }
    same_table = false;
    map[i] = 256;
    for (std::uint32_t j = 0; j < 256; ++j) {
      if (old_colors[j] == colors[i]) {
        map[i] = static_cast<std::uint16_t>(j);
        break;
      }
    }
  }
  // Rows top first; the bitmaps keep them bottom first.
  const auto now = [&](std::uint32_t y) { return after.Rows() + std::size_t{h - 1 - y} * stride; };
  const auto was = [&](std::uint32_t y) { return before.Rows() + std::size_t{h - 1 - y} * stride; };
  const ScreenBox screen{0, 0, w, h};
  if (same_table) {
    return ChangedBox(
        screen,
        [&](std::uint32_t y, std::uint32_t from, std::uint32_t to) {
          return std::memcmp(now(y) + from, was(y) + from, to - from) == 0;
        },
        [&](std::uint32_t y, std::uint32_t x) { return now(y)[x] == was(y)[x]; });
  }
  const auto unchanged = [&](std::uint32_t y, std::uint32_t x) { return map[now(y)[x]] == was(y)[x]; };
  return ChangedBox(
      screen,
      [&](std::uint32_t y, std::uint32_t from, std::uint32_t to) {
        const std::uint8_t* n = now(y);
        const std::uint8_t* o = was(y);
        for (std::uint32_t x = from; x < to; ++x)
          if (map[n[x]] != o[x]) return false;
        return true;
      },
      unchanged);
}

}  // namespace

void TrueColors(const FrameBitmap& bitmap, TrueColorScreen& out) {
  const std::uint32_t w = bitmap.Width(), h = bitmap.Height();
  std::uint32_t colors[256];
  PaletteColors(bitmap, colors);
  TakeScreen(out, std::size_t{w} * h);
  const std::size_t stride = bitmap.Stride();
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* source = bitmap.Rows() + std::size_t{h - 1 - y} * stride;
    std::uint32_t* row = out.data() + std::size_t{y} * w;
    for (std::uint32_t x = 0; x < w; ++x) row[x] = colors[source[x]];
  }
}

void MakerOptimizer::Compose(const FrameRecord& record, const FrameBitmap& bitmap,
                             TrueColorScreen* true_colors, bool single) {
  hinted_ = false;
  covered_ = false;
  const bool before_stays = lastDisposal_ != 2 && lastDisposal_ != 3;
  // The frame before goes as its disposal says (GIF89a: 2 restores the
  // background, which viewers show transparent; 3 what was there before).
  if (lastDisposal_ == 2 || lastDisposal_ == 3) {
    for (std::uint32_t y = boxTop_; y < boxBottom_; ++y) {
      std::uint32_t* row = screen_.data() + std::size_t{y} * width_;
      if (lastDisposal_ == 2) {
        std::fill(row + boxLeft_, row + boxRight_, kTransparentPixel);
      } else {
        const std::uint32_t* from = saved_.data() + std::size_t{y} * width_;
        std::copy(from + boxLeft_, from + boxRight_, row + boxLeft_);
      }
    }
  }
  // As the plain file stores it: one frame alone at the corner, without
  // a graphic control extension; otherwise at its place, index 0
  // transparent when asked, disposal in three bits.
  const std::uint32_t w = bitmap.Width(), h = bitmap.Height();
  const std::uint32_t left = single ? 0 : record.left;
  const std::uint32_t top = single ? 0 : record.top;
  const bool transparency = !single && record.transparency != 0;
  const std::uint8_t disposal = single ? 0 : (record.disposal_method & 0x07);
  boxLeft_ = std::min(left, width_);
  boxTop_ = std::min(top, height_);
  boxRight_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{left} + w, width_));
  boxBottom_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{top} + h, height_));
  lastDisposal_ = disposal;
  const bool covers = boxLeft_ == 0 && boxTop_ == 0 && boxRight_ == width_ && boxBottom_ == height_;
  // An opaque frame of the screen's size is the screen: taken over whole.
  const bool takes_over = !transparency && covers && w == width_ && h == height_;
  covered_ = takes_over && !single;
  if (screenBlank_ && (!takes_over || disposal == 3)) {
    TakeScreen(screen_, std::size_t{width_} * height_);
    std::fill(screen_.begin(), screen_.end(), kTransparentPixel);
    screenBlank_ = false;
  }
  if (disposal == 3) {
    if (saved_.size() != screen_.size()) saved_.resize(screen_.size());
    for (std::uint32_t y = boxTop_; y < boxBottom_; ++y) {
      const std::size_t at = std::size_t{y} * width_;
      std::copy(screen_.data() + at + boxLeft_, screen_.data() + at + boxRight_, saved_.data() + at + boxLeft_);
    }
  }
  if (disposal == 2 || disposal == 3 || transparency || !covers) maybeTransparent_ = true;

  // After a frame that covered the screen too (and stays): where the
  // colour indices say the picture changed, the screen takes the new
  // colours; the rest is known to be the same.
  if (takes_over && before_stays && !screenBlank_ && !previous_.Empty() && previous_.Width() == w &&
      previous_.Height() == h && disposal != 3) {
    std::uint32_t colors[256];
    PaletteColors(bitmap, colors);
    hint_ = IndexChanges(previous_, bitmap, colors);
    hinted_ = true;
    const std::size_t stride = bitmap.Stride();
    for (std::uint32_t y = hint_.top; y < hint_.bottom; ++y) {
      const std::uint8_t* source = bitmap.Rows() + std::size_t{h - 1 - y} * stride;
      std::uint32_t* row = screen_.data() + std::size_t{y} * width_;
      for (std::uint32_t x = hint_.left; x < hint_.right; ++x) row[x] = colors[source[x]];
    }
    return;
  }
  TrueColorScreen made;
  if (true_colors == nullptr || true_colors->size() != std::size_t{w} * h) {
    TrueColors(bitmap, made);
    true_colors = &made;
  }
  if (takes_over) {
    screen_.swap(*true_colors);
    screenBlank_ = false;
    KeepScreen(made);
    return;
  }
  for (std::uint32_t y = boxTop_; y < boxBottom_; ++y) {
    const std::uint32_t* source = true_colors->data() + std::size_t{y - top} * w + (boxLeft_ - left);
    std::uint32_t* row = screen_.data() + std::size_t{y} * width_ + boxLeft_;
    const std::uint32_t n = boxRight_ - boxLeft_;
    if (transparency) {
      // Pixels of index 0 leave the screen as it is.
      const std::uint8_t* indices = bitmap.Rows() + std::size_t{h - 1 - (y - top)} * bitmap.Stride() + (boxLeft_ - left);
      for (std::uint32_t x = 0; x < n; ++x)
        if (indices[x] != 0) row[x] = source[x];
    } else {
      std::copy(source, source + n, row);
    }
  }
  KeepScreen(made);
}

bool MakerOptimizer::Add(const FrameRecord& record, FrameBitmap& bitmap, TrueColorScreen* true_colors,
                         std::string& error) {
  if (failed_) {
    error = failure_;
    return false;
  }
  try {
    if (object_.frames_added == 0) {
      auto held = std::make_unique<Held>();
      held->record = record;
      held->bitmap = std::move(bitmap);
      if (true_colors != nullptr) held->true_colors.swap(*true_colors);
      held_ = std::move(held);
      ++object_.frames_added;
      return true;
    }
    if (held_ != nullptr) {
      optimizer_ = std::make_unique<GifOptimizer>(static_cast<OptimizedImageSink&>(*this));
      if (!Begin(object_.loop, *optimizer_, error)) {
        optimizer_.reset();
        return false;  // nothing changed: the first frame is still held
      }
      Compose(held_->record, held_->bitmap, &held_->true_colors, false);
      const Held& first = *held_;
      std::vector<std::string> comments;
      if (!first.record.Comment().empty()) comments.emplace_back(first.record.Comment());
      shown_ = 0;
      if (!optimizer_->AddFrame(screen_.data(), first.record.delay_time, comments,
                                !maybeTransparent_)) {
        return Broken(error);
      }
      KeepScreen(held_->true_colors);
      previous_ = covered_ ? std::move(held_->bitmap) : FrameBitmap();
      held_.reset();
    }
    Compose(record, bitmap, true_colors, false);
    std::vector<std::string> comments;
    if (!record.Comment().empty()) comments.emplace_back(record.Comment());
    shown_ = object_.frames_added;  // what the images written now show
    const std::size_t images = optimizer_->ImagesWritten();
    const auto delay = record.delay_time;
    if (!optimizer_->AddFrame(screen_.data(), delay, comments, !maybeTransparent_, hinted_ ? &hint_ : nullptr))
      return Broken(error);
    if (optimizer_->ImagesWritten() > received_) planned_.emplace_back(optimizer_->ImagesWritten(), shown_);
    // Kept to find where the next frame changes the screen.
    previous_ = covered_ ? std::move(bitmap) : FrameBitmap();
    ++object_.frames_added;
    if (optimizer_->ImagesWritten() != images) {
      heldDelay_ = 0;
      heldFrames_ = 0;
    }
    heldDelay_ += delay;
    ++heldFrames_;
    if ((heldDelay_ >= kHeldDelayLimit || heldFrames_ >= kHeldFramesLimit) && object_.spool != nullptr &&
        !object_.spool->NameRemoved()) {
      heldDelay_ = 0;
      heldFrames_ = 0;
      shown_ = object_.frames_added;
      if (!optimizer_->Flush()) return Broken(error);
    }
    return true;
  } catch (const std::bad_alloc&) {
    failure_ = fileio::DescribeError(ENOMEM);
    failed_ = true;
    error = failure_;
    return false;
  }
}

bool MakerOptimizer::Broken(std::string& error) {
  failed_ = true;
  failure_ = optimizer_->GetError();
  error = failure_;
  return false;
}

bool MakerOptimizer::Flush(std::string& error) {
  if (failed_) {
    error = failure_;
    return false;
  }
  if (optimizer_ == nullptr) return true;  // no frame, or one held
  shown_ = object_.frames_added;
  if (!optimizer_->Flush()) return Broken(error);
  return true;
}

bool MakerOptimizer::WriteSingle(ByteOutput& out, const std::string& comment, std::string& error) {
  if (held_ == nullptr) {
    error = kUnknownError;
    return false;
  }
  try {
    MemoryOutput bytes;
    GifOptimizer optimizer(bytes);
    if (!Begin(false, optimizer, error)) return false;
    TrueColorScreen copy = held_->true_colors;
    Compose(held_->record, held_->bitmap, &copy, true);
    std::vector<std::string> trailing;
    if (!comment.empty()) trailing.push_back(comment);
    if (!optimizer.AddFrame(screen_.data(), 0, {}, !maybeTransparent_) || !optimizer.Finish(trailing)) {
      error = optimizer.GetError();
      return false;
    }
    if (!out.Write(bytes.bytes.data(), bytes.bytes.size())) return false;
    return true;
  } catch (const std::bad_alloc&) {
    error = fileio::DescribeError(ENOMEM);
    return false;
  }
}

bool MakerOptimizer::Image(ByteView blocks, const std::vector<std::uint32_t>& global, std::size_t global_used,
                           std::string& error) {
  // An image planned by an earlier call shows the frames that call knew of.
  while (!planned_.empty() && planned_.front().first <= received_) planned_.pop_front();
  const std::size_t shown = planned_.empty() ? shown_ : planned_.front().second;
  if (object_.AppendImage(blocks, shown, global, global_used, error)) {
    ++received_;
    return true;
  }
  object_.spool_failed = !error.empty();
  if (error.empty()) error = fileio::DescribeError(ENOMEM);
  return false;
}

}  // namespace moyuan::detail
