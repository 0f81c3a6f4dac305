/*
 * Helpers for composer tests. MakeBmp and its flat and random variants render a pixel function
 * into 24-bit BMP bytes through MakeBmp24, and DecodeWithPillow runs a Python script over GIF
 * files and reads back its binary frame dumps. WalkGif splits a GIF stream into its blocks.
 * StoredBitmap rebuilds a maker's stored frame as an 8-bit bitmap, and BitmapColors turns such a
 * bitmap into colours, top row first. Bitmaps here keep their rows bottom-up with a colour table
 * of four bytes per entry in blue, green, red, zero order.
 */
#include "tests/support/maker_support.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "gif/maker/maker_object.h"
#include "gif/format/lzw_decoder.h"
#include "tests/support/bmp_builder.h"

namespace gif_test {

Bytes MakeBmp(std::uint32_t width, std::uint32_t height, const PixelFunction& pixel) {
  // `pixel` is asked in file order (bottom row first): the random pictures
  // depend on it.
  std::vector<Rgb> colors(std::size_t{width} * height);
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint32_t y = height - 1 - row;
    for (std::uint32_t x = 0; x < width; ++x) colors[std::size_t{y} * width + x] = pixel(x, y);
  }
  return moyuan::testing::MakeBmp24(
      static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
      [&](std::int32_t x, std::int32_t y) {
        const Rgb c = colors[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
        return moyuan::testing::BmpColor{c.red, c.green, c.blue};
      },
      false, 2835);
}

Bytes MakeFlatBmp(std::uint32_t width, std::uint32_t height, Rgb color) {
  return MakeBmp(width, height, [color](std::uint32_t, std::uint32_t) { return color; });
}

Bytes MakeRandomBmp(std::uint32_t width, std::uint32_t height, std::uint32_t seed, const std::vector<Rgb>& palette) {
  std::mt19937 random(seed);
  return MakeBmp(width, height, [&](std::uint32_t, std::uint32_t) {
    // With a palette, one draw per pixel picks an entry; without one, a single draw gives red,
    // green and blue from its low three bytes. The same seed always yields the same picture.
    if (!palette.empty()) return palette[random() % palette.size()];
    const std::uint32_t v = random();
    return Rgb{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16)};
  });
}

bool DecodeWithPillow(const std::vector<std::string>& paths, std::vector<std::vector<PillowFrame>>& frames,
                      std::string& error) {
  const std::string script = std::string(MOYUAN_SOURCE_DIR) + "/tests/support/pillow_frames.py";
  // Each path is passed to the script followed by the dump path it writes (path + ".frames");
  // stderr is merged so the script's messages reach the error text.
  std::string command = "/usr/bin/python3 '" + script + "'";
  for (const std::string& path : paths) command += " '" + path + "' '" + path + ".frames'";
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    error = "popen failed";
    return false;
  }
  char line[512];
  std::string output;
  while (std::fgets(line, sizeof line, pipe)) output += line;
  const int status = ::pclose(pipe);
  // A failed pclose, an abnormal exit or a nonzero exit status all fail with the captured output.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "Pillow failed: " + output;
    return false;
  }
  frames.clear();
  for (const std::string& path : paths) {
    const std::string dump_path = path + ".frames";
    const Bytes dump = ReadFile(dump_path);
    // The dump is deleted as soon as it is read, so a later parse error leaves no file behind.
    std::remove(dump_path.c_str());
    std::vector<PillowFrame> file_frames;
    std::size_t at = 0;
    // Reads one little-endian 32-bit value; it returns false when fewer than 4 bytes remain.
    auto get32 = [&](int& value) {
      if (at + 4 > dump.size()) return false;
      value = dump[at] | (dump[at + 1] << 8) | (dump[at + 2] << 16) | (dump[at + 3] << 24);
      at += 4;
      return true;
    };
    // Each frame is width, height, then width times height RGB triples, so a 2 by 1 frame takes 8
    // + 6 = 14 bytes. A tail too short for the two sizes ends the file quietly, but missing pixel
    // bytes are an error. An unreadable dump gives that path no frames.
    while (at < dump.size()) {
      PillowFrame frame;
      if (!get32(frame.width) || !get32(frame.height)) break;
      const std::size_t n = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
      if (at + 3 * n > dump.size()) {
        error = "short dump of " + path;
        return false;
      }
      for (std::size_t i = 0; i < n; ++i, at += 3) frame.colors.push_back(Rgb{dump[at], dump[at + 1], dump[at + 2]});
      file_frames.push_back(std::move(frame));
    }
    frames.push_back(std::move(file_frames));
  }
  return true;
}

bool WalkGif(const Bytes& gif, std::vector<GifBlock>& blocks, std::string& error) {
  blocks.clear();
  std::size_t at = 0;
  auto fail = [&](const char* what) {
    error = std::string(what) + " at " + std::to_string(at);
    return false;
  };
  auto take = [&](std::size_t n, Bytes& out) {
    if (at + n > gif.size()) return false;
    out.insert(out.end(), gif.begin() + static_cast<std::ptrdiff_t>(at), gif.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return true;
  };
  // Copies each count byte with its data, the zero terminator included, and stops after the
  // terminator.
  auto sub_blocks = [&](Bytes& out) {
    for (;;) {
      if (at >= gif.size()) return false;
      const std::size_t n = gif[at];
      if (!take(n + 1, out)) return false;
      if (n == 0) return true;
    }
  };
  GifBlock screen{GifBlock::kScreen, {}, {}, {}};
  if (!take(13, screen.bytes)) return fail("short header");
  blocks.push_back(screen);
  const std::uint8_t flags = screen.bytes[10];
  if (flags & 0x80) {
    GifBlock table{GifBlock::kGlobalTable, {}, {}, {}};
    // A table of size field N holds 3 << (N + 1) bytes; flags 0xF7 give 768.
    if (!take(3u << ((flags & 7) + 1), table.bytes)) return fail("short global table");
    blocks.push_back(table);
  }
  while (at < gif.size()) {
    const std::uint8_t introducer = gif[at];
    if (introducer == 0x3B) {
      // The trailer must be the last byte of the stream.
      blocks.push_back({GifBlock::kTrailer, {0x3B}, {}, {}});
      ++at;
      if (at != gif.size()) return fail("bytes after the trailer");
      return true;
    }
    if (introducer == 0x21) {
      GifBlock block{GifBlock::kExtension, {}, {}, {}};
      if (!take(2, block.bytes) || !sub_blocks(block.bytes)) return fail("bad extension");
      blocks.push_back(block);
    } else if (introducer == 0x2C) {
      GifBlock block{GifBlock::kImage, {}, {}, {}};
      if (!take(10, block.bytes)) return fail("short descriptor");
      // The descriptor's packed byte is its index 9, after 0x2C and the four 16-bit fields.
      if (block.bytes[9] & 0x80 && !take(3u << ((block.bytes[9] & 7) + 1), block.table)) return fail("short table");
      // The image data is the minimum code size byte followed by the sub-blocks.
      if (!take(1, block.data) || !sub_blocks(block.data)) return fail("bad image data");
      blocks.push_back(block);
    } else {
      return fail("unknown block");
    }
  }
  // Reached the end of the data without a 0x3B trailer.
  return fail("no trailer");
}

std::vector<Rgb> BitmapColors(const moyuan::detail::FrameBitmap& bitmap) {
  std::vector<Rgb> colors;
  const std::uint8_t* table = bitmap.ColorTable();
  for (std::uint32_t y = 0; y < bitmap.Height(); ++y) {
    // Image row y is stored row Height - 1 - y, and each pixel byte indexes a table entry of 4
    // bytes.
    const std::uint8_t* row = bitmap.Rows() + bitmap.Stride() * (bitmap.Height() - 1 - y);
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x) {
      const std::uint8_t* entry = table + 4 * row[x];
      colors.push_back(Rgb{entry[2], entry[1], entry[0]});
    }
  }
  return colors;
}

moyuan::detail::FrameBitmap StoredBitmap(const moyuan::detail::GifMakerObject& object, std::size_t i) {
  using moyuan::detail::FrameBitmap;
  moyuan::Bytes scratch;
  moyuan::detail::FrameView view;
  std::string error;
  // The frame index is checked first, so LoadFrame is never asked for a frame that does not exist.
  if (i >= object.FrameCount() || !object.LoadFrame(i, scratch, view, error)) {
    throw std::runtime_error("frame " + std::to_string(i) + " cannot be read: " + error);
  }
  FrameBitmap bitmap = FrameBitmap::Make8Bit(view.width, view.height);
  // Entries beyond the frame's own table stay zero, so indices past it read as black.
  std::memset(bitmap.ColorTable(), 0, FrameBitmap::kColorTableSize);
  // Each RGB triple of the frame becomes a blue, green, red, zero entry.
  for (std::size_t e = 0; e < view.rgb_table.size() / 3; ++e) {
    bitmap.ColorTable()[4 * e + 0] = view.rgb_table[3 * e + 2];
    bitmap.ColorTable()[4 * e + 1] = view.rgb_table[3 * e + 1];
    bitmap.ColorTable()[4 * e + 2] = view.rgb_table[3 * e + 0];
  }
  const std::size_t pixels = std::size_t{view.width} * view.height;
  std::vector<std::uint8_t> stream(pixels + moyuan::detail::kLzwSlack);
  // Any count other than exactly width times height is treated as short data.
  if (moyuan::detail::DecodeLzw(view.image, stream.data(), pixels) != pixels) {
    throw std::runtime_error("frame " + std::to_string(i) + ": short image data");
  }
  // Stream row k is image row `order[k]`.
  std::vector<std::uint32_t> order;
  if (object.interlace) {
    // Interlaced rows arrive in four passes: every 8th row from 0, every 8th from 4, every 4th
    // from 2, then every 2nd from 1; with height 5 the order is 0, 4, 2, 1, 3.
    const std::uint32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (std::uint32_t y = starts[pass]; y < view.height; y += steps[pass]) order.push_back(y);
  } else {
    for (std::uint32_t y = 0; y < view.height; ++y) order.push_back(y);
  }
  // Clears the row padding so bytes past the width are zero.
  std::memset(bitmap.Rows(), 0, bitmap.Stride() * view.height);
  for (std::uint32_t k = 0; k < view.height; ++k) {
    // Stream row k goes to image row order[k], flipped into the bottom-up layout.
    std::memcpy(bitmap.Rows() + bitmap.Stride() * (view.height - 1 - order[k]), stream.data() + std::size_t{k} * view.width,
                view.width);
  }
  return bitmap;
}

}  // namespace gif_test
