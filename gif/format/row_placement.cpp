#include "gif/format/row_placement.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "gif/format/interlace.h"

namespace moyuan::detail {
namespace {

void PackRow(const std::uint8_t* in, std::uint32_t width, unsigned bpp, std::uint8_t* out) {
  if (bpp == 8) {
    std::memcpy(out, in, width);
    return;
  }
  const unsigned per_byte = 8 / bpp;
  const unsigned mask = (1u << bpp) - 1;
  std::uint32_t x = 0;
  for (; x + per_byte <= width; x += per_byte) {
    unsigned byte = 0;
    for (unsigned i = 0; i < per_byte; ++i) byte = (byte << bpp) | (in[x + i] & mask);
    *out++ = static_cast<std::uint8_t>(byte);
  }
  if (x < width) {  // a partial last byte, high bits first
    unsigned byte = 0;
    unsigned shift = 8;
    for (; x < width; ++x) {
      shift -= bpp;
      byte |= (in[x] & mask) << shift;
    }
    *out = static_cast<std::uint8_t>(byte);
  }
}

}  // namespace

void PlaceRows(const std::uint8_t* decoded, std::size_t count, const BmpRows& rows, std::uint8_t* pixels) {
  if (rows.width == 0 || rows.height == 0) return;
  std::size_t complete = count / rows.width;
  if (complete > rows.height) complete = rows.height;
  std::uint32_t y = 0;
  std::uint32_t pass = 0;
  for (std::size_t i = 0; i < complete; ++i) {
    std::uint8_t* target = pixels + static_cast<std::size_t>(rows.height - 1 - y) * rows.stride;
    PackRow(decoded + i * rows.width, rows.width, rows.bpp, target);
    y = NextDataRow(y, pass, rows.height, rows.interlaced);
    if (y >= rows.height) break;
  }
}

namespace {

// Picture row of every row of an interlaced frame's data, in data order.
std::vector<std::uint32_t> InterlacedOrder(std::uint32_t height) {
  std::vector<std::uint32_t> order;
  order.reserve(height);
  for (const InterlacePass& pass : kInterlacePasses)
    for (std::uint32_t y = pass.first; y < height; y += pass.step) order.push_back(y);
  return order;
}

// Moves row k (rows of `width` bytes) to row target[k], following each
// cycle of the permutation with one spare row.
void PermuteRows(std::uint8_t* pixels, std::uint32_t width, const std::vector<std::uint32_t>& target) {
  std::vector<bool> done(target.size(), false);
  std::unique_ptr<std::uint8_t[]> carried(new std::uint8_t[width]);
  for (std::size_t start = 0; start < target.size(); ++start) {
    if (done[start] || target[start] == start) continue;
    std::memcpy(carried.get(), pixels + start * width, width);
    std::size_t k = start;
    do {
      const std::size_t to = target[k];
      std::swap_ranges(carried.get(), carried.get() + width, pixels + to * width);
      done[k] = true;
      k = to;
    } while (k != start);
  }
}

}  // namespace

bool ArrangeRowsInPlace(std::uint8_t* pixels, std::size_t count, const BmpRows& rows) {
  const std::size_t width = rows.width, height = rows.height, stride = rows.stride;
  if (width == 0 || height == 0) return true;
  const std::size_t complete = std::min(count / width, height);
  std::memset(pixels + complete * width, 0, (height - complete) * width);

  // Data order to bottom-up picture order, still `width` bytes per row.
  if (!rows.interlaced) {
    for (std::size_t k = 0; k < height / 2; ++k)
      std::swap_ranges(pixels + k * width, pixels + (k + 1) * width, pixels + (height - 1 - k) * width);
  } else {
    try {
      std::vector<std::uint32_t> target = InterlacedOrder(static_cast<std::uint32_t>(height));
      for (auto& y : target) y = static_cast<std::uint32_t>(height - 1 - y);
      PermuteRows(pixels, static_cast<std::uint32_t>(width), target);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // Spread the rows out to `stride` bytes, last row first so that no row is
  // overwritten before it has moved, and clear the padding.
  if (stride > width) {
    for (std::size_t s = height; s-- > 0;) {
      std::memmove(pixels + s * stride, pixels + s * width, width);
      std::memset(pixels + s * stride + width, 0, stride - width);
    }
  }
  return true;
}

}  // namespace moyuan::detail
