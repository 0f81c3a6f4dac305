#include "gif/optimize/choice_lzw.h"

#include <cstring>
#include <vector>

namespace moyuan::detail {
namespace {

constexpr std::uint32_t kCodeLimit = 4096;
constexpr std::uint32_t kMaxWidth = 12;
// Open addressing over 8192 slots (at most half full); a slot holds
// (prefix << 8 | pixel) << 12 | code (never 0: codes start at 6), so one
// load decides a probe.
constexpr std::uint32_t kSlotBits = 13;
constexpr std::uint32_t kSlots = 1u << kSlotBits;

class Packer {
 public:
  explicit Packer(Bytes& out) : out_(out) {}

  void Put(std::uint32_t code, std::uint32_t width) {
    bits_ |= std::uint64_t{code} << count_;
    count_ += width;
    while (count_ >= 8) {
      Byte(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }

  void Finish() {
    if (count_ > 0) Byte(static_cast<std::uint8_t>(bits_));
    if (held_ > 0) Close();
    out_.push_back(0x00);
  }

 private:
  void Byte(std::uint8_t b) {
    block_[held_++] = b;
    if (held_ == 255) Close();
  }
  void Close() {
    out_.push_back(static_cast<std::uint8_t>(held_));
    out_.insert(out_.end(), block_, block_ + held_);
    held_ = 0;
  }

  Bytes& out_;
  std::uint64_t bits_ = 0;
  std::uint32_t count_ = 0;
  std::uint8_t block_[255] = {};
  std::uint32_t held_ = 0;
};

inline std::uint32_t Slot(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kSlotBits); }

}  // namespace

void EncodeWithChoices(const std::uint8_t* first, const std::uint8_t* second, std::size_t count,
                       unsigned code_size, Bytes& out) {
  out.push_back(static_cast<std::uint8_t>(code_size));
  Packer packer(out);
  const std::uint32_t clear = 1u << code_size;
  std::vector<std::uint32_t> table(kSlots, 0);
  std::uint32_t next = clear + 2;
  std::uint32_t width = code_size + 1;
  packer.Put(clear, width);
  if (count == 0) {
    packer.Put(clear + 1, width);
    packer.Finish();
    return;
  }

  // The latest extension of each string, (pixel + 1) << 12 | code, is
  // tried before the table: most strings have one usual next pixel.
  std::vector<std::uint32_t> latest(kCodeLimit, 0);
  auto find = [&](std::uint32_t prefix, std::uint32_t pixel) -> int {
    const std::uint32_t cached = latest[prefix] ^ ((pixel + 1) << 12);
    if (cached < kCodeLimit) return static_cast<int>(cached);
    const std::uint32_t key = prefix << 8 | pixel;
    for (std::uint32_t slot = Slot(key);; slot = (slot + 1) & (kSlots - 1)) {
      const std::uint32_t entry = table[slot];
      if (entry == 0) return -1;
      if ((entry >> 12) == key) {
        latest[prefix] = (pixel + 1) << 12 | (entry & 0xFFF);
        return static_cast<int>(entry & 0xFFF);
      }
    }
  };

  std::uint32_t prefix = first[0];
  for (std::size_t i = 1; i < count; ++i) {
    const std::uint32_t a = first[i];
    int found = find(prefix, a);
    if (found < 0 && second[i] != a) found = find(prefix, second[i]);
    if (found >= 0) {
      prefix = static_cast<std::uint32_t>(found);
      continue;
    }
    packer.Put(prefix, width);
    if (next < kCodeLimit) {
      const std::uint32_t key = prefix << 8 | a;
      std::uint32_t slot = Slot(key);
      while (table[slot] != 0) slot = (slot + 1) & (kSlots - 1);
      table[slot] = key << 12 | next;
      latest[prefix] = (a + 1) << 12 | next;
      if (next == (1u << width)) ++width;  // the width grows as code 2^width is assigned
      ++next;
    } else {  // all 4096 codes in use
      packer.Put(clear, kMaxWidth);
      std::memset(table.data(), 0, table.size() * sizeof(std::uint32_t));
      std::memset(latest.data(), 0, latest.size() * sizeof(std::uint32_t));
      next = clear + 2;
      width = code_size + 1;
    }
    prefix = a;
  }
  packer.Put(prefix, width);
  packer.Put(clear + 1, width);
  packer.Finish();
}

}  // namespace moyuan::detail
