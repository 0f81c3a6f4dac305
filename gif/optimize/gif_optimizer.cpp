// How a frame is planned. The writer holds back one frame (the pending one)
// until the next differs from it, because only then is its delay known and
// whether it must clear pixels for its successor. `before_` is the screen a
// viewer has just before the pending frame is drawn, `target_` the screen
// the pending frame must show. Invariant: where target_ is transparent,
// before_ is transparent too (so a frame never has to make a pixel
// transparent by drawing; the frame before it has already cleared it).
//
// The pending frame's rectangle is the bounding box of the pixels where
// target_ differs from before_ (the whole screen for the first frame, so
// that viewers which do not start from a transparent screen agree). Two
// ways of filling it are compressed and the smaller is written:
// - whole: every pixel of the box as its colour (transparent index only
//   where the screen stays transparent);
// - changes: changed pixels as their colour; when the table can hold all
//   the box's colours and the transparent index, each unchanged pixel is
//   its colour or transparent, whichever the LZW match goes on with
//   (choice_lzw.h); otherwise unchanged pixels are transparent except that
//   one of the colour just written keeps that run going.
// Both are compressed on every frame where both fit: which one is smaller
// is a property of that frame alone (a `clear` in a terminal needs the
// transparent fill right after frames that scrolled, where whole won), and
// a guess from earlier frames would cost the file what it guessed wrong.
// When neither fits
// in 256 entries, the changed colours are dealt out into groups of 255 and
// each group becomes an image of its own.
//
// Frames are scanned once: each pixel of the box gets its colour's number
// and whether it changed, so that building either fill is table lookups.
//
// When the next frame turns some pixels transparent, the pending frame's
// last image is given disposal 2 and a rectangle that also covers those
// pixels (the extra area is transparent index: nothing changes there while
// it is shown); after it the viewer's screen has that rectangle cleared,
// which the next frame's planning starts from.
#include "gif/optimize/gif_optimizer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gif/optimize/optimizer_state.h"
#include "moyuan/gif_composer.h"

namespace moyuan {
namespace detail {

bool OptimizerState::Begin(const OptimizeSettings& settings) {
  if (settings.width == 0 || settings.height == 0) return Fail(kZeroScreen);
  settings_ = settings;
  width_ = settings.width;
  height_ = settings.height;
  const std::size_t pixels = std::size_t{width_} * height_;
  before_.assign(pixels, kTransparentPixel);
  target_.assign(pixels, kTransparentPixel);
  pending_ = false;
  haveKnownChanged_ = false;
  frames_ = 0;
  keepWon_ = true;
  keepStreak_ = 0;
  headerWritten_ = false;
  images_ = 0;
  if (emitPending_) {  // an image of an earlier animation left unwritten
    Bytes unused;
    background_.Wait(unused);
    emitPending_ = false;
  }
  globalMap_.Clear();
  global_.clear();
  haveGlobal_ = false;
  globalLargest_ = -1;
  Bytes().swap(body_);
  std::vector<std::uint32_t> colors = settings.colors;
  std::sort(colors.begin(), colors.end());
  colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
  globalAllowed_.Clear();
  if (!colors.empty() && colors.size() <= 256) {
    for (std::uint32_t c : colors) globalAllowed_.Add(c | kOpaque);
    haveGlobal_ = true;
  }
  begun_ = true;
  failed_ = false;
  return true;
}

// Adds `comments` to `to`, leaving out the empty ones: a comment extension
// without text shows and says nothing, and some decoders refuse one.
void OptimizerState::AppendComments(std::vector<std::string>& to, const std::vector<std::string>& comments) {
  for (const std::string& c : comments)
    if (!c.empty()) to.push_back(c);
}

bool OptimizerState::AddFrame(const std::uint32_t* pixels, std::uint16_t delay, const std::vector<std::string>& comments,
                              bool opaque, const ScreenBox* differs_within) {
  if (!begun_ || failed_) return Fail(failed_ ? error_ : kNotBegun);
  if (pending_) {
    ScreenBox region{0, 0, width_, height_};
    if (differs_within != nullptr) {
      region = ScreenBox{std::min(differs_within->left, width_), std::min(differs_within->top, height_),
                         std::min(differs_within->right, width_), std::min(differs_within->bottom, height_)};
    }
    const ScreenBox changed = DifferenceBox(pixels, target_.data(), region);
    if (changed.Empty()) return ProlongPending(delay, comments);
    if (!WriteBefore(pixels, changed, opaque)) return false;
  } else {
    std::memcpy(target_.data(), pixels, std::size_t{width_} * height_ * sizeof(std::uint32_t));
  }
  pendingDelay_ = delay;
  pendingComments_.clear();
  AppendComments(pendingComments_, comments);
  pending_ = true;
  pendingStored_ = false;
  return true;
}

// A frame identical to the pending one: its delay and comments join the
// pending frame's (a delay above 65535 goes on in frames that change
// nothing).
bool OptimizerState::ProlongPending(std::uint16_t delay, const std::vector<std::string>& comments) {
  std::uint32_t total = pendingDelay_ + delay;
  while (total > 65535) {
    if (!WritePending(65535, ScreenBox{})) return false;
    total -= 65535;
  }
  pendingDelay_ = total;
  AppendComments(pendingComments_, comments);
  return true;
}

// The frame `pixels`, which differs from the pending one in `changed`, is
// added: the pending frame is written, then target_ becomes the new frame.
bool OptimizerState::WriteBefore(const std::uint32_t* pixels, const ScreenBox& changed, bool opaque) {
  const ScreenBox clear = opaque ? ScreenBox{} : TurnedTransparent(pixels, changed);
  next_ = pixels;
  nextBox_ = changed;
  handOver_ = true;
  const bool written = WritePending(pendingDelay_, clear);
  next_ = nullptr;
  handOver_ = false;
  if (!written) return false;
  // Unless pixels were cleared, the screen now is the pending frame's.
  if (clear.Empty()) {
    knownChanged_ = changed;
    haveKnownChanged_ = true;
  }
  CatchUpTarget(pixels, changed);
  return true;
}

// Pixels of `changed` the new frame shows transparent where the pending one
// does not.
ScreenBox OptimizerState::TurnedTransparent(const std::uint32_t* pixels, const ScreenBox& changed) const {
  ScreenBox clear;
  for (std::uint32_t y = changed.top; y < changed.bottom; ++y) {
    const std::uint32_t* a = pixels + std::size_t{y} * width_;
    const std::uint32_t* b = target_.data() + std::size_t{y} * width_;
    for (std::uint32_t x = changed.left; x < changed.right; ++x)
      if (a[x] == kTransparentPixel && b[x] != kTransparentPixel) clear.AddPoint(x, y);
  }
  return clear;
}

// The screens were swapped: target_ is the screen before the frame just
// written, which differs from it only in `stale_`; outside the changed box
// the new frame equals that frame. So target_ becomes the new frame where
// either box has a pixel, row by row (one copy where the two boxes overlap,
// as they do when the same area keeps changing).
void OptimizerState::CatchUpTarget(const std::uint32_t* pixels, const ScreenBox& changed) {
  const std::uint32_t top = std::min(stale_.top, changed.top);
  const std::uint32_t bottom = std::max(stale_.bottom, changed.bottom);
  for (std::uint32_t y = top; y < bottom; ++y) {
    const bool in_stale = y >= stale_.top && y < stale_.bottom;
    const bool in_changed = y >= changed.top && y < changed.bottom;
    if (!in_stale && !in_changed) continue;
    const std::uint32_t left = in_stale && in_changed ? std::min(stale_.left, changed.left)
                               : in_stale             ? stale_.left
                                                      : changed.left;
    const std::uint32_t right = in_stale && in_changed ? std::max(stale_.right, changed.right)
                                : in_stale             ? stale_.right
                                                       : changed.right;
    const std::size_t at = std::size_t{y} * width_ + left;
    std::memcpy(target_.data() + at, pixels + at, (right - left) * sizeof(std::uint32_t));
  }
}

bool OptimizerState::Flush() {
  if (!begun_ || failed_) return Fail(failed_ ? error_ : kNotBegun);
  if (!pending_) return Fail(kNoFramesYet);
  if (pendingStored_ && pendingDelay_ == 0 && pendingComments_.empty()) return Drain();
  if (!WritePending(pendingDelay_, ScreenBox{}) || !Drain()) return false;
  // Still the frame on screen: a frame identical to it adds its delay to
  // a frame that changes nothing.
  pendingDelay_ = 0;
  pendingStored_ = true;
  return true;
}

bool OptimizerState::Finish(const std::vector<std::string>& comments) {
  if (!begun_ || failed_) return Fail(failed_ ? error_ : kNotBegun);
  if (!pending_) return Fail(kNoFramesYet);
  if (!WritePending(pendingDelay_, ScreenBox{}) || !Drain()) return false;
  pending_ = false;
  begun_ = false;
  if (sink_ != nullptr) return true;
  std::vector<std::string> kept;
  AppendComments(kept, comments);
  return WriteFile(kept);
}

// Plans, compresses and writes the pending frame with `delay`; `clear`
// are pixels its successor shows transparent.
bool OptimizerState::WritePending(std::uint32_t delay, const ScreenBox& clear) {
  try {
    return WritePendingUnguarded(delay, clear);
  } catch (const std::bad_alloc&) {
    return Fail(kNoMemoryForEncoder);
  }
}

bool OptimizerState::WritePendingUnguarded(std::uint32_t delay, const ScreenBox& clear) {
  ScreenBox changed = haveKnownChanged_ ? knownChanged_ : DifferenceBox(target_.data(), before_.data());
  haveKnownChanged_ = false;
  // The first frame covers the whole screen: viewers that do not start
  // from a transparent screen then still show the same picture.
  if (!headerWritten_) changed = ScreenBox{0, 0, width_, height_};
  if (changed.Empty()) changed = ScreenBox{0, 0, 1, 1};  // nothing changes: one transparent pixel

  ++frames_;
  const bool any_transparent = ScanColors(changed);
  if (!headerWritten_) ChooseGlobal();

  const bool expands = !clear.Empty();
  ScreenBox last = changed;
  last.Add(clear);
  std::vector<Image> images;
  if (!PlanImages(changed, last, expands || any_transparent, images)) return false;
  headerWritten_ = true;
  if (!WriteImages(images, expands, delay)) return false;
  ShowPending(changed, expands ? images.back().box : ScreenBox{});
  return true;
}

// The images of the pending frame, whose pixels differ in `changed`; the
// last one covers `last`. `transparent`: the whole fill needs the
// transparent index.
bool OptimizerState::PlanImages(const ScreenBox& changed, const ScreenBox& last, bool transparent,
                                std::vector<Image>& images) {
  const bool whole_fits = !whole_.Overflow() && whole_.Size() + (transparent ? 1 : 0) <= 256;
  const bool changes_fit = !changes_.Overflow() && changes_.Size() + 1 <= 256;
  if (!whole_fits && !changes_fit) return SplitByColor(changed, last, images);
  // Every fill that fits is tried. With a single one, its data may be
  // made in the background while the next frame is planned; with both,
  // one is compressed in the background while the other is compressed
  // here (PlanBoth).
  const bool try_whole = whole_fits;
  const bool try_other = changes_fit;
  if (try_whole && try_other) return PlanBoth(changed, last, transparent, images);
  Image best = try_whole ? WholeImage(changed, last, transparent) : ChangesImage(changed, last);
  deferOk_ = true;
  const bool prepared = Prepare(best);
  deferOk_ = false;
  if (!prepared) return false;
  images.push_back(std::move(best));
  return true;
}

// Both fills, side by side: the Choice image's rows and data are made in
// the background while the whole fill is compressed here, or (when the
// changes fill has no choices, or may try a local table too) the whole
// fill in the background when it is compressed once, and the changes fill
// here; a small image, both here, the whole fill first. The first to
// finish bounds the other: an image that has written as much as the
// finished one (the whole fill: more) can only lose, and stops. The
// smaller one is kept, the whole fill on a tie. The tables are chosen
// first, the whole fill's before the other's, as one after the other
// would.
bool OptimizerState::PlanBoth(const ScreenBox& changed, const ScreenBox& last, bool transparent,
                              std::vector<Image>& images) {
  Image whole = WholeImage(changed, last, transparent);
  Image other = ChangesImage(changed, last);
  const bool whole_local = PlanTable(whole);
  const bool other_local = PlanTable(other);
  // A background image is waited for before the scan it reads changes,
  // also when this returns early.
  struct Waiter {
    BackgroundLzw& background;
    bool waiting = false;
    ~Waiter() {
      Bytes unused;
      if (waiting) background.Wait(unused);
    }
  } waiter{background_};
  Image* here = &other;
  Image* there = &whole;
  bool here_local = other_local;
  // Handing a small image to the thread costs more than it saves.
  const bool side = std::uint64_t{last.Width()} * last.Height() >= kSideBySidePixels;
  if (side && other.fill == Fill::kChoice && !other_local && background_.Available()) {
    sideStart_ = true;
    const bool started = EncodePlanned(other, false);
    sideStart_ = false;
    if (!started) return false;
    here = &whole;
    there = &other;
    here_local = whole_local;
  } else {
    deferOk_ = side;
    const bool prepared = EncodePlanned(whole, whole_local);
    deferOk_ = false;
    if (!prepared) return false;
  }
  waiter.waiting = there->deferred;
  // The whole fill made here bounds the other as well.
  std::atomic<std::size_t> whole_size{there->deferred ? SIZE_MAX : WrittenSize(whole)};
  sideLimit_ = there->deferred ? &background_.Written() : &whole_size;
  sideOk_ = true;
  const bool prepared = EncodePlanned(*here, here_local);
  sideOk_ = false;
  sideLimit_ = nullptr;
  if (!prepared) return false;
  if (there->deferred) {
    there->deferred = false;
    waiter.waiting = false;
    if (!here->lost) background_.GiveUpAt(WrittenSize(*here) + (there == &whole ? 1 : 0));
    bool gave_up = false;
    if (!background_.Wait(there->data, &gave_up)) return NoMemory();
    there->lost = gave_up;
  }
  const bool other_wins = whole.lost || (!other.lost && WrittenSize(other) < WrittenSize(whole));
  images.push_back(std::move(other_wins ? other : whole));
  return true;
}

// Every pixel of the changed box as its colour.
Image OptimizerState::WholeImage(const ScreenBox& changed, const ScreenBox& last, bool transparent) const {
  Image whole;
  whole.box = last;
  whole.content = changed;
  whole.fill = Fill::kWhole;
  whole.colors = whole_.Colors();
  whole.transparent = transparent;
  return whole;
}

// Changed pixels as their colour; every unchanged one may be its colour or
// transparent (whichever compresses on) when the table can hold all the
// box's colours and the transparent index, else transparent unless it
// continues a run of its colour.
Image OptimizerState::ChangesImage(const ScreenBox& changed, const ScreenBox& last) const {
  Image other;
  other.box = last;
  other.content = changed;
  other.transparent = true;
  if (scanned_ && whole_.Size() + 1 <= 256) {
    other.fill = Fill::kChoice;
    other.colors = whole_.Colors();
  } else {
    other.fill = Fill::kChanges;
    other.colors = changes_.Colors();
  }
  return other;
}

// The screen a viewer has once the pending frame is shown and disposed of:
// the frame's own, outside `changed` equal to the one before it, with
// `cleared` (restored to background by its disposal) transparent. When the
// next frame is about to replace target_, the screens trade places instead
// of copying (AddFrame then brings target_ up to date).
void OptimizerState::ShowPending(const ScreenBox& changed, const ScreenBox& cleared) {
  if (handOver_) {
    before_.swap(target_);
    stale_ = changed;
  } else {
    for (std::uint32_t y = changed.top; y < changed.bottom; ++y) {
      const std::size_t at = std::size_t{y} * width_ + changed.left;
      std::memcpy(before_.data() + at, target_.data() + at, changed.Width() * sizeof(std::uint32_t));
    }
  }
  for (std::uint32_t y = cleared.top; y < cleared.bottom; ++y) {
    std::uint32_t* row = before_.data() + std::size_t{y} * width_;
    std::fill(row + cleared.left, row + cleared.right, kTransparentPixel);
  }
}

// More than 255 changed colours: one image per group of 255 of them; the
// last image also covers `last` (the box its disposal must clear).
bool OptimizerState::SplitByColor(const ScreenBox& changed, const ScreenBox& last, std::vector<Image>& images) {
  group_.clear();
  std::vector<std::vector<std::uint32_t>> groups;
  std::vector<ScreenBox> boxes;
  for (std::uint32_t y = changed.top; y < changed.bottom; ++y) {
    const std::uint32_t* t = target_.data() + std::size_t{y} * width_;
    const std::uint32_t* b = before_.data() + std::size_t{y} * width_;
    for (std::uint32_t x = changed.left; x < changed.right; ++x) {
      const std::uint32_t c = t[x];
      if (c == kTransparentPixel || c == b[x]) continue;
      auto [it, added] = group_.emplace(c, static_cast<std::uint32_t>(groups.size()));
      if (added) {
        if (groups.empty() || groups.back().size() == 255) {
          groups.emplace_back();
          boxes.emplace_back();
        }
        it->second = static_cast<std::uint32_t>(groups.size() - 1);
        groups.back().push_back(c);
      }
      boxes[it->second].AddPoint(x, y);
    }
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    Image image;
    image.box = boxes[g];
    image.content = boxes[g];
    if (g + 1 == groups.size()) {
      image.box.Add(last);
      for (const Image& earlier : images) image.box.Add(earlier.box);
    }
    image.fill = Fill::kGroup;
    image.colors = std::move(groups[g]);
    image.transparent = true;
    groupNumber_ = static_cast<std::uint32_t>(g);
    if (!Prepare(image)) return false;
    images.push_back(std::move(image));
  }
  return true;
}

GifOptimizer::GifOptimizer(ByteOutput& out) : state_(new OptimizerState(out)) {}
GifOptimizer::GifOptimizer(OptimizedImageSink& sink) : state_(new OptimizerState(sink)) {}
GifOptimizer::~GifOptimizer() = default;

bool GifOptimizer::Begin(const OptimizeSettings& settings) {
  try {
    return state_->Begin(settings);
  } catch (const std::bad_alloc&) {
    return state_->NoMemory();
  }
}

bool GifOptimizer::AddFrame(const std::uint32_t* pixels, std::uint16_t delay, const std::vector<std::string>& comments,
                            bool opaque, const ScreenBox* differs_within) {
  try {
    return state_->AddFrame(pixels, delay, comments, opaque, differs_within);
  } catch (const std::bad_alloc&) {
    return state_->NoMemory();
  }
}

bool GifOptimizer::Finish(const std::vector<std::string>& comments) {
  try {
    return state_->Finish(comments);
  } catch (const std::bad_alloc&) {
    return state_->NoMemory();
  }
}

bool GifOptimizer::Flush() {
  try {
    return state_->Flush();
  } catch (const std::bad_alloc&) {
    return state_->NoMemory();
  }
}

const std::string& GifOptimizer::GetError() const { return state_->Error(); }
std::size_t GifOptimizer::ImagesWritten() const { return state_->Images(); }

}  // namespace detail
}  // namespace moyuan
