// Whole animations read back by decoders written elsewhere (giflib and
// Pillow): every pixel must come back as the palette colour that the
// reduction chose for it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif/color/color_reduction.h"
#include "gif/maker/maker_object.h"
#include "gif/util/object_access.h"
#include "moyuan/gif_maker.h"
#include "tests/support/maker_support.h"

namespace moyuan {
namespace {

using detail::Rgb;
using gif_test::TempDir;

// One frame's size and the function that gives its colours; MakeBmp calls `pixel` once for each
// pixel, in its own order.
struct Picture {
  std::uint32_t width, height;
  gif_test::PixelFunction pixel;
};

// Colours with at most `keys` distinct 12-bit keys (0 = unlimited).
gif_test::PixelFunction RandomColors(std::uint32_t seed, std::uint32_t keys) {
  // The engine sits behind a shared pointer, so every copy of the returned function draws from one
  // sequence, and x and y are ignored: colours follow only the order of the calls.
  auto random = std::make_shared<std::mt19937>(seed);
  return [random, keys](std::uint32_t, std::uint32_t) {
    std::uint32_t v = (*random)();
    if (keys != 0) {
      // 4093 is odd, so multiplying by it modulo 4096 maps distinct remainders to distinct keys;
      // for example, remainder 1 gives 4093 and remainder 2 gives 4090.
      const std::uint32_t key = (v % keys) * 4093 % 4096;  // spread over the cube
      // Each 4-bit part of the key becomes the high nibble of one channel (bits 0-3 red, 4-7
      // green, 8-11 blue), and the low nibbles stay random, so colours with one key differ only in
      // their low four bits.
      v = (key & 0xF) << 4 | ((key >> 4) & 0xF) << 12 | (key >> 8) << 20 | ((*random)() & 0x0F0F0F);
    }
    // Red is taken from the lowest byte, green from bits 8-15 and blue from bits 16-23.
    return Rgb{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16)};
  };
}

// Bars and flat areas with a gradient: a few dozen colours.
gif_test::PixelFunction ScreenLike() {
  return [](std::uint32_t x, std::uint32_t y) {
    if (y < 12) return Rgb{40, 60, 200};
    if (x % 50 < 2) return Rgb{200, 200, 200};
    // The cast wraps x * 7 modulo 256; for example, x = 40 gives 280, which becomes 24.
    return Rgb{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(255 - y), 90};
  };
}

struct Case {
  std::string name;
  std::vector<Picture> frames;
  bool dither;
  bool interlace;
  bool few_keys;  // at most 256 keys: every colour must be its key colour
};

// Six fixed cases, then 3 widths × 5 heights × 2 interlace settings × 2 cases, which adds 60 tiny
// pictures.
std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"noise, over 256 keys", {{300, 200, RandomColors(1, 0)}, {300, 200, RandomColors(2, 0)}}, false, false, false},
      {"noise, over 256 keys, interlaced", {{300, 200, RandomColors(3, 0)}, {300, 200, RandomColors(4, 0)}}, false, true, false},
      {"200 keys", {{257, 123, RandomColors(5, 200)}}, false, false, true},
      {"screen-like, interlaced", {{400, 90, ScreenLike()}, {400, 90, RandomColors(6, 256)}}, false, true, true},
      {"dithered noise", {{211, 97, RandomColors(7, 0)}, {211, 97, ScreenLike()}}, true, false, false},
      {"dithered, interlaced", {{64, 33, RandomColors(8, 0)}}, true, true, false},
  };
  // Heights below 8 leave some of the four GIF interlace passes empty, and height 10 fills each
  // pass.
  for (std::uint32_t width : {1u, 3u, 5u})
    for (std::uint32_t height : {1u, 2u, 3u, 4u, 10u})
      for (bool interlace : {false, true}) {
        // At most 40 keys, so few_keys holds and every pixel must come back as its key colour.
        cases.push_back({"odd " + std::to_string(width) + "x" + std::to_string(height),
                         {{width, height, RandomColors(width * 31 + height, 40)}}, false, interlace, true});
        // Limit 0 gives unlimited keys, so only the decoders' agreement with the stored palette
        // colours is checked.
        cases.push_back({"odd " + std::to_string(width) + "x" + std::to_string(height) + " two frames",
                         {{width, height, RandomColors(height * 17 + width, 0)}, {width, height, ScreenLike()}},
                         false, interlace, false});
      }
  return cases;
}

// Kept for every case so that Pillow can decode all the files in one call after the loop.
struct Saved {
  std::string path;
  std::vector<std::vector<Rgb>> expected;  // per frame, row 0 first
  // The source colours, row 0 first; they are used only by the key-colour check.
  std::vector<std::vector<Rgb>> originals;
};

TEST(RoundTrip, GiflibAndPillowReadBackThePaletteColors) {
  TempDir dir;
  const std::vector<Case> cases = Cases();
  std::vector<Saved> saved;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    GifMaker maker;
    AnimationInfo info;
    info.Interlace = c.interlace;
    ASSERT_TRUE(maker.Create(info));
    Saved s;
    s.path = dir.File("case" + std::to_string(i) + ".gif");
    for (const Picture& picture : c.frames) {
      std::vector<Rgb> original;
      // The lambda records each colour in the order MakeBmp asks for it.
      const Bytes bmp = gif_test::MakeBmp(picture.width, picture.height, [&](std::uint32_t x, std::uint32_t y) {
        Rgb color = picture.pixel(x, y);
        original.push_back(color);
        return color;
      });
      // MakeBmp asks bottom row first; put the originals in row 0 first order.
      std::vector<Rgb> top_first;
      // This reverses the rows; with height 3, output row 0 takes recorded row 2.
      for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
          top_first.push_back(original[(picture.height - 1 - y) * picture.width + x]);
      FrameInfo frame;
      frame.Dither = c.dither;
      ASSERT_TRUE(maker.AddFrame(frame, std::nullopt, ByteView(bmp))) << maker.GetError();
      // The bitmap of the frame just added (index FrameCount() - 1), turned into colours, is what
      // the decoders must reproduce, so it is read right after AddFrame.
      s.expected.push_back(gif_test::BitmapColors(gif_test::StoredBitmap(*moyuan::detail::ObjectOf(maker), moyuan::detail::ObjectOf(maker)->FrameCount() - 1)));
      s.originals.push_back(top_first);
    }
    ASSERT_TRUE(maker.SaveGif(s.path)) << maker.GetError();

    // Reduction sanity: key colours where no key had to be merged.
    if (c.few_keys) {
      for (std::size_t f = 0; f < s.expected.size(); ++f)
        for (std::size_t p = 0; p < s.expected[f].size(); ++p) {
          const Rgb o = s.originals[f][p];
          // With at most 256 keys no merging is needed, so each pixel's stored colour must equal
          // the key colour of its original.
          ASSERT_EQ(s.expected[f][p], detail::KeyColor(detail::ColorKey(o.red, o.green, o.blue))) << "pixel " << p;
        }
    }

    const gif_test::PeerGif decoded = gif_test::DecodeWithGiflib(gif_test::ReadFile(s.path));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.frames.size(), c.frames.size());
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      // giflib must see the interlace flag that AnimationInfo asked for, on every frame.
      EXPECT_EQ(decoded.frames[f].interlaced, c.interlace);
      EXPECT_EQ(decoded.frames[f].colors, s.expected[f]) << "giflib, frame " << f;
    }
    saved.push_back(std::move(s));
  }

  std::vector<std::string> paths;
  for (const Saved& s : saved) paths.push_back(s.path);
  std::vector<std::vector<gif_test::PillowFrame>> pillow;
  std::string error;
  // One call decodes every saved file, giving frames in the same order as `paths`.
  ASSERT_TRUE(gif_test::DecodeWithPillow(paths, pillow, error)) << error;
  ASSERT_EQ(pillow.size(), saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(pillow[i].size(), saved[i].expected.size());
    for (std::size_t f = 0; f < pillow[i].size(); ++f) {
      // Pillow reports the width as an int, so the case's unsigned width is cast to match.
      EXPECT_EQ(pillow[i][f].width, static_cast<int>(cases[i].frames[f].width));
      EXPECT_EQ(pillow[i][f].colors, saved[i].expected[f]) << "Pillow, frame " << f;
    }
  }
}

}  // namespace
}  // namespace moyuan
