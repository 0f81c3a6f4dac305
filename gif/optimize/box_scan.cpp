// The changed box of a frame, and the colours inside it.
#include <cstring>

#include "gif/optimize/changed_box.h"
#include "gif/optimize/optimizer_state.h"
#include "moyuan/gif_composer.h"

namespace moyuan::detail {

// Bounding box of the pixels where two screens differ, of those in
// `region` (the whole screen unless the rest is known to be the same).
ScreenBox OptimizerState::DifferenceBox(const std::uint32_t* one, const std::uint32_t* other, const ScreenBox& region) const {
  const auto row = [&](const std::uint32_t* screen, std::uint32_t y) { return screen + std::size_t{y} * width_; };
  const ScreenBox box = ChangedBox(
      ScreenBox{region.left, region.top, region.right, region.bottom},
      [&](std::uint32_t y, std::uint32_t from, std::uint32_t to) {
        return std::memcmp(row(one, y) + from, row(other, y) + from, (to - from) * sizeof(std::uint32_t)) == 0;
      },
      [&](std::uint32_t y, std::uint32_t x) { return row(one, y)[x] == row(other, y)[x]; });
  return ScreenBox{box.left, box.top, box.right, box.bottom};
}

ScreenBox OptimizerState::DifferenceBox(const std::uint32_t* one, const std::uint32_t* other) const {
  return DifferenceBox(one, other, ScreenBox{0, 0, width_, height_});
}

// Colours of the box: all that show (whole_) and those that changed
// (changes_). While the box holds at most 256 colours, each pixel's colour
// number and kind are kept (scanned_), so that compressing needs table
// lookups only. True when the box shows a transparent pixel.
bool OptimizerState::ScanColors(const ScreenBox& changed) {
  whole_.Clear();
  changes_.Clear();
  bool any_transparent = false;
  scanned_ = ScanBox(changed, any_transparent);
  if (scanned_) return any_transparent;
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
  return any_transparent;
}

// Fills scanIndex_ (colour number in whole_) and scanKind_ (0
// transparent, 1 unchanged, 2 changed) for the pixels of `box`, and
// changes_ with the changed colours in whole_'s order. False when the
// box holds more than 256 colours.
bool OptimizerState::ScanBox(const ScreenBox& box, bool& any_transparent) {
  const std::uint32_t w = box.Width();
  scanIndex_.resize(std::size_t{w} * box.Height());
  scanKind_.resize(scanIndex_.size());
  // Colour numbers seen in this box, by a hash of the colour: one load
  // and compare per pixel where whole_ would probe. A colour meets whole_
  // first when it is first seen, so the numbers are whole_'s order.
  scanCache_.assign(kScanCacheSlots, 0);
  std::uint64_t* cache = scanCache_.data();
  std::uint8_t changed_color[256] = {};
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
        changed_color[i] = 1;
      } else {
        kind[x] = 1;
      }
    }
    index += w;
    kind += w;
  }
  for (std::size_t i = 0; i < whole_.Size(); ++i)
    if (changed_color[i] != 0) changes_.Add(whole_.Colors()[i]);
  return true;
}

}  // namespace moyuan::detail
