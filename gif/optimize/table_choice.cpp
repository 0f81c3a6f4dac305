// The tables: which colours the global table holds, and whether an image
// uses it or a local table of its own colours.
#include <algorithm>

#include "gif/format/block_writer.h"
#include "gif/optimize/optimizer_state.h"
#include "moyuan/gif_composer.h"

namespace moyuan::detail {

// Fixes which colours the global table may hold before the first frame
// is compressed: the colours the caller named, else those of the first
// frame when they fit. Entries are handed out as images first use
// colours, so the table ends up no larger than the frames need; the
// colours that the second frame changes get the first entries, then the
// first frame's, so that the frames after the first, which mostly show
// those, use low indices and compress with a smaller code size.
void OptimizerState::ChooseGlobal() {
  if (!haveGlobal_) {
    if (whole_.Overflow()) return;
    for (std::uint32_t c : whole_.Colors()) globalAllowed_.Add(c);
    haveGlobal_ = true;
  }
  const std::vector<std::uint32_t>& colors = globalAllowed_.Colors();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> active;  // count, position
  if (next_ != nullptr && !nextBox_.Empty()) {
    std::vector<std::uint32_t> counts(colors.size(), 0);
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
    for (std::size_t i = 0; i < colors.size(); ++i)
      if (counts[i] != 0) active.emplace_back(counts[i], static_cast<std::uint32_t>(i));
    std::stable_sort(active.begin(), active.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  }
  globalMap_.Clear();
  for (const auto& [count, i] : active) globalMap_.Add(colors[i]);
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
      if (globalAllowed_.Find(whole_.Colors()[k]) >= 0) globalMap_.Add(whole_.Colors()[k]);
  }
  global_ = globalMap_.Colors();
}

// Chooses the table of `image` (global when it holds every colour, and
// the transparent index when needed) and compresses it.
bool OptimizerState::Prepare(Image& image) { return EncodePlanned(image, PlanTable(image)); }

// The table part of Prepare: sets the image's global table, its
// transparent index and bits when it uses the global table (else it gets
// a local one when compressed). True when a local table is to be tried
// as well.
bool OptimizerState::PlanTable(Image& image) {
  image.global = false;
  if (haveGlobal_) {
    // Colours the table may hold but has no entry for yet get the next
    // entries, if the image can use the table at all.
    bool used[256] = {};
    bool all = true;
    std::size_t fresh = 0;
    for (std::uint32_t c : image.colors) {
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
      for (std::uint32_t c : image.colors)
        if (globalMap_.Find(c) < 0) used[globalMap_.Add(c)] = true;
      global_ = globalMap_.Colors();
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
      image.transparent_index = std::max(transparent, 0);
      image.bits = TableBits(static_cast<std::size_t>(largest) + 1);
      globalLargest_ = std::max(globalLargest_, largest);
      // A table of the image's own colours can give narrower codes than
      // the global indices; it is kept when that outweighs its bytes.
      const unsigned local_bits = TableBits(image.colors.size() + (image.transparent ? 1 : 0));
      return local_bits < image.bits;
    }
  }
  return false;
}

// The compression part of Prepare, after PlanTable (`try_local`: its
// answer). Only an image's last compression may go to the background
// or give up.
bool OptimizerState::EncodePlanned(Image& image, bool try_local) {
  if (image.global) {
    deferThis_ = deferOk_ && !try_local;
    sideThis_ = sideOk_ && !try_local;
    const bool encoded = Encode(image, globalMap_, image.bits);
    deferThis_ = sideThis_ = false;
    if (!encoded) return false;
    if (!try_local) return true;
    Image local = image;
    if (!EncodeLocal(local)) return false;
    if (WrittenSize(local) < WrittenSize(image)) image = std::move(local);
    return true;
  }
  deferThis_ = deferOk_;
  sideThis_ = sideOk_;
  const bool encoded = EncodeLocal(image);
  deferThis_ = sideThis_ = false;
  return encoded;
}

bool OptimizerState::EncodeLocal(Image& image) {
  if (ReuseLastLocal(image)) return Encode(image, lastLocal_, image.bits);
  local_.Clear();
  for (std::uint32_t c : image.colors) local_.Add(c);
  image.global = false;
  image.transparent_index = static_cast<int>(image.colors.size());
  image.bits = TableBits(image.colors.size() + (image.transparent ? 1 : 0));
  return Encode(image, local_, image.bits);
}

// Frames after a change of colours (a cleared screen, a new palette) often
// show the same colours as the frame before them, each in an order of its
// own. An image whose colours the last local table holds, at the width its
// own table would have, takes that table as it is (its bytes cost the
// same): the run of images then carries one table, byte for byte, which a
// writer that knows the whole animation can make the global one
// (gif/maker/gif_writer.cpp). Its transparent index is the first entry it
// does not use.
bool OptimizerState::ReuseLastLocal(Image& image) {
  const unsigned own_bits = TableBits(image.colors.size() + (image.transparent ? 1 : 0));
  if (lastLocalBits_ == 0 || own_bits != lastLocalBits_) return false;
  bool used[256] = {};
  for (std::uint32_t c : image.colors) {
    const int index = lastLocal_.Find(c);
    if (index < 0) return false;
    used[index] = true;
  }
  int transparent = 0;
  if (image.transparent) {
    const int entries = 1 << lastLocalBits_;
    while (transparent < entries && used[transparent]) ++transparent;
    if (transparent == entries) return false;
  }
  image.colors = lastLocal_.Colors();
  image.global = false;
  image.bits = lastLocalBits_;
  image.transparent_index = transparent;
  return true;
}

// Remembers the table of a local image that is written.
void OptimizerState::KeepLastLocal(const Image& image) {
  if (image.global || (image.bits == lastLocalBits_ && image.colors == lastLocal_.Colors())) return;
  lastLocal_.Clear();
  for (std::uint32_t c : image.colors) lastLocal_.Add(c);
  lastLocalBits_ = image.bits;
}

std::size_t OptimizerState::WrittenSize(const Image& image) const {
  return image.data.size() + TableCost(image);
}

}  // namespace moyuan::detail
