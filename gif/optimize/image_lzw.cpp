// An image's LZW data: keeping a full code table or clearing it, tried
// one way or both, compressed here or handed to the background thread.
#include <algorithm>

#include "gif/optimize/choice_lzw.h"
#include "gif/optimize/optimizer_state.h"

namespace moyuan::detail {

// LZW data of the index rows in indices_.
bool OptimizerState::Compress(Image& image, unsigned bits) {
  const std::uint32_t w = image.box.Width(), h = image.box.Height();
  const int deferred = Defer(image, indices_, nullptr, std::size_t{w} * h, bits);
  if (deferred == 0) CompressHere(image, indices_.data(), indices_.data(), std::size_t{w} * h, bits);
  return deferred >= 0;
}

// Compresses here; once the other fill's size is known (sideThis_; it
// may be being compressed in the background), gives up when this one can
// no longer win (the whole fill wins a tie).
void OptimizerState::CompressHere(Image& image, const std::uint8_t* first, const std::uint8_t* second,
                                  std::size_t count, unsigned bits) {
  const GiveUp give_up =
      sideThis_ ? GiveUp{sideLimit_, TableCost(image), image.fill == Fill::kWhole} : GiveUp{};
  image.lost = !Lzw(first, second, count, bits, image.data, give_up);
}

// Hands the rows in `first` (and `second`, with choices) to the
// background compressor when nothing waits for the size of their data
// (deferThis_, and a single way to compress them, as Lzw would choose):
// 1 when it took them, 0 when the caller compresses them itself, -1 when
// writing the image compressed before failed.
int OptimizerState::Defer(Image& image, std::vector<std::uint8_t>& first, std::vector<std::uint8_t>* second, std::size_t count,
          unsigned bits) {
  if (!deferThis_) return 0;
  const std::optional<bool> keep = SingleWay(second != nullptr, count);
  if (!keep) return 0;  // both ways are tried
  if (!background_.Available()) return 0;
  if (!Drain()) return -1;
  background_.Start(first, second != nullptr ? *second : spareRows_, second != nullptr, count, std::max(2u, bits),
                    *keep, TableCost(image));
  image.data.clear();
  image.deferred = true;
  return 1;
}

// LZW data of `count` pixels. Whether a full code table is better kept
// or cleared depends on the picture: for plain pixels (no choices) both
// are tried and the shorter kept, until one has won three times in a
// row (a win by less than 1 % counts for the last winner); then only
// the winner is tried, except every eighth frame and on the first
// frame, usually the largest image of all. Pixels with choices already
// cost about twice as much to compress and are compressed once, keeping
// a full table while it pays. Compressed one way, it stops as `give_up`
// allows (false); tried both ways, it never stops, for the sizes of both
// decide what later images try.
bool OptimizerState::Lzw(const std::uint8_t* first, const std::uint8_t* second, std::size_t count, unsigned bits,
                         Bytes& data, const GiveUp& give_up) {
  const unsigned code_size = std::max(2u, bits);
  data.clear();
  if (const std::optional<bool> keep = SingleWay(first != second, count))
    return EncodeWithChoices(first, second, count, code_size, data, *keep, give_up);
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
  return true;
}

// Whether Lzw compresses `count` pixels one way only, and then whether
// it keeps a full table; none when it tries both.
std::optional<bool> OptimizerState::SingleWay(bool choices, std::size_t count) const {
  // An image of fewer pixels than codes never fills the table.
  if (choices || count < 4096) return true;
  const bool settled = headerWritten_ && keepStreak_ >= 3 && frames_ % 8 != 0;
  if (settled) return keepWon_;
  return std::nullopt;
}

}  // namespace moyuan::detail
