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
// Recordings keep favouring one of the two, so after three wins in a row
// only the winner is tried, except every eighth frame. When neither fits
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
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "gif/optimize/changed_box.h"
#include "gif/optimize/choice_lzw.h"
#include "gif/optimize/true_colours.h"
#include "gif/util/error_text.h"
#include "gif/util/file_io.h"
#include "gif/format/le_bytes.h"
#include "moyuan/gif_composer.h"

namespace moyuan {
namespace detail {
namespace {

struct Box {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool Empty() const { return right <= left || bottom <= top; }
  std::uint32_t Width() const { return right - left; }
  std::uint32_t Height() const { return bottom - top; }
  void Add(const Box& o) {
    if (o.Empty()) return;
    if (Empty()) {
      *this = o;
      return;
    }
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
  }
  void AddPoint(std::uint32_t x, std::uint32_t y) { Add(Box{x, y, x + 1, y + 1}); }
};

// Colour -> table index for up to kLimit colours, open addressing; keys are
// opaque pixel values, so 0 marks a free slot.
class ColourMap {
 public:
  static constexpr std::uint32_t kLimit = 256;

  ColourMap() { Clear(); }

  void Clear() {
    std::memset(keys_, 0, sizeof keys_);
    colours_.clear();
    overflow_ = false;
    last_ = 0;
  }

  // Index of `c`, adding it when new; -1 once more than kLimit colours came.
  int Add(std::uint32_t c) {
    if (c == last_) return lastIndex_;
    std::uint32_t slot = Hash(c);
    while (keys_[slot] != 0) {
      if (keys_[slot] == c) {
        last_ = c;
        lastIndex_ = values_[slot];
        return lastIndex_;
      }
      slot = (slot + 1) & (kSlots - 1);
    }
    if (colours_.size() >= kLimit) {
      overflow_ = true;
      return -1;
    }
    keys_[slot] = c;
    values_[slot] = static_cast<std::uint16_t>(colours_.size());
    colours_.push_back(c);
    last_ = c;
    lastIndex_ = values_[slot];
    return lastIndex_;
  }

  // Index of `c`, or -1 when absent.
  int Find(std::uint32_t c) const {
    std::uint32_t slot = Hash(c);
    while (keys_[slot] != 0) {
      if (keys_[slot] == c) return values_[slot];
      slot = (slot + 1) & (kSlots - 1);
    }
    return -1;
  }

  bool Overflow() const { return overflow_; }
  std::size_t Size() const { return colours_.size(); }
  const std::vector<std::uint32_t>& Colours() const { return colours_; }

 private:
  static constexpr std::uint32_t kSlots = 1024;
  static std::uint32_t Hash(std::uint32_t c) { return (c * 0x9E3779B1u) >> 22; }

  std::uint32_t keys_[kSlots];
  std::uint16_t values_[kSlots] = {};
  std::vector<std::uint32_t> colours_;
  bool overflow_ = false;
  std::uint32_t last_ = 0;
  int lastIndex_ = 0;
};

// Table bits for `entries` colours: 1 to 8.
unsigned TableBits(std::size_t entries) {
  unsigned bits = 1;
  while ((std::size_t{1} << bits) < entries) ++bits;
  return bits;
}

void PutTable(Bytes& out, const std::vector<std::uint32_t>& colours, unsigned bits) {
  const std::size_t entries = std::size_t{1} << bits;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint32_t c = i < colours.size() ? colours[i] : 0;
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c >> 16));
  }
}

void PutComment(Bytes& out, const std::string& text) {
  out.push_back(0x21);
  out.push_back(0xFE);
  for (std::size_t at = 0; at < text.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, text.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
               text.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0x00);
}

// How the pixels of one image are chosen.
enum class Fill {
  Whole,    // every pixel of the changed box as its colour
  Changes,  // changed pixels as their colour, the rest transparent
  Group,    // changed pixels whose colour is in the group, the rest transparent
  Choice,   // changed pixels as their colour, each unchanged one as its
            // colour or transparent, whichever compresses on
};

struct Image {
  Box box;       // written rectangle
  Box content;   // where its pixels may be coloured (the rest is transparent)
  Fill fill = Fill::Changes;
  std::vector<std::uint32_t> colours;  // its own colours, in index order
  bool transparent = false;            // needs the transparent index
  Bytes data;                          // LZW data with its terminator
  bool global = false;                 // uses the global table
  unsigned bits = 1;                   // table bits when local
  int transparentIndex = 0;
  bool deferred = false;               // its data is being made in the background
};

// Compresses one image at a time (EncodeWithChoices) on a thread of its
// own, so that the optimiser plans the next frame meanwhile. Only images
// whose size decides nothing go there, so the file is the same whether
// the thread runs or not.
class BackgroundLzw {
 public:
  BackgroundLzw() = default;
  BackgroundLzw(const BackgroundLzw&) = delete;
  BackgroundLzw& operator=(const BackgroundLzw&) = delete;
  ~BackgroundLzw() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Whether the thread runs (started on first use); false when it cannot.
  bool Available() {
    if (thread_.joinable()) return true;
    if (cannotStart_) return false;
    try {
      thread_ = std::thread([this] { Run(); });
      return true;
    } catch (const std::system_error&) {
      cannotStart_ = true;
      return false;
    }
  }

  // Starts compressing `count` pixels of `first` (and `second` when
  // `choices`); the rows are taken and buffers of an earlier image left
  // in their place. An image still being compressed (whose data nobody
  // waited for, after a failure) is finished first.
  void Start(std::vector<std::uint8_t>& first, std::vector<std::uint8_t>& second, bool choices, std::size_t count,
             unsigned code_size, bool keep_full) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [&] { return !job_; });
      first_.swap(first);
      if (choices) second_.swap(second);
      choices_ = choices;
      count_ = count;
      codeSize_ = code_size;
      keepFull_ = keep_full;
      noMemory_ = false;
      job_ = true;
    }
    wake_.notify_all();
  }

  // Waits for the image started last and gives its data; false when the
  // memory for it ran out.
  bool Wait(Bytes& data) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return !job_; });
    data.swap(data_);
    return !noMemory_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || job_; });
      if (stop_) return;
      lock.unlock();
      bool no_memory = false;
      try {
        data_.clear();
        EncodeWithChoices(first_.data(), choices_ ? second_.data() : first_.data(), count_, codeSize_, data_,
                          keepFull_);
      } catch (const std::bad_alloc&) {
        no_memory = true;
      }
      lock.lock();
      noMemory_ = no_memory;
      job_ = false;
      done_.notify_all();
    }
  }

  std::thread thread_;
  bool cannotStart_ = false;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stop_ = false;
  bool job_ = false;  // an image is being compressed
  // The job: read by the thread only while job_ is set.
  std::vector<std::uint8_t> first_, second_;
  bool choices_ = false;
  std::size_t count_ = 0;
  unsigned codeSize_ = 2;
  bool keepFull_ = true;
  Bytes data_;
  bool noMemory_ = false;
};

}  // namespace

Bytes OptimizedHeader(std::uint16_t width, std::uint16_t height, bool loop, std::uint16_t loop_count,
                      const std::vector<std::uint32_t>& global, std::size_t global_used) {
  Bytes h = {'G', 'I', 'F', '8', '9', 'a'};
  AppendLe16(h, width);
  AppendLe16(h, height);
  // The global table up to the largest entry any frame uses.
  const unsigned bits = TableBits(global_used);
  if (global_used != 0) {
    h.push_back(static_cast<std::uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
  } else {
    h.push_back(0x00);
  }
  h.push_back(0);  // background colour index
  h.push_back(0);  // pixel aspect ratio
  if (global_used != 0) PutTable(h, global, bits);
  if (loop) {
    for (const char c : std::string_view("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16)) h.push_back(static_cast<std::uint8_t>(c));
    AppendLe16(h, loop_count);
    h.push_back(0x00);
  }
  return h;
}

class OptimizerState {
 public:
  explicit OptimizerState(ByteOutput& out) : out_(&out) {}
  explicit OptimizerState(OptimizedImageSink& sink) : sink_(&sink) {}

  bool Begin(const OptimizeSettings& settings) {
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
    fillStreaks_[0] = fillStreaks_[1] = FillStreak{};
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
    std::vector<std::uint32_t> colours = settings.colours;
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    globalAllowed_.Clear();
    if (!colours.empty() && colours.size() <= 256) {
      for (std::uint32_t c : colours) globalAllowed_.Add(c | kOpaque);
      haveGlobal_ = true;
    }
    begun_ = true;
    failed_ = false;
    return true;
  }

  bool AddFrame(const std::uint32_t* pixels, std::uint16_t delay, const std::vector<std::string>& comments,
                bool opaque, const ScreenBox* differs_within) {
    if (!begun_ || failed_) return Fail(failed_ ? error_ : kNotBegun);
    const std::size_t count = std::size_t{width_} * height_;
    if (pending_) {
      Box region{0, 0, width_, height_};
      if (differs_within != nullptr) {
        region = Box{std::min(differs_within->left, width_), std::min(differs_within->top, height_),
                     std::min(differs_within->right, width_), std::min(differs_within->bottom, height_)};
      }
      const Box changed = DifferenceBox(pixels, target_.data(), region);
      if (changed.Empty()) {
        std::uint32_t total = pendingDelay_ + delay;
        while (total > 65535) {
          if (!WritePending(65535, Box{})) return false;
          total -= 65535;
        }
        pendingDelay_ = total;
        pendingComments_.insert(pendingComments_.end(), comments.begin(), comments.end());
        return true;
      }
      // Pixels the new frame shows transparent where the pending one does not.
      Box clear;
      for (std::uint32_t y = changed.top; !opaque && y < changed.bottom; ++y) {
        const std::uint32_t* a = pixels + std::size_t{y} * width_;
        const std::uint32_t* b = target_.data() + std::size_t{y} * width_;
        for (std::uint32_t x = changed.left; x < changed.right; ++x)
          if (a[x] == kTransparentPixel && b[x] != kTransparentPixel) clear.AddPoint(x, y);
      }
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
      // The screens were swapped: target_ is the screen before the frame
      // just written, which differs from it only in `stale_`; outside the
      // changed box the new frame equals that frame. So target_ becomes
      // the new frame where either box has a pixel, row by row (one copy
      // where the two boxes overlap, as they do when the same area keeps
      // changing).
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
    } else {
      std::memcpy(target_.data(), pixels, count * sizeof(std::uint32_t));
    }
    pendingDelay_ = delay;
    pendingComments_ = comments;
    pending_ = true;
    pendingStored_ = false;
    return true;
  }

  bool Flush() {
    if (!begun_ || failed_) return Fail(failed_ ? error_ : kNotBegun);
    if (!pending_) return Fail(kNoFramesYet);
    if (pendingStored_ && pendingDelay_ == 0 && pendingComments_.empty()) return Drain();
    if (!WritePending(pendingDelay_, Box{}) || !Drain()) return false;
    // Still the frame on screen: a frame identical to it adds its delay to
    // a frame that changes nothing.
    pendingDelay_ = 0;
    pendingStored_ = true;
    return true;
  }

  bool Finish(const std::vector<std::string>& comments) {
    if (!begun_ || failed_) return Fail(failed_ ? error_ : kNotBegun);
    if (!pending_) return Fail(kNoFramesYet);
    if (!WritePending(pendingDelay_, Box{}) || !Drain()) return false;
    pending_ = false;
    if (sink_ != nullptr) {
      begun_ = false;
      return true;
    }
    Bytes tail;
    for (const std::string& c : comments) PutComment(tail, c);
    tail.push_back(0x3B);
    begun_ = false;
    const Bytes header = Header();
    for (const Bytes* part : {&header, static_cast<const Bytes*>(&body_), static_cast<const Bytes*>(&tail)})
      if (out_ == nullptr || !out_->Write(part->data(), part->size())) return Fail(kUnknownError);
    Bytes().swap(body_);
    return true;
  }

  const std::string& Error() const { return error_; }
  std::size_t Images() const { return images_; }

  bool Fail(const std::string& message) {
    SetError(error_, message);
    failed_ = true;
    return false;
  }
  bool NoMemory() { return Fail(kNoMemoryForEncoder); }

 private:
  // The frames gather here; the header goes before them at Finish, when
  // it is known how much of the global table the frames use.
  bool Write(const Bytes& bytes) {
    if (bytes.empty()) return true;
    const std::size_t at = body_.size();
    body_.resize(at + bytes.size());
    std::memcpy(body_.data() + at, bytes.data(), bytes.size());
    return true;
  }

  Bytes Header() const {
    return OptimizedHeader(static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), settings_.loop,
                           settings_.loop_count, global_, haveGlobal_ ? static_cast<std::size_t>(globalLargest_ + 1) : 0);
  }

  // Bounding box of the pixels where two screens differ, of those in
  // `region` (the whole screen unless the rest is known to be the same).
  Box DifferenceBox(const std::uint32_t* one, const std::uint32_t* other, const Box& region) const {
    const auto row = [&](const std::uint32_t* screen, std::uint32_t y) { return screen + std::size_t{y} * width_; };
    const ScreenBox box = ChangedBox(
        ScreenBox{region.left, region.top, region.right, region.bottom},
        [&](std::uint32_t y, std::uint32_t from, std::uint32_t to) {
          return std::memcmp(row(one, y) + from, row(other, y) + from, (to - from) * sizeof(std::uint32_t)) == 0;
        },
        [&](std::uint32_t y, std::uint32_t x) { return row(one, y)[x] == row(other, y)[x]; });
    return Box{box.left, box.top, box.right, box.bottom};
  }
  Box DifferenceBox(const std::uint32_t* one, const std::uint32_t* other) const {
    return DifferenceBox(one, other, Box{0, 0, width_, height_});
  }

  // Index rows (top row first) of `image`, mapping colours through `map`,
  // and its LZW data.
  bool Encode(Image& image, const ColourMap& map, unsigned bits) {
    const std::uint32_t w = image.box.Width(), h = image.box.Height();
    indices_.resize(std::size_t{w} * h);
    if (scanned_ && image.fill != Fill::Group) {
      std::uint8_t lut[256] = {};
      for (std::size_t i = 0; i < whole_.Size(); ++i) {
        const int index = map.Find(whole_.Colours()[i]);
        lut[i] = static_cast<std::uint8_t>(index < 0 ? image.transparentIndex : index);
      }
      if (image.fill == Fill::Choice) {
        ChoiceRows(image, lut);
        const int deferred = Defer(image, choiceFirst_, &choiceSecond_, choiceFirst_.size(), bits);
        if (deferred == 0) Lzw(choiceFirst_.data(), choiceSecond_.data(), choiceFirst_.size(), bits, image.data);
        return deferred >= 0;
      }
      RowsFromScan(image, lut);
      return Compress(image, bits);
    }
    const auto transparent = static_cast<std::uint8_t>(image.transparentIndex);
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint32_t sy = image.box.top + y;
      std::uint8_t* row = indices_.data() + std::size_t{y} * w;
      const std::uint32_t* t = target_.data() + std::size_t{sy} * width_ + image.box.left;
      const std::uint32_t* b = before_.data() + std::size_t{sy} * width_ + image.box.left;
      const bool row_in_content = sy >= image.content.top && sy < image.content.bottom;
      std::uint32_t last_colour = 0;
      std::uint8_t last_index = transparent;
      // Colour of the pixel written last when it was written as a colour;
      // an unchanged pixel of that colour keeps its run going instead of
      // breaking it with a transparent one.
      std::uint32_t run_colour = kTransparentPixel;
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t sx = image.box.left + x;
        const std::uint32_t c = t[x];
        bool coloured = row_in_content && sx >= image.content.left && sx < image.content.right &&
                        c != kTransparentPixel;
        if (coloured && image.fill != Fill::Whole) {
          if (c == b[x]) {
            coloured = c == run_colour;
          } else if (image.fill == Fill::Group) {
            const auto found = group_.find(c);
            coloured = found != group_.end() && found->second == groupNumber_;
          }
        }
        if (!coloured) {
          row[x] = transparent;
          run_colour = kTransparentPixel;
          continue;
        }
        if (c != last_colour) {
          last_colour = c;
          last_index = static_cast<std::uint8_t>(map.Find(c));
        }
        row[x] = last_index;
        run_colour = c;
      }
    }
    return Compress(image, bits);
  }

  // LZW data of the index rows in indices_.
  bool Compress(Image& image, unsigned bits) {
    const std::uint32_t w = image.box.Width(), h = image.box.Height();
    const int deferred = Defer(image, indices_, nullptr, std::size_t{w} * h, bits);
    if (deferred == 0) Lzw(indices_.data(), indices_.data(), std::size_t{w} * h, bits, image.data);
    return deferred >= 0;
  }

  // Hands the rows in `first` (and `second`, with choices) to the
  // background compressor when nothing waits for the size of their data
  // (deferThis_, and a single way to compress them, as Lzw would choose):
  // 1 when it took them, 0 when the caller compresses them itself, -1 when
  // writing the image compressed before failed.
  int Defer(Image& image, std::vector<std::uint8_t>& first, std::vector<std::uint8_t>* second, std::size_t count,
            unsigned bits) {
    if (!deferThis_) return 0;
    const std::optional<bool> keep = SingleWay(second != nullptr, count);
    if (!keep) return 0;  // both ways are tried
    if (!background_.Available()) return 0;
    if (!Drain()) return -1;
    background_.Start(first, second != nullptr ? *second : spareRows_, second != nullptr, count, std::max(2u, bits),
                      *keep);
    image.data.clear();
    image.deferred = true;
    return 1;
  }

  // Writes an image's blocks and data, to the sink or the file's body.
  bool Emit(Bytes& block, const Bytes& data, const std::vector<std::uint32_t>& global, std::size_t global_used) {
    if (sink_ != nullptr) {
      block.insert(block.end(), data.begin(), data.end());
      std::string why;
      if (!sink_->Image(block, global, global_used, why))
        return Fail(why.empty() ? std::string(kUnknownError) : why);
      return true;
    }
    return Write(block) && Write(data);
  }

  // Writes the image whose data was being made in the background, if any.
  bool Drain() {
    if (!emitPending_) return true;
    emitPending_ = false;
    Bytes data;
    if (!background_.Wait(data)) return Fail(kNoMemoryForEncoder);
    return Emit(emit_.block, data, emit_.global, emit_.globalUsed);
  }

  // LZW data of `count` pixels. Whether a full code table is better kept
  // or cleared depends on the picture: for plain pixels (no choices) both
  // are tried and the shorter kept, until one has won three times in a
  // row (a win by less than 1 % counts for the last winner); then only
  // the winner is tried, except every eighth frame and on the first
  // frame, usually the largest image of all. Pixels with choices already
  // cost about twice as much to compress and are compressed once, keeping
  // a full table while it pays.
  void Lzw(const std::uint8_t* first, const std::uint8_t* second, std::size_t count, unsigned bits, Bytes& data) {
    const unsigned code_size = std::max(2u, bits);
    data.clear();
    if (const std::optional<bool> keep = SingleWay(first != second, count)) {
      EncodeWithChoices(first, second, count, code_size, data, *keep);
      return;
    }
    EncodeWithChoices(first, second, count, code_size, data);
    Bytes cleared;
    EncodeWithChoices(first, second, count, code_size, cleared, false);
    const bool keep = data.size() <= cleared.size();
    const std::size_t gain = keep ? cleared.size() - data.size() : data.size() - cleared.size();
    if (!keep) data.swap(cleared);
    // A win by less than 1 % is not worth trying both ways for.
    if (keep == keepWon_ || gain * 100 < data.size()) {
      ++keepStreak_;
    } else {
      keepStreak_ = 1;
      keepWon_ = keep;
    }
  }

  // Whether Lzw compresses `count` pixels one way only, and then whether
  // it keeps a full table; none when it tries both.
  std::optional<bool> SingleWay(bool choices, std::size_t count) const {
    // An image of fewer pixels than codes never fills the table.
    if (choices || count < 4096) return true;
    const bool settled = headerWritten_ && keepStreak_ >= 3 && frames_ % 8 != 0;
    if (settled) return keepWon_;
    return std::nullopt;
  }

  // Fixes which colours the global table may hold before the first frame
  // is compressed: the colours the caller named, else those of the first
  // frame when they fit. Entries are handed out as images first use
  // colours, so the table ends up no larger than the frames need; the
  // colours that the second frame changes get the first entries, then the
  // first frame's, so that the frames after the first, which mostly show
  // those, use low indices and compress with a smaller code size.
  void ChooseGlobal() {
    if (!haveGlobal_) {
      if (whole_.Overflow()) return;
      for (std::uint32_t c : whole_.Colours()) globalAllowed_.Add(c);
      haveGlobal_ = true;
    }
    const std::vector<std::uint32_t>& colours = globalAllowed_.Colours();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> active;  // count, position
    if (next_ != nullptr && !nextBox_.Empty()) {
      std::vector<std::uint32_t> counts(colours.size(), 0);
      for (std::uint32_t y = nextBox_.top; y < nextBox_.bottom; ++y) {
        const std::size_t at = std::size_t{y} * width_;
        for (std::uint32_t x = nextBox_.left; x < nextBox_.right; ++x) {
          for (std::uint32_t c : {next_[at + x], target_[at + x]}) {
            if (c == kTransparentPixel) continue;
            const int i = globalAllowed_.Find(c);
            if (i >= 0) ++counts[static_cast<std::size_t>(i)];
          }
        }
      }
      for (std::size_t i = 0; i < colours.size(); ++i)
        if (counts[i] != 0) active.emplace_back(counts[i], static_cast<std::uint32_t>(i));
      std::stable_sort(active.begin(), active.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    }
    globalMap_.Clear();
    for (const auto& [count, i] : active) globalMap_.Add(colours[i]);
    if (!whole_.Overflow()) {
      // Then the first frame's colours, most shown first.
      std::vector<std::pair<std::uint32_t, std::uint32_t>> shown;  // count, colour number
      if (scanned_) {
        std::vector<std::uint32_t> counts(whole_.Size(), 0);
        for (std::size_t k = 0; k < scanIndex_.size(); ++k)
          if (scanKind_[k] != 0) ++counts[scanIndex_[k]];
        for (std::size_t k = 0; k < counts.size(); ++k) shown.emplace_back(counts[k], static_cast<std::uint32_t>(k));
        std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      } else {
        for (std::size_t k = 0; k < whole_.Size(); ++k) shown.emplace_back(0, static_cast<std::uint32_t>(k));
      }
      for (const auto& [count, k] : shown)
        if (globalAllowed_.Find(whole_.Colours()[k]) >= 0) globalMap_.Add(whole_.Colours()[k]);
    }
    global_ = globalMap_.Colours();
  }

  // Fills scanIndex_ (colour number in whole_) and scanKind_ (0
  // transparent, 1 unchanged, 2 changed) for the pixels of `box`, and
  // changes_ with the changed colours in whole_'s order. False when the
  // box holds more than 256 colours.
  bool ScanBox(const Box& box, bool& any_transparent) {
    const std::uint32_t w = box.Width();
    scanIndex_.resize(std::size_t{w} * box.Height());
    scanKind_.resize(scanIndex_.size());
    // Colour numbers seen in this box, by a hash of the colour: one load
    // and compare per pixel where whole_ would probe. A colour meets whole_
    // first when it is first seen, so the numbers are whole_'s order.
    scanCache_.assign(kScanCacheSlots, 0);
    std::uint64_t* cache = scanCache_.data();
    std::uint8_t changed_colour[256] = {};
    std::uint8_t* index = scanIndex_.data();
    std::uint8_t* kind = scanKind_.data();
    for (std::uint32_t y = box.top; y < box.bottom; ++y) {
      const std::uint32_t* t = target_.data() + std::size_t{y} * width_ + box.left;
      const std::uint32_t* b = before_.data() + std::size_t{y} * width_ + box.left;
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t c = t[x];
        if (c == kTransparentPixel) {
          any_transparent = true;
          kind[x] = 0;
          index[x] = 0;
          continue;
        }
        std::uint64_t& slot = cache[(c * 0x9E3779B1u) >> (32 - kScanCacheBits)];
        std::uint32_t i = static_cast<std::uint32_t>(slot >> 32);
        if (static_cast<std::uint32_t>(slot) != c) {
          const int added = whole_.Add(c);
          if (added < 0) return false;
          i = static_cast<std::uint32_t>(added);
          slot = std::uint64_t{i} << 32 | c;
        }
        index[x] = static_cast<std::uint8_t>(i);
        // A plain store, not an or: changed pixels come in runs, and
        // updating the same flag pixel after pixel would wait on itself.
        if (c != b[x]) {
          kind[x] = 2;
          changed_colour[i] = 1;
        } else {
          kind[x] = 1;
        }
      }
      index += w;
      kind += w;
    }
    for (std::size_t i = 0; i < whole_.Size(); ++i)
      if (changed_colour[i] != 0) changes_.Add(whole_.Colours()[i]);
    return true;
  }

  // Index rows of `image` from the scan: `lut` turns a colour number of
  // whole_ into the image's table index.
  void RowsFromScan(const Image& image, const std::uint8_t* lut) {
    const std::uint32_t w = image.box.Width(), h = image.box.Height();
    const Box& content = image.content;  // the scanned box
    const std::uint32_t cw = content.Width();
    const auto transparent = static_cast<std::uint8_t>(image.transparentIndex);
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint32_t sy = image.box.top + y;
      std::uint8_t* row = indices_.data() + std::size_t{y} * w;
      if (sy < content.top || sy >= content.bottom) {
        std::memset(row, transparent, w);
        continue;
      }
      const std::uint32_t before = content.left - image.box.left;
      std::memset(row, transparent, before);
      std::memset(row + before + cw, transparent, w - before - cw);
      std::uint8_t* out = row + before;
      const std::size_t at = std::size_t{sy - content.top} * cw;
      const std::uint8_t* index = scanIndex_.data() + at;
      const std::uint8_t* kind = scanKind_.data() + at;
      if (image.fill == Fill::Whole) {
        for (std::uint32_t x = 0; x < cw; ++x) out[x] = kind[x] != 0 ? lut[index[x]] : transparent;
      } else {
        int run = -1;  // colour number written last, while a run of it goes on
        for (std::uint32_t x = 0; x < cw; ++x) {
          const int i = index[x];
          if (kind[x] == 2 || (kind[x] == 1 && i == run)) {
            out[x] = lut[i];
            run = i;
          } else {
            out[x] = transparent;
            run = -1;
          }
        }
      }
    }
  }

  // The two ways of writing each pixel of a Choice image, top row first:
  // the first as the changes-only fill would, the second the other way
  // for an unchanged pixel whose colour the table holds.
  void ChoiceRows(const Image& image, const std::uint8_t* lut) {
    const std::uint32_t w = image.box.Width(), h = image.box.Height();
    const Box& content = image.content;
    const std::uint32_t cw = content.Width();
    const auto transparent = static_cast<std::uint8_t>(image.transparentIndex);
    choiceFirst_.assign(std::size_t{w} * h, transparent);
    choiceSecond_.assign(std::size_t{w} * h, transparent);
    for (std::uint32_t y = content.top; y < content.bottom; ++y) {
      const std::size_t row = std::size_t{y - image.box.top} * w + (content.left - image.box.left);
      std::uint8_t* one = choiceFirst_.data() + row;
      std::uint8_t* two = choiceSecond_.data() + row;
      const std::size_t at = std::size_t{y - content.top} * cw;
      const std::uint8_t* index = scanIndex_.data() + at;
      const std::uint8_t* kind = scanKind_.data() + at;
      int run = -1;
      for (std::uint32_t x = 0; x < cw; ++x) {
        const int i = index[x];
        const std::uint8_t k = kind[x];
        const std::uint8_t colour = lut[i];
        const bool coloured = k == 2 || (k == 1 && i == run);
        const std::uint8_t written = coloured ? colour : transparent;
        run = coloured ? i : -1;
        one[x] = written;
        two[x] = k == 1 ? (written == transparent ? colour : transparent) : written;
      }
    }
  }

  // Chooses the table of `image` (global when it holds every colour, and
  // the transparent index when needed) and compresses it.
  bool Prepare(Image& image) {
    if (haveGlobal_) {
      // Colours the table may hold but has no entry for yet get the next
      // entries, if the image can use the table at all.
      bool used[256] = {};
      bool all = true;
      std::size_t fresh = 0;
      for (std::uint32_t c : image.colours) {
        const int index = globalMap_.Find(c);
        if (index >= 0) {
          used[index] = true;
        } else if (settings_.open_table || globalAllowed_.Find(c) >= 0) {
          ++fresh;
        } else {
          all = false;
          break;
        }
      }
      all = all && globalMap_.Size() + fresh <= 256;
      if (all && fresh != 0) {
        for (std::uint32_t c : image.colours)
          if (globalMap_.Find(c) < 0) used[globalMap_.Add(c)] = true;
        global_ = globalMap_.Colours();
      }
      // The lowest entry the image does not use becomes its transparent
      // index; the code size follows the largest index it uses.
      int transparent = -1;
      for (int i = 0; all && image.transparent && transparent < 0 && i < 256; ++i)
        if (!used[i]) transparent = i;
      if (all && (!image.transparent || transparent >= 0)) {
        int largest = transparent;
        for (int i = 0; i < 256; ++i)
          if (used[i]) largest = std::max(largest, i);
        image.global = true;
        image.transparentIndex = std::max(transparent, 0);
        image.bits = TableBits(static_cast<std::size_t>(largest) + 1);
        globalLargest_ = std::max(globalLargest_, largest);
        // A table of the image's own colours can give narrower codes than
        // the global indices; it is kept when that outweighs its bytes.
        const unsigned local_bits = TableBits(image.colours.size() + (image.transparent ? 1 : 0));
        deferThis_ = deferOk_ && local_bits >= image.bits;
        const bool encoded = Encode(image, globalMap_, image.bits);
        deferThis_ = false;
        if (!encoded) return false;
        if (local_bits >= image.bits) return true;
        Image local = image;
        if (!EncodeLocal(local)) return false;
        if (WrittenSize(local) < WrittenSize(image)) image = std::move(local);
        return true;
      }
    }
    deferThis_ = deferOk_;
    const bool encoded = EncodeLocal(image);
    deferThis_ = false;
    return encoded;
  }

  bool EncodeLocal(Image& image) {
    local_.Clear();
    for (std::uint32_t c : image.colours) local_.Add(c);
    image.global = false;
    image.transparentIndex = static_cast<int>(image.colours.size());
    image.bits = TableBits(image.colours.size() + (image.transparent ? 1 : 0));
    return Encode(image, local_, image.bits);
  }

  std::size_t WrittenSize(const Image& image) const {
    return image.data.size() + (image.global ? 0 : (std::size_t{3} << image.bits));
  }

  // Plans, compresses and writes the pending frame with `delay`; `clear`
  // are pixels its successor shows transparent.
  bool WritePending(std::uint32_t delay, const Box& clear) {
    try {
      return WritePendingUnguarded(delay, clear);
    } catch (const std::bad_alloc&) {
      return Fail(kNoMemoryForEncoder);
    }
  }

  bool WritePendingUnguarded(std::uint32_t delay, const Box& clear) {
    Box changed = haveKnownChanged_ ? knownChanged_ : DifferenceBox(target_.data(), before_.data());
    haveKnownChanged_ = false;
    // The first frame covers the whole screen: viewers that do not start
    // from a transparent screen then still show the same picture.
    if (!headerWritten_) changed = Box{0, 0, width_, height_};
    if (changed.Empty()) changed = Box{0, 0, 1, 1};  // nothing changes: one transparent pixel

    ++frames_;
    // Colours of the box: all that show (whole) and those that changed.
    // While the box holds at most 256 colours, each pixel's colour number
    // and kind are kept, so that compressing needs table lookups only.
    whole_.Clear();
    changes_.Clear();
    bool any_transparent = false;
    scanned_ = ScanBox(changed, any_transparent);
    if (!scanned_) {
      whole_.Clear();
      any_transparent = false;
      for (std::uint32_t y = changed.top; y < changed.bottom; ++y) {
        const std::uint32_t* t = target_.data() + std::size_t{y} * width_;
        const std::uint32_t* b = before_.data() + std::size_t{y} * width_;
        for (std::uint32_t x = changed.left; x < changed.right; ++x) {
          const std::uint32_t c = t[x];
          if (c == kTransparentPixel) {
            any_transparent = true;
            continue;
          }
          if (!whole_.Overflow()) whole_.Add(c);
          if (c != b[x]) changes_.Add(c);
        }
      }
    }
    if (!headerWritten_) ChooseGlobal();

    const bool expands = !clear.Empty();
    Box last = changed;
    last.Add(clear);

    std::vector<Image> images;
    const bool whole_fits = !whole_.Overflow() && whole_.Size() + ((any_transparent || expands) ? 1 : 0) <= 256;
    const bool changes_fit = !changes_.Overflow() && changes_.Size() + 1 <= 256;
    if (whole_fits || changes_fit) {
      // Consecutive frames of a recording mostly favour the same fill: after
      // three wins in a row only the winner is tried, except every eighth
      // frame. Frames where a small area changes and frames where much of
      // the screen does (a scroll, colours that shift everywhere) favour
      // different fills, and recordings mix the two: each kind keeps its
      // own streak, and its own count of frames for the eighth (kinds that
      // alternate would otherwise leave one of them never tried again).
      FillStreak& streak =
          fillStreaks_[std::uint64_t{changed.Width()} * changed.Height() * 4 > std::uint64_t{width_} * height_];
      ++streak.frames;
      const bool settled = streak.count >= 3 && streak.frames % 8 != 0;
      const bool try_whole = whole_fits && !(settled && !streak.wholeWon && changes_fit);
      const bool try_other = changes_fit && !(try_whole && settled && streak.wholeWon);
      // With a single way tried, its data may be made in the background.
      deferOk_ = try_whole != try_other;
      Image best;
      if (try_whole) {
        best.box = last;
        best.content = changed;
        best.fill = Fill::Whole;
        best.colours = whole_.Colours();
        best.transparent = any_transparent || expands;
        if (!Prepare(best)) return false;
      }
      if (try_other) {
        // Changed pixels as their colour; every unchanged one may be its
        // colour or transparent (whichever compresses on) when the table
        // can hold all the box's colours and the transparent index, else
        // transparent unless it continues a run of its colour.
        Image other;
        other.box = last;
        other.content = changed;
        other.transparent = true;
        if (scanned_ && whole_.Size() + 1 <= 256) {
          other.fill = Fill::Choice;
          other.colours = whole_.Colours();
        } else {
          other.fill = Fill::Changes;
          other.colours = changes_.Colours();
        }
        if (!Prepare(other)) return false;
        if (!try_whole || WrittenSize(other) < WrittenSize(best)) best = std::move(other);
      }
      deferOk_ = false;
      const bool whole = best.fill == Fill::Whole;
      streak.count = whole == streak.wholeWon ? streak.count + 1 : 1;
      streak.wholeWon = whole;
      images.push_back(std::move(best));
    } else if (!SplitByColour(changed, last, images)) {
      return false;
    }

    headerWritten_ = true;

    // The image made in the background before goes first.
    if (!Drain()) return false;
    Bytes block;
    for (const std::string& c : pendingComments_) PutComment(block, c);
    pendingComments_.clear();
    const std::size_t global_used = haveGlobal_ ? static_cast<std::size_t>(globalLargest_ + 1) : 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
      const Image& image = images[i];
      const bool is_last = i + 1 == images.size();
      const unsigned disposal = is_last && expands ? 2 : 1;
      block.insert(block.end(), {0x21, 0xF9, 0x04});
      block.push_back(static_cast<std::uint8_t>((disposal << 2) | (image.transparent ? 1 : 0)));
      AppendLe16(block, is_last ? delay : 0);
      block.push_back(static_cast<std::uint8_t>(image.transparent ? image.transparentIndex : 0));
      block.push_back(0x00);
      block.push_back(0x2C);
      AppendLe16(block, image.box.left);
      AppendLe16(block, image.box.top);
      AppendLe16(block, image.box.Width());
      AppendLe16(block, image.box.Height());
      if (image.global) {
        block.push_back(0x00);
      } else {
        block.push_back(static_cast<std::uint8_t>(0x80 | (image.bits - 1)));
        PutTable(block, image.colours, image.bits);
      }
      ++images_;
      if (image.deferred) {
        // Written once its data is made: before the next image, or by
        // Flush or Finish, with the table as it is now.
        emit_.block.swap(block);
        emit_.global = global_;
        emit_.globalUsed = global_used;
        emitPending_ = true;
        block.clear();
        continue;
      }
      if (!Emit(block, image.data, global_, global_used)) return false;
      block.clear();
    }

    // The screen a viewer has once this frame is shown and disposed of:
    // the frame's own, outside `changed` equal to the one before it. When
    // the next frame is about to replace target_, the screens trade places
    // instead of copying (AddFrame then brings target_ up to date).
    if (handOver_) {
      before_.swap(target_);
      stale_ = changed;
    } else {
      for (std::uint32_t y = changed.top; y < changed.bottom; ++y) {
        const std::size_t at = std::size_t{y} * width_ + changed.left;
        std::memcpy(before_.data() + at, target_.data() + at, changed.Width() * sizeof(std::uint32_t));
      }
    }
    if (expands) {
      const Box& cleared = images.back().box;
      for (std::uint32_t y = cleared.top; y < cleared.bottom; ++y) {
        std::uint32_t* row = before_.data() + std::size_t{y} * width_;
        std::fill(row + cleared.left, row + cleared.right, kTransparentPixel);
      }
    }
    return true;
  }

  // More than 255 changed colours: one image per group of 255 of them; the
  // last image also covers `last` (the box its disposal must clear).
  bool SplitByColour(const Box& changed, const Box& last, std::vector<Image>& images) {
    group_.clear();
    std::vector<std::vector<std::uint32_t>> groups;
    std::vector<Box> boxes;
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
      image.fill = Fill::Group;
      image.colours = std::move(groups[g]);
      image.transparent = true;
      groupNumber_ = static_cast<std::uint32_t>(g);
      if (!Prepare(image)) return false;
      images.push_back(std::move(image));
    }
    return true;
  }

  ByteOutput* out_ = nullptr;          // the whole file, at Finish
  OptimizedImageSink* sink_ = nullptr;  // or each image once it is made
  bool pendingStored_ = false;          // Flush has written the pending frame
  OptimizeSettings settings_;
  std::uint32_t width_ = 0, height_ = 0;
  TrueColourScreen before_;
  TrueColourScreen target_;
  bool begun_ = false;
  bool failed_ = false;
  bool pending_ = false;
  // While the first frame is written: the frame after it and its changed box.
  const std::uint32_t* next_ = nullptr;
  Box nextBox_;
  // While AddFrame writes the pending frame: the screens may be swapped
  // (target_ then differs from the frame just written in stale_).
  bool handOver_ = false;
  Box stale_;
  // The pending frame's changed box when AddFrame has already found it.
  Box knownChanged_;
  bool haveKnownChanged_ = false;
  std::uint32_t pendingDelay_ = 0;
  std::vector<std::string> pendingComments_;
  bool headerWritten_ = false;
  std::size_t images_ = 0;
  std::string error_;

  ColourMap globalMap_;
  std::vector<std::uint32_t> global_;
  bool haveGlobal_ = false;
  ColourMap globalAllowed_;  // the colours the global table may hold
  int globalLargest_ = -1;  // largest global index an image uses
  Bytes body_;

  ColourMap whole_, changes_, local_;
  // Compressing in the background: whether the images being prepared may
  // go there (deferOk_: a single way is tried; deferThis_: this very
  // compression), and the image written once its data is made.
  BackgroundLzw background_;
  bool deferOk_ = false, deferThis_ = false;
  struct Waiting {
    Bytes block;
    std::vector<std::uint32_t> global;
    std::size_t globalUsed = 0;
  } emit_;
  bool emitPending_ = false;
  std::vector<std::uint8_t> spareRows_;
  std::unordered_map<std::uint32_t, std::uint32_t> group_;
  std::uint32_t groupNumber_ = 0;
  std::vector<std::uint8_t> indices_;
  bool scanned_ = false;  // scanIndex_ and scanKind_ describe the pending frame's box
  std::vector<std::uint8_t> scanIndex_;
  std::vector<std::uint8_t> scanKind_;
  static constexpr std::uint32_t kScanCacheBits = 12;
  static constexpr std::size_t kScanCacheSlots = std::size_t{1} << kScanCacheBits;
  std::vector<std::uint64_t> scanCache_;  // colour | number << 32, by hash (ScanBox)
  std::vector<std::uint8_t> choiceFirst_, choiceSecond_;
  std::size_t frames_ = 0;  // frames planned
  struct FillStreak {
    bool wholeWon = false;   // which fill the last frame of the kind took
    std::uint32_t count = 0;  // frames of the kind in a row it has won
    std::uint32_t frames = 0;  // frames of the kind so far
  };
  FillStreak fillStreaks_[2];  // of frames that change at most a quarter of the screen, and more
  bool keepWon_ = true;       // whether keeping a full code table won last
  std::uint32_t keepStreak_ = 0;  // images in a row it has won
};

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
