// Cutting, retiming and resizing a loaded file: which frames stay, how long
// each is shown, and that every picture of the result is the source's
// picture at that moment, as giflib and our composer see the result.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gif/format/byte_output.h"
#include "gif/optimize/edit_gif.h"
#include "gif/optimize/resample.h"
#include "moyuan/gif_composer.h"
#include "moyuan/gif_edit.h"
#include "tests/support/files.h"
#include "tests/support/gif_builder.h"
#include "tests/support/giflib_decode.h"
#include "tests/support/peer_composition.h"
#include "tests/support/reader_support.h"
#include "tests/support/temp_dir.h"

using moyuan::Bytes;
using moyuan::EditOptions;
using moyuan::Error;
using moyuan::GifComposer;
using moyuan::GifReader;
using moyuan::kOpaque;
using moyuan::kTransparentPixel;
using moyuan::detail::Retimer;
using namespace readertest;
using namespace moyuan::testing;

namespace {

// Frame pixels that use each of the 256 indices exactly once in a 16 x 16 image, in rising order
// or, when reversed, falling order.
std::vector<std::uint8_t> Sequence(bool reversed) {
  std::vector<std::uint8_t> v(256);
  for (int i = 0; i < 256; ++i) v[i] = static_cast<std::uint8_t>(reversed ? 255 - i : i);
  return v;
}

// 32 x 16, loop count 3. Frames 1 and 2 each fill half the screen from a
// local table of 256 colours of its own, so the screen holds 512; frame 3
// is cleared by restoring the background, leaving a transparent hole; frame
// 4 has transparent pixels; frame 6 draws what frame 5 left, so their
// screens are equal. A comment comes before frame 3.
Bytes Source() {
  GifBuilder b(32, 16, 0);
  b.GlobalTable(4).Looping(3);
  // Flags 0x87 set the local-table bit with size field 7, which makes a table of 2^(7+1) = 256
  // entries. This frame covers the left half, from x = 0.
  b.Control(0, 10).Descriptor(16, 16, 0x87, 0, 0).Raw(ColorTable(256, 0)).Raw(EncodeLzw(Sequence(false), 8));
  // Same shape at x = 16 with a table made from a different second argument, so the two halves
  // together need 512 colours.
  b.Control(0, 10).Descriptor(16, 16, 0x87, 16, 0).Raw(ColorTable(256, 1)).Raw(EncodeLzw(Sequence(true), 8));
  b.Comment({"three"});
  // Disposal 2 with no transparent index, delay 20. The area this 4 x 4 block covers is the hole
  // the resize test checks at (2, 2).
  b.Control(GifBuilder::ControlFlags(2, false), 20).Image(4, 4, std::vector<std::uint8_t>(16, 1), 0, 2, 2, 2);
  // Disposal 1 with transparent index 0, so the zeros of this checkerboard let the screen beneath
  // show through.
  b.Control(GifBuilder::ControlFlags(1, true), 30, 0)
      .Image(4, 4, {0, 2, 0, 2, 2, 0, 2, 0, 0, 2, 0, 2, 2, 0, 2, 0}, 0, 2, 20, 2);
  b.Control(0, 40).Image(2, 2, {3, 3, 3, 3}, 0, 2, 0, 0);
  // Draws index 3 where frame 5 already drew index 3, so frame 6 changes nothing on the screen.
  b.Control(0, 50).Image(1, 1, {3}, 0, 2, 0, 0);
  return b.Trailer().Data();
}

// Every composed screen of `gif`, one per frame.
std::vector<std::vector<std::uint32_t>> Screens(const Bytes& gif) {
  GifReader reader = LoadedReader(gif);
  GifComposer composer(reader);
  std::vector<std::vector<std::uint32_t>> screens;
  while (composer.Next()) {
    const std::uint32_t* p = composer.Pixels();
    // The std::size_t{} makes width times height a size_t product, not one in the composer's own
    // width type.
    screens.emplace_back(p, p + std::size_t{composer.Width()} * composer.Height());
  }
  return screens;
}

Bytes Edit(const Bytes& gif, const EditOptions& options, std::string& error) {
  GifReader reader = LoadedReader(gif);
  moyuan::detail::MemoryOutput out;
  if (!moyuan::detail::WriteEdited(reader, options, out, error)) return {};
  return out.bytes;
}

TEST(EditGif, KeptMomentsAreTheSourcesPictures) {
  struct Shown {
    int frame;
    std::uint32_t delay;
  };
  struct Case {
    const char* name;
    EditOptions options;
    std::vector<Shown> expected;
  };
  // Ten times speed on delays 10, 10, 20, 30, 40, 50 puts the rounded ends at 1, 2, 4, 7, 11, 16.
  // Frame 1 gets 1 and is dropped, so frame 2 shows from 0 to 2. For max_still 60, frame 6 repeats
  // frame 5's screen, so 40 + 50 = 90 is capped at 60. After doubling the speed, 20 + 25 = 45 is
  // capped at 30.
  const Case cases[] = {
      {"nothing cut", {}, {{1, 10}, {2, 10}, {3, 20}, {4, 30}, {5, 40}, {6, 50}}},
      {"the frame that made 512 colours left out", {.remove = {{2, 2}}},
       {{1, 10}, {3, 20}, {4, 30}, {5, 40}, {6, 50}}},
      {"the start cut: the first screen has 512 colours", {.keep = {{3, 4}}}, {{3, 20}, {4, 30}}},
      {"two ranges kept, one frame of them deleted", {.keep = {{1, 1}, {4, 6}}, .remove = {{5, 5}}},
       {{1, 10}, {4, 30}, {6, 50}}},
      {"the hole of frame 3 kept without frame 3", {.keep = {{4, 4}}}, {{4, 30}}},
      {"twice as fast", {.speed_permille = 2000}, {{1, 5}, {2, 5}, {3, 10}, {4, 15}, {5, 20}, {6, 25}}},
      {"ten times: the first frame's time goes to the second", {.speed_permille = 10000},
       {{2, 2}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}},
      {"still picture cut", {.max_still = 60}, {{1, 10}, {2, 10}, {3, 20}, {4, 30}, {5, 60}}},
      {"still cut after the speed", {.keep = {{5, 6}}, .speed_permille = 2000, .max_still = 30}, {{5, 30}}},
  };
  const Bytes source = Source();
  // The expected pictures are the source's own composed screens. Each case picks from these by
  // frame number, so a kept frame must look exactly as it did in the whole source, including holes
  // and colours left by frames that were cut.
  const std::vector<std::vector<std::uint32_t>> screens = Screens(source);
  ASSERT_EQ(screens.size(), 6u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const Bytes out = Edit(source, c.options, error);
    ASSERT_FALSE(out.empty()) << error;

    Timeline expected;
    expected.width = 32;
    expected.height = 16;
    for (const Shown& s : c.expected) expected.Add(screens[static_cast<std::size_t>(s.frame - 1)], s.delay);
    std::vector<std::string> comments;
    // WithoutInstants drops pictures shown for no time, so only what a viewer actually sees is
    // compared.
    ExpectSameTimeline(expected, WithoutInstants(ComposeOurs(out, &comments)), "our composition");
    const PeerGif peer = DecodeWithGiflib(out);
    ASSERT_TRUE(peer.ok) << peer.error;
    ExpectSameTimeline(expected, WithoutInstants(ComposeGiflib(peer)), "giflib");
    // The comment written before frame 3 is expected in every case, including those that cut frame
    // 3.
    EXPECT_EQ(comments, std::vector<std::string>{"three"});
    GifReader reader = LoadedReader(out);
    EXPECT_TRUE(reader.GetGifInfo().LOOP);
    EXPECT_EQ(reader.GetGifInfo().LoopCount, 3);
  }
}

TEST(EditGif, RefusesWhatCannotBeDone) {
  struct Case {
    const char* name;
    EditOptions options;
    Error expected;
  };
  // Frame numbers start at 1 and ranges include both ends. So 0, a start after its end, or an end
  // past frame 6 is out of range. A keep range that removal empties leaves nothing kept.
  const Case cases[] = {
      {"frame 0", {.remove = {{0, 2}}}, Error::kFrameOutOfRange},
      {"reversed range", {.keep = {{4, 3}}}, Error::kFrameOutOfRange},
      {"past the last frame", {.remove = {{5, 7}}}, Error::kFrameOutOfRange},
      {"every frame deleted", {.remove = {{1, 6}}}, Error::kNothingKept},
      {"the kept range deleted", {.keep = {{2, 3}}, .remove = {{1, 4}}}, Error::kNothingKept},
      {"speed 0", {.speed_permille = 0}, Error::kBadSetting},
      {"speed too high", {.speed_permille = moyuan::kMaxSpeedPermille + 1}, Error::kBadSetting},
  };
  const Bytes source = Source();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifReader reader = LoadedReader(source);
    moyuan::detail::MemoryOutput out;
    std::string error;
    Error code = Error::kOk;
    EXPECT_FALSE(moyuan::detail::WriteEdited(reader, c.options, out, error, &code));
    EXPECT_EQ(code, c.expected) << error;
    // A refused edit leaves the output untouched.
    EXPECT_TRUE(out.bytes.empty());
  }
}

// The retimer rounds each frame's scaled end time and subtracts the previous rounded end. For
// example, 3000 permille on 10, 10, 10 gives ends 3.33, 6.67, 10, which round to 3, 7, 10, and so
// the steps are 3, 4, 3. Frames that come out too short are dropped and carry their time forward.
// The last frame's time goes to the one before it.
TEST(EditGif, RetimingKeepsTheTotal) {
  using Action = Retimer::Action;
  struct Case {
    const char* name;
    std::uint32_t speed;
    std::vector<std::uint16_t> delays;
    std::vector<Retimer::Step> expected;
  };
  const Case cases[] = {
      {"own speed keeps every delay, short ones too", 1000, {0, 1, 7},
       {{Action::kShow, 0}, {Action::kShow, 1}, {Action::kShow, 7}}},
      {"half speed", 500, {3, 3}, {{Action::kShow, 6}, {Action::kShow, 6}}},
      {"rounding of each end keeps the total", 3000, {10, 10, 10},
       {{Action::kShow, 3}, {Action::kShow, 4}, {Action::kShow, 3}}},
      {"a short frame's time goes to the next, the last's to the one before", 4000, {3, 3, 3},
       {{Action::kDrop, 1}, {Action::kShow, 2}, {Action::kAddToPrevious, 0}}},
      {"zero delays at another speed go", 2000, {0, 0, 10},
       {{Action::kDrop, 0}, {Action::kDrop, 0}, {Action::kShow, 5}}},
      {"a lone frame is shown however short", 10000, {5}, {{Action::kShow, 1}}},
      {"delays of 65535 add up beyond 16 bits", 500, {65535, 65535},
       {{Action::kShow, 131070}, {Action::kShow, 131070}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Retimer retimer(c.speed);
    ASSERT_EQ(c.delays.size(), c.expected.size());
    for (std::size_t i = 0; i < c.delays.size(); ++i) {
      // Next must be called in frame order, with the second argument true only on the final frame.
      // That is how the last-frame and lone-frame cases are told apart.
      const Retimer::Step step = retimer.Next(c.delays[i], i + 1 == c.delays.size());
      EXPECT_EQ(step.action, c.expected[i].action) << "frame " << i + 1;
      EXPECT_EQ(step.delay, c.expected[i].delay) << "frame " << i + 1;
    }
  }
}

// Red sits in the low byte, then green, then blue at bit 16, with the kOpaque bits set on top.
std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return kOpaque | r | g << 8 | b << 16; }

TEST(Resample, WeightsCoverEachNewPixelOnce) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{10, 3}, {3, 10}, {7, 7}, {1, 5}, {5, 1}, {1280, 853}};
  for (const auto& [from, to] : sizes) {
    // Expects one list of taps per output pixel, each tap reading a source pixel in range, with
    // weights that sum to 1. Otherwise pixels would brighten or darken.
    const auto taps = moyuan::detail::ResampleTaps(from, to);
    ASSERT_EQ(taps.size(), to);
    for (std::uint32_t x = 0; x < to; ++x) {
      double sum = 0;
      for (const auto& t : taps[x]) {
        EXPECT_LT(t.source, from);
        sum += t.weight;
      }
      EXPECT_NEAR(sum, 1.0, 1e-5) << from << " to " << to << ", pixel " << x;
    }
  }
}

TEST(Resample, AveragesShrinksAndKeepsTransparency) {
  struct Case {
    const char* name;
    std::uint32_t from_width, from_height, to_width, to_height;
    std::vector<std::uint32_t> in, expected;
  };
  const std::uint32_t a = Rgb(10, 20, 30), b = Rgb(30, 40, 50), t = kTransparentPixel;
  const Case cases[] = {
      {"area mean of two by two", 4, 2, 2, 1, {a, b, a, a, b, b, Rgb(0, 0, 0), Rgb(20, 40, 60)},
       {Rgb(25, 35, 45), Rgb(10, 20, 30)}},
      {"half drawn stays drawn, in the drawn colour only", 4, 1, 2, 1, {t, a, t, t}, {a, t}},
      {"a third drawn is transparent", 3, 1, 1, 1, {t, b, t}, {t}},
      {"same size is the same picture", 3, 2, 3, 2, {a, b, t, Rgb(1, 2, 3), a, b}, {a, b, t, Rgb(1, 2, 3), a, b}},
      {"one colour grown stays that colour", 2, 2, 5, 3, {b, b, b, b}, std::vector<std::uint32_t>(15, b)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Width and height are given separately, so shrinking one axis and growing the other is
    // covered by the cases.
    moyuan::detail::ScreenResampler resampler(c.from_width, c.from_height, c.to_width, c.to_height);
    std::vector<std::uint32_t> out;
    resampler.Resample(c.in.data(), out);
    EXPECT_EQ(out, c.expected);
  }
}

Bytes Resize(const Bytes& gif, std::uint16_t width, std::uint16_t height) {
  GifReader reader = LoadedReader(gif);
  moyuan::ResizeOptions options;
  options.width = width;
  options.height = height;
  moyuan::detail::MemoryOutput out;
  std::string error;
  EXPECT_TRUE(moyuan::detail::WriteResized(reader, options, out, error)) << error;
  return out.bytes;
}

TEST(ResizeGif, HalfSizeKeepsRegionsTimingAndTransparency) {
  // 16 x 16: the left half colour 1, the right half colour 2 but its top
  // quarter transparent; then a frame that changes nothing but the time.
  std::vector<std::uint8_t> pixels(256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) pixels[y * 16 + x] = x < 8 ? 1 : y < 8 ? 0 : 2;
  GifBuilder b(16, 16, 0);
  b.GlobalTable(4).Looping(7);
  b.Control(GifBuilder::ControlFlags(1, true), 12, 0).Image(16, 16, pixels);
  b.Control(0, 34).Image(1, 1, {1});
  const Bytes source = b.Trailer().Data();
  // These are the colours that indices 1 and 2 compose to in this file.
  const std::uint32_t one = Rgb(3, 5, 7), two = Rgb(6, 10, 14);

  const Bytes out = Resize(source, 8, 0);  // the height follows
  const Timeline t = ComposeOurs(out);
  ASSERT_EQ(t.width, 8u);
  ASSERT_EQ(t.height, 8u);
  ASSERT_EQ(t.pictures.size(), 1u);
  // The second frame redraws index 1 over index 1, so no picture changes. Its 34 is added to the
  // first frame's 12, giving 46.
  EXPECT_EQ(t.delays[0], 46u);
  // The region edges at 8 fall on the borders of 2 x 2 blocks, so each output pixel comes from one
  // region alone and keeps its exact colour.
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x)
      EXPECT_EQ(t.pictures[0][y * 8 + x], x < 4 ? one : y < 4 ? kTransparentPixel : two) << x << ", " << y;
  EXPECT_EQ(LoadedReader(out).GetGifInfo().LoopCount, 7);
}

TEST(ResizeGif, ManyColoursReducedTo256PerScreen) {
  // Same size, but the source screens hold 512 colours. Each resampled screen must still fit 256
  // colours plus transparency.
  const Bytes out = Resize(Source(), 32, 16);
  const Timeline t = WithoutInstants(ComposeOurs(out));
  ASSERT_FALSE(t.pictures.empty());
  for (const auto& picture : t.pictures) {
    std::set<std::uint32_t> colors(picture.begin(), picture.end());
    colors.erase(kTransparentPixel);
    EXPECT_LE(colors.size(), 256u);
  }
  // The transparent hole frame 3 leaves is still there.
  EXPECT_EQ(t.pictures[3][2 * 32 + 2], kTransparentPixel);
}

}  // namespace

// A progress callback that throws ends the write: the exception reaches the
// caller, the file at the path keeps what it held, and no temporary file is
// left beside it; the reader can be used again.
TEST(EditAndResize, AProgressThatThrowsEndsTheWriteLeavingTheFileAsItWas) {
  struct Stop {};
  // The callback sees the number of steps done. It throws once two are done, which is partway
  // through the write.
  const auto stop_after_two = [](std::size_t done, std::size_t) {
    if (done >= 2) throw Stop{};
  };
  struct Case {
    const char* name;
    std::function<Error(GifReader&, const std::string&)> write;
  };
  const Case cases[] = {
      {"EditGif",
       [&](GifReader& reader, const std::string& path) {
         EditOptions options;
         options.progress = stop_after_two;
         return moyuan::EditGif(reader, path, options);
       }},
      {"ResizeGif",
       [&](GifReader& reader, const std::string& path) {
         moyuan::ResizeOptions options;
         options.width = 16;
         options.progress = stop_after_two;
         return moyuan::ResizeGif(reader, path, options);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("out.gif");
    // The file already holds "old", so the test can see whether the write touched it.
    WriteFile(path, Bytes{'o', 'l', 'd'});
    GifReader reader = LoadedReader(Source());
    EXPECT_THROW(c.write(reader, path), Stop);
    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'}));
    // Only out.gif remains, so whatever the write put beside it has been removed.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.gif"});
    // The same reader, with default options, must now write successfully to the same path.
    EXPECT_EQ(moyuan::EditGif(reader, path, EditOptions{}), Error::kOk) << "the reader is as it was";
  }
}
