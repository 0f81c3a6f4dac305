// The colour indices of an image, row by row: from the scan of the changed
// box when there is one, else from the screens.
#include <algorithm>
#include <array>
#include <cstring>

#include "gif/optimize/optimizer_state.h"
#include "moyuan/gif_composer.h"

namespace moyuan::detail {

// Index rows (top row first) of `image`, mapping colours through `map`,
// and its LZW data.
bool OptimizerState::Encode(Image& image, const ColorMap& map, unsigned bits) {
  const std::uint32_t w = image.box.Width(), h = image.box.Height();
  indices_.resize(std::size_t{w} * h);
  if (scanned_ && image.fill != Fill::kGroup) {
    std::uint8_t lut[256] = {};
    for (std::size_t i = 0; i < whole_.Size(); ++i) {
      const int index = map.Find(whole_.Colors()[i]);
      lut[i] = static_cast<std::uint8_t>(index < 0 ? image.transparent_index : index);
    }
    if (image.fill == Fill::kChoice) {
      if (sideStart_) return StartChoice(image, lut, bits);
      ChoiceRows(image, lut, choiceFirst_, choiceSecond_);
      const int deferred = Defer(image, choiceFirst_, &choiceSecond_, choiceFirst_.size(), bits);
      if (deferred == 0) CompressHere(image, choiceFirst_.data(), choiceSecond_.data(), choiceFirst_.size(), bits);
      return deferred >= 0;
    }
    RowsFromScan(image, lut);
  } else {
    RowsFromScreens(image, map);
  }
  return Compress(image, bits);
}

// Index rows of `image` from the screens, for a box the scan could not
// number (more than 256 colours) and for the groups of such a box.
void OptimizerState::RowsFromScreens(const Image& image, const ColorMap& map) {
  const std::uint32_t w = image.box.Width(), h = image.box.Height();
  const auto transparent = static_cast<std::uint8_t>(image.transparent_index);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t sy = image.box.top + y;
    std::uint8_t* row = indices_.data() + std::size_t{y} * w;
    const std::uint32_t* t = target_.data() + std::size_t{sy} * width_ + image.box.left;
    const std::uint32_t* b = before_.data() + std::size_t{sy} * width_ + image.box.left;
    const bool row_in_content = sy >= image.content.top && sy < image.content.bottom;
    std::uint32_t last_color = 0;
    std::uint8_t last_index = transparent;
    // Colour of the pixel written last when it was written as a colour;
    // an unchanged pixel of that colour keeps its run going instead of
    // breaking it with a transparent one.
    std::uint32_t run_color = kTransparentPixel;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t sx = image.box.left + x;
      const std::uint32_t c = t[x];
      bool colored = row_in_content && sx >= image.content.left && sx < image.content.right &&
                      c != kTransparentPixel;
      if (colored && image.fill != Fill::kWhole) {
        if (c == b[x]) {
          colored = c == run_color;
        } else if (image.fill == Fill::kGroup) {
          const auto found = group_.find(c);
          colored = found != group_.end() && found->second == groupNumber_;
        }
      }
      if (!colored) {
        row[x] = transparent;
        run_color = kTransparentPixel;
        continue;
      }
      if (c != last_color) {
        last_color = c;
        last_index = static_cast<std::uint8_t>(map.Find(c));
      }
      row[x] = last_index;
      run_color = c;
    }
  }
}

// Index rows of `image` from the scan: `lut` turns a colour number of
// whole_ into the image's table index.
void OptimizerState::RowsFromScan(const Image& image, const std::uint8_t* lut) {
  const std::uint32_t w = image.box.Width(), h = image.box.Height();
  const ScreenBox& content = image.content;  // the scanned box
  const std::uint32_t cw = content.Width();
  const auto transparent = static_cast<std::uint8_t>(image.transparent_index);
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
    if (image.fill == Fill::kWhole) {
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

// Starts the rows and data of a Choice image on the background thread,
// while the whole fill is compressed here (the scan stays as it is until
// PlanImages has waited for it).
bool OptimizerState::StartChoice(Image& image, const std::uint8_t* lut, unsigned bits) {
  if (!Drain()) return false;
  Image shape;
  shape.box = image.box;
  shape.content = image.content;
  shape.transparent_index = image.transparent_index;
  std::array<std::uint8_t, 256> table;
  std::memcpy(table.data(), lut, table.size());
  background_.Start(choiceFirst_, choiceSecond_, true, std::size_t{image.box.Width()} * image.box.Height(),
                    std::max(2u, bits), true, TableCost(image),
                    [this, shape, table](std::vector<std::uint8_t>& first, std::vector<std::uint8_t>& second) {
                      ChoiceRows(shape, table.data(), first, second);
                    });
  image.data.clear();
  image.deferred = true;
  return true;
}

// The two ways of writing each pixel of a Choice image, top row first:
// the first as the changes-only fill would, the second the other way
// for an unchanged pixel whose colour the table holds.
void OptimizerState::ChoiceRows(const Image& image, const std::uint8_t* lut, std::vector<std::uint8_t>& first,
                                std::vector<std::uint8_t>& second) const {
  const std::uint32_t w = image.box.Width(), h = image.box.Height();
  const ScreenBox& content = image.content;
  const std::uint32_t cw = content.Width();
  const auto transparent = static_cast<std::uint8_t>(image.transparent_index);
  first.assign(std::size_t{w} * h, transparent);
  second.assign(std::size_t{w} * h, transparent);
  for (std::uint32_t y = content.top; y < content.bottom; ++y) {
    const std::size_t row = std::size_t{y - image.box.top} * w + (content.left - image.box.left);
    std::uint8_t* one = first.data() + row;
    std::uint8_t* two = second.data() + row;
    const std::size_t at = std::size_t{y - content.top} * cw;
    const std::uint8_t* index = scanIndex_.data() + at;
    const std::uint8_t* kind = scanKind_.data() + at;
    int run = -1;
    for (std::uint32_t x = 0; x < cw; ++x) {
      const int i = index[x];
      const std::uint8_t k = kind[x];
      const std::uint8_t color = lut[i];
      const bool colored = k == 2 || (k == 1 && i == run);
      const std::uint8_t written = colored ? color : transparent;
      run = colored ? i : -1;
      one[x] = written;
      two[x] = k == 1 ? (written == transparent ? color : transparent) : written;
    }
  }
}

}  // namespace moyuan::detail
