#include "gif/optimize/choice_lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "gif/format/block_writer.h"
#include "gif/format/lzw_encoder.h"

namespace moyuan::detail {
namespace {

constexpr std::uint32_t kCodeLimit = 4096;
constexpr std::uint32_t kMaxWidth = 12;
// Open addressing over 16384 slots (at most a quarter full); a slot holds
// (prefix << 8 | pixel) << 12 | code (never 0: codes start at 6), so one
// load decides a probe.
constexpr std::uint32_t kSlotBits = 14;
constexpr std::uint32_t kSlots = 1u << kSlotBits;

// Codes packed least significant bit first into data sub-blocks.
class Packer {
 public:
  explicit Packer(Bytes& out) : blocks_(out) {}

  void Put(std::uint32_t code, std::uint32_t width) {
    bits_ |= std::uint64_t{code} << count_;
    count_ += width;
    while (count_ >= 8) {
      blocks_.Byte(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }

  void Finish() {
    if (count_ > 0) blocks_.Byte(static_cast<std::uint8_t>(bits_));
    blocks_.Finish();
  }

 private:
  SubBlockWriter blocks_;
  std::uint64_t bits_ = 0;
  std::uint32_t count_ = 0;
};

// How many of the `limit` bytes from `p` on equal `value` (p[0] does).
std::size_t SameRun(const std::uint8_t* p, std::size_t limit, std::uint32_t value) {
  const std::uint64_t pattern = 0x0101010101010101ull * value;
  std::size_t n = 1;
  for (; n + 8 <= limit; n += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + n, 8);
    if (const std::uint64_t differ = word ^ pattern; differ != 0) {
      if constexpr (std::endian::native == std::endian::little) return n + std::countr_zero(differ) / 8;
      else return n + std::countl_zero(differ) / 8;
    }
  }
  while (n < limit && p[n] == value) ++n;
  return n;
}

inline std::uint32_t Slot(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kSlotBits); }

}  // namespace

bool EncodeWithChoices(const std::uint8_t* first, const std::uint8_t* second, std::size_t count,
                       unsigned code_size, Bytes& out, bool keep_full, const GiveUp& give_up) {
  // Plain pixels go through the library's faster compressor, which makes
  // the same strings and so the same bytes.
  if (first == second && count != 0) return EncodePixels(first, count, code_size, out, keep_full, give_up);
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
    return true;
  }

  // The latest extension of each string, (pixel + 1) << 12 | code, is
  // tried before the table: most strings have one usual next pixel. It is
  // 0 only for a string with no extension at all yet (one is recorded as
  // soon as it is added), as most strings are: no need to search then.
  std::vector<std::uint32_t> latest(kCodeLimit, 0);
  auto find = [&](std::uint32_t prefix, std::uint32_t pixel) -> int {
    const std::uint32_t recorded = latest[prefix];
    const std::uint32_t cached = recorded ^ ((pixel + 1) << 12);
    if (cached < kCodeLimit) return static_cast<int>(cached);
    if (recorded == 0) return -1;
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

  // Strings of one value repeated (v, vv, vvv, ...) are what long runs of
  // pixels match; each such string's code is known by its length, so a run
  // is followed in one step instead of one lookup per pixel. run_of[code]
  // is (v + 1) << 16 | length for the string v repeated length times, 0
  // for other strings; runs[v][n - 1] is the code of v repeated n times.
  // A repeated string exists only when the one a pixel shorter does, so
  // runs[v] holds every length from 1 to its size.
  std::vector<std::uint32_t> run_of(kCodeLimit, 0);
  std::vector<std::vector<std::uint16_t>> runs(clear);
  auto reset_runs = [&] {
    std::memset(run_of.data(), 0, run_of.size() * sizeof(std::uint32_t));
    for (std::uint32_t v = 0; v < clear; ++v) {
      run_of[v] = (v + 1) << 16 | 1;
      runs[v].assign(1, static_cast<std::uint16_t>(v));
    }
  };
  reset_runs();

  // Follows known strings from `code` over pixels at, at + 1, ...;
  // returns where the match ends.
  auto extend = [&](std::size_t at, std::uint32_t& code) -> std::size_t {
    while (at < count) {
      const std::uint32_t a = first[at];
      // While `code` is `a` repeated and longer repeats are known, the
      // first way of each pixel equal to `a` goes on with the next one.
      if ((run_of[code] >> 16) == a + 1) {
        const std::vector<std::uint16_t>& known = runs[a];
        const std::size_t length = run_of[code] & 0xFFFF;
        if (length < known.size()) {
          const std::size_t n = SameRun(first + at, std::min(known.size() - length, count - at), a);
          code = known[length + n - 1];
          at += n;
          continue;
        }
      }
      int found = find(code, a);
      if (found < 0 && second[at] != a) found = find(code, second[at]);
      if (found < 0) break;
      code = static_cast<std::uint32_t>(found);
      ++at;
    }
    return at;
  };
  // The string that starts at `at` (its code and first pixel): of the two
  // ways to write that pixel, the one whose match reaches further.
  auto start = [&](std::size_t at, std::uint32_t& code, std::uint32_t& pixel) -> std::size_t {
    pixel = first[at];
    code = pixel;
    std::size_t end = extend(at + 1, code);
    if (second[at] != pixel && end < count) {
      std::uint32_t other = second[at];
      const std::size_t reach = extend(at + 1, other);
      if (reach > end) {
        pixel = second[at];
        code = other;
        end = reach;
      }
    }
    return end;
  };

  // Once all 4096 codes are in use the table stays as it is while it
  // keeps compressing well (FullTableRule).
  FullTableRule full_rule;
  std::size_t built_codes = 0;  // codes since the table was last cleared
  std::uint32_t prefix = 0, pixel = 0;
  std::size_t i = start(0, prefix, pixel);
  while (i < count) {
    if (give_up.Now(out.size())) return false;
    packer.Put(prefix, width);
    ++built_codes;
    if (next == kCodeLimit) {
      if (!keep_full || full_rule.ClearNow(i, built_codes)) {
        packer.Put(clear, kMaxWidth);
        std::memset(table.data(), 0, table.size() * sizeof(std::uint32_t));
        std::memset(latest.data(), 0, latest.size() * sizeof(std::uint32_t));
        reset_runs();
        next = clear + 2;
        width = code_size + 1;
        built_codes = 0;
      }
      i = start(i, prefix, pixel);
      continue;
    }
    // The new entry is this string and the first pixel of the next, so
    // the next string is chosen first.
    std::uint32_t code = 0;
    const std::size_t end = start(i, code, pixel);
    const std::uint32_t key = prefix << 8 | pixel;
    std::uint32_t slot = Slot(key);
    while (table[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    table[slot] = key << 12 | next;
    latest[prefix] = (pixel + 1) << 12 | next;
    if ((run_of[prefix] >> 16) == pixel + 1) {
      run_of[next] = run_of[prefix] + 1;
      runs[pixel].push_back(static_cast<std::uint16_t>(next));
    }
    if (next == (1u << width)) ++width;  // the width grows as code 2^width is assigned
    ++next;
    // The new entry may carry the match on.
    i = extend(end, code);
    prefix = code;
  }
  packer.Put(prefix, width);
  packer.Put(clear + 1, width);
  packer.Finish();
  return true;
}

}  // namespace moyuan::detail
