// The colours of an image and their table indices, as the optimiser looks
// them up pixel by pixel.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace moyuan::detail {

// Colour -> table index for up to kLimit colours, open addressing; keys are
// opaque pixel values, so 0 marks a free slot.
class ColorMap {
 public:
  static constexpr std::uint32_t kLimit = 256;

  ColorMap() { Clear(); }

  void Clear() {
    std::memset(keys_, 0, sizeof keys_);
    colors_.clear();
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
    if (colors_.size() >= kLimit) {
      overflow_ = true;
      return -1;
    }
    keys_[slot] = c;
    values_[slot] = static_cast<std::uint16_t>(colors_.size());
    colors_.push_back(c);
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
  std::size_t Size() const { return colors_.size(); }
  const std::vector<std::uint32_t>& Colors() const { return colors_; }

 private:
  static constexpr std::uint32_t kSlots = 1024;
  static std::uint32_t Hash(std::uint32_t c) { return (c * 0x9E3779B1u) >> 22; }

  std::uint32_t keys_[kSlots];
  std::uint16_t values_[kSlots] = {};
  std::vector<std::uint32_t> colors_;
  bool overflow_ = false;
  std::uint32_t last_ = 0;
  int lastIndex_ = 0;
};

}  // namespace moyuan::detail
