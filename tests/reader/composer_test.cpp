// Composed frames on tiny hand-made files: every disposal method, positions,
// transparency, local tables, interlacing, frames past the screen, cut-off
// data; and the BMP form of a composed screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "moyuan/gif_composer.h"
#include "tests/support/bmp_view.h"
#include "tests/support/files.h"
#include "tests/support/gif_builder.h"
#include "tests/support/reader_support.h"

using moyuan::GifComposer;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

// Colour i of ColorTable(n, seed) as a composed pixel.
std::uint32_t Color(unsigned i, std::uint8_t seed = 0) {
  return moyuan::kOpaque | i | (255u - i) << 8 | ((3u * i + seed) & 0xFF) << 16;
}

// A screen drawn as text, one string per row: '.' transparent, digits the
// global colours, letters a-d local colours 0-3 (seed 0x40).
std::vector<std::uint32_t> Screen(const std::vector<std::string>& rows) {
  std::vector<std::uint32_t> out;
  for (const std::string& row : rows)
    for (char c : row) {
      if (c == '.') {
        out.push_back(moyuan::kTransparentPixel);
      } else if (c >= 'a') {
        out.push_back(Color(static_cast<unsigned>(c - 'a'), 0x40));
      } else {
        out.push_back(Color(static_cast<unsigned>(c - '0')));
      }
    }
  return out;
}

std::vector<std::vector<std::uint32_t>> ComposeAll(const moyuan::Bytes& gif, std::string* error = nullptr) {
  GifReader reader = LoadedReader(gif);
  GifComposer composer(reader);
  std::vector<std::vector<std::uint32_t>> frames;
  while (composer.Next()) {
    const std::size_t n = std::size_t{composer.Width()} * composer.Height();
    frames.emplace_back(composer.Pixels(), composer.Pixels() + n);
  }
  if (error != nullptr) *error = composer.GetError();
  return frames;
}

// 4 x 3 screen; frame 1 covers it with colour 1, frame 2 puts colour 2 at
// (1,1)-(2,1), frame 3 puts colour 3 at (0,0).
moyuan::Bytes ThreeFrames(unsigned disposal1, unsigned disposal2) {
  GifBuilder b(4, 3, 0x81);
  b.Table(4);
  b.Control(static_cast<std::uint8_t>(disposal1 << 2), 10).Image(4, 3, std::vector<std::uint8_t>(12, 1));
  b.Control(static_cast<std::uint8_t>(disposal2 << 2), 10).Image(2, 1, {2, 2}, 0, 2, 1, 1);
  b.Control(0, 10).Image(1, 1, {3}, 0, 2, 0, 0);
  return b.Trailer().Data();
}

TEST(Composer, EveryDisposalMethod) {
  struct Case {
    unsigned disposal1, disposal2;
    std::vector<std::string> second, third;
  };
  const Case cases[] = {
      {0, 0, {"1111", "1221", "1111"}, {"3111", "1221", "1111"}},
      {1, 1, {"1111", "1221", "1111"}, {"3111", "1221", "1111"}},
      {1, 2, {"1111", "1221", "1111"}, {"3111", "1..1", "1111"}},  // background is transparent
      {1, 3, {"1111", "1221", "1111"}, {"3111", "1111", "1111"}},  // back to frame 1
      {2, 1, {"....", ".22.", "...."}, {"3...", ".22.", "...."}},
      {3, 3, {"....", ".22.", "...."}, {"3...", "....", "...."}},  // first frame restores the empty screen
      {1, 5, {"1111", "1221", "1111"}, {"3111", "1221", "1111"}},  // reserved values leave the frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.disposal1) + "," + std::to_string(c.disposal2));
    const auto frames = ComposeAll(ThreeFrames(c.disposal1, c.disposal2));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], Screen({"1111", "1111", "1111"}));
    EXPECT_EQ(frames[1], Screen(c.second));
    EXPECT_EQ(frames[2], Screen(c.third));
  }
}

TEST(Composer, TransparencyLocalTablesAndInterlacing) {
  // Frame 2 (local table, transparent index 0) leaves the screen where its
  // pixels are 0; frame 3 is interlaced and must land like a plain frame;
  // restore-to-previous after a transparent frame brings back frame 2's
  // picture.
  GifBuilder b(3, 5, 0x81);
  b.Table(4);
  b.Control(0, 5).Image(3, 5, std::vector<std::uint8_t>(15, 1));
  b.Control(0x01, 5, 0).Image(3, 2, {0, 2, 0, 3, 0, 1}, 0x81, 2, 0, 1);
  b.Control(3 << 2, 5).Image(1, 5, {0, 1, 2, 3, 0}, 0x40, 2, 2, 0);
  b.Control(0, 5).Image(1, 1, {2}, 0, 2, 0, 0);
  const auto frames = ComposeAll(b.Trailer().Data());
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[1], Screen({"111", "1c1", "d1b", "111", "111"}));
  // Interlaced rows arrive as 0, 4, 2, 1, 3: pixel values 0, 1, 2, 3, 0 in
  // that order.
  EXPECT_EQ(frames[2], Screen({"110", "1c3", "d12", "110", "111"}));
  EXPECT_EQ(frames[3], Screen({"211", "1c1", "d1b", "111", "111"}));
}

TEST(Composer, FramesPastTheScreenAreCut) {
  GifBuilder b(3, 2, 0x81);
  b.Table(4);
  b.Control(0, 5).Image(2, 2, {1, 2, 3, 1}, 0, 2, 2, 1);  // reaches to (3,2)
  b.Control(3 << 2, 5).Image(1, 1, {3}, 0, 2, 7, 7);    // wholly outside, restored
  b.Control(3 << 2, 5).Image(1, 1, {3}, 0, 2, 3, 0);    // right of the screen, restored
  b.Control(0, 5).Image(1, 1, {2}, 0, 2, 0, 0);
  const auto frames = ComposeAll(b.Trailer().Data());
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], Screen({"...", "..1"}));
  EXPECT_EQ(frames[1], frames[0]);
  EXPECT_EQ(frames[2], frames[0]);
  EXPECT_EQ(frames[3], Screen({"2..", "..1"}));

  // A screen of 0 x 0 takes the first frame's extent.
  GifBuilder z(0, 0, 0x81);
  z.Table(4).Image(2, 1, {1, 2}, 0, 2, 1, 1).Trailer();
  GifReader reader = LoadedReader(z.Data());
  GifComposer composer(reader);
  ASSERT_TRUE(composer.Next());
  EXPECT_EQ(composer.Width(), 3u);
  EXPECT_EQ(composer.Height(), 2u);
}

// Where no frame has drawn, the screen stays transparent, whatever lies
// outside it: the first frame wholly or partly off the screen, interlaced,
// with its own table, or disposed of.
TEST(Composer, NothingDrawnStaysTransparentAroundFramesOffTheScreen) {
  struct Case {
    const char* name;
    std::uint16_t left, top, width, height;
    bool interlaced, local;
    unsigned disposal;
    std::vector<std::string> first, second;  // after frame 1, and after colour 3 at (0,0)
  };
  const Case cases[] = {
      {"wholly right", 5, 0, 2, 2, false, false, 0, {"...", "..."}, {"3..", "..."}},
      {"wholly below", 0, 4, 3, 1, false, false, 0, {"...", "..."}, {"3..", "..."}},
      {"far corner", 60000, 60000, 2, 2, false, false, 2, {"...", "..."}, {"3..", "..."}},
      {"partly, right and below", 2, 1, 3, 3, false, false, 0, {"...", "..1"}, {"3..", "..1"}},
      {"partly, interlaced", 1, 1, 2, 4, true, false, 0, {"...", ".12"}, {"3..", ".12"}},
      {"partly, local table", 1, 0, 4, 1, false, true, 0, {".bc", "..."}, {"3bc", "..."}},
      {"partly, disposed", 1, 1, 4, 4, false, false, 2, {"...", ".12"}, {"3..", "..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> pixels;
    for (unsigned i = 0; i < unsigned{c.width} * c.height; ++i) pixels.push_back(static_cast<std::uint8_t>(1 + i % 3));
    const std::uint8_t packed = (c.interlaced ? 0x40 : 0) | (c.local ? 0x81 : 0);  // local: 4 colours, seed 0x40
    GifBuilder g(3, 2, 0x81);
    g.Table(4);
    g.Control(static_cast<std::uint8_t>(c.disposal << 2), 5).Image(c.width, c.height, pixels, packed, 2, c.left, c.top);
    g.Control(0, 5).Image(1, 1, {3}, 0, 2, 0, 0);
    std::string error;
    const auto frames = ComposeAll(g.Trailer().Data(), &error);
    ASSERT_EQ(frames.size(), 2u) << error;
    EXPECT_EQ(frames[0], Screen(c.first));
    EXPECT_EQ(frames[1], Screen(c.second));
  }
}

TEST(Composer, DamagedAndCutOffFrames) {
  // Image data cut off in its middle: the pixels it holds are drawn, the
  // rest of the frame leaves the screen alone, and the frame is incomplete.
  std::vector<std::uint8_t> noise(64);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i == 0 ? 2 : 2 + ((i * 2654435761u) >> 9) % 2);
  GifBuilder full(8, 8, 0x81);
  full.Table(4).Control(0, 1).Image(8, 8, std::vector<std::uint8_t>(64, 1));
  full.Control(0, 1).Image(8, 8, noise);
  moyuan::Bytes cut = full.Data();
  cut.resize(cut.size() - 3);  // the last data bytes and the terminator
  GifReader reader = LoadedReader(cut);
  GifComposer composer(reader);
  ASSERT_TRUE(composer.Next());
  EXPECT_TRUE(composer.Complete());
  ASSERT_TRUE(composer.Next());
  EXPECT_FALSE(composer.Complete());
  const std::uint32_t* p = composer.Pixels();
  EXPECT_EQ(p[0], Color(2));
  EXPECT_EQ(p[63], Color(1));  // not reached by the data
  EXPECT_FALSE(composer.Next());
  EXPECT_EQ(composer.ErrorCode(), moyuan::Error::kOk);

  // A frame whose descriptor is missing stops the composer with the
  // reader's message.
  GifBuilder lost(2, 2, 0x81);
  lost.Table(4).Control(0, 1).Image(2, 2, {1, 1, 1, 1}).Control(0, 1).Control(0, 1);
  std::string error;
  const auto frames = ComposeAll(lost.Data(), &error);
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_EQ(error, "当前帧已经损坏");

  // A screen too large for any memory, declared by a few bytes.
  GifBuilder huge(65535, 65535, 0x80);
  huge.Table(2).Image(1, 1, {1}).Trailer();
  ComposeAll(huge.Data(), &error);
  EXPECT_FALSE(error.empty());

  // Nothing loaded: no frames, a clear error.
  GifReader empty;
  ASSERT_TRUE(empty.Create());
  GifComposer none(empty);
  EXPECT_FALSE(none.Next());
  EXPECT_EQ(none.ErrorCode(), moyuan::Error::kNotLoaded);
}

// An index beyond the frame's colour table shows opaque black, never
// another entry of the table, whatever the table's size; a transparent
// index stays transparent wherever it lies.
TEST(Composer, IndicesBeyondTheTableShowBlack) {
  const std::uint32_t black = moyuan::kOpaque, white = moyuan::kOpaque | 0xFFFFFF;
  struct Case {
    const char* name;
    moyuan::Bytes gif;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"2 colours", GifBuilder(4, 1, 0x80).Table(2).Image(4, 1, {0, 1, 2, 3}).Trailer().Data(),
       {Color(0), Color(1), black, black}},
      {"8 colours, 16 entries of bits", GifBuilder(4, 1, 0x82).Table(8).Image(4, 1, {7, 8, 15, 17}, 0, 8).Trailer().Data(),
       {Color(7), black, black, black}},
      {"no table, 1 bit", GifBuilder(3, 1, 0x00).Comment({"long enough to load"}).Image(3, 1, {0, 1, 3}).Trailer().Data(),
       {black, white, black}},
      {"transparent index beyond", GifBuilder(3, 1, 0x80).Table(2).Control(0x01, 0, 3).Image(3, 1, {3, 2, 1}).Trailer().Data(),
       {moyuan::kTransparentPixel, black, Color(1)}},
      {"the reproducer", ReadFile(HostileFile("index-beyond-2-colour-table.gif")),
       {moyuan::kOpaque | 0xFF, moyuan::kOpaque | 0xFF0000, black, black}},
  };
  for (const Case& c : cases) {
    const auto frames = ComposeAll(c.gif);
    ASSERT_EQ(frames.size(), 1u) << c.name;
    EXPECT_EQ(frames[0], c.expected) << c.name;
  }
}

// The memory this process holds, in bytes.
std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  EXPECT_TRUE(statm) << "/proc/self/statm";
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A file of 4 KB (found by fuzzing) declares a 1033 x 50949 screen, 210 MB
// of pixels, and draws four frames of 24 x 16 in its corner; the others
// declare a first frame over the whole of a 8192 x 8192 screen whose data
// draws 24 pixels, with each disposal that works on its area, and a second
// frame of 2 x 2. Composing any of them costs memory for about the corner,
// and the corner holds what the same frames make on a screen of 24 x 16.
TEST(Composer, MemoryFollowsWhatIsDrawnOnAHugeScreen) {
  const auto declared_whole = [](unsigned disposal) {
    GifBuilder b(8192, 8192, 0x81);
    b.Table(4).Control(GifBuilder::ControlFlags(disposal, false), 10).Descriptor(8192, 8192);
    b.Raw(EncodeLzw(std::vector<std::uint8_t>(24, 1), 2));  // ends after 24 pixels
    b.Control(0, 10).Image(2, 2, {2, 2, 2, 2});
    // The data a screen this large needs in the file (see SetUpScreen).
    b.Comment(std::vector<std::string>(9, std::string(250, 'x')));
    return b.Trailer().Data();
  };
  struct Case {
    const char* name;
    moyuan::Bytes gif;
    int frames;
    std::vector<std::string> last_rows;  // the top rows of the corner at the end, when known
  };
  // The first frame's row is taken away (disposal 3: the screen was
  // transparent before it), the second frame stays.
  const std::vector<std::string> disposed = {"22......................", "22......................"};
  const Case cases[] = {
      {"compose-slow-4k.gif", ReadFile(HostileFile("compose-slow-4k.gif")), 4, {}},
      {"a frame over the whole screen, disposal 2", declared_whole(2), 2, disposed},
      {"a frame over the whole screen, disposal 3", declared_whole(3), 2, disposed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.gif.empty());
    moyuan::Bytes small = c.gif;
    small[6] = 24, small[7] = 0, small[8] = 16, small[9] = 0;
    GifReader huge_reader = LoadedReader(c.gif), small_reader = LoadedReader(small);
    GifComposer huge(huge_reader), corner(small_reader);

    const std::size_t before = ResidentBytes();
    int frames = 0;
    std::size_t screen_bytes = 0;
    while (huge.Next()) {
      ++frames;
      ASSERT_TRUE(corner.Next());
      const std::uint32_t width = huge.Width();
      screen_bytes = std::size_t{width} * huge.Height() * 4;
      for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 24; ++x)
          ASSERT_EQ(huge.Pixels()[y * width + x], corner.Pixels()[y * 24 + x]) << frames << ": " << x << ", " << y;
      EXPECT_EQ(huge.Pixels()[24], moyuan::kTransparentPixel);
      EXPECT_EQ(huge.Pixels()[16 * width], moyuan::kTransparentPixel);
      EXPECT_EQ(huge.Pixels()[screen_bytes / 4 - 1], moyuan::kTransparentPixel);
      EXPECT_FALSE(huge.Opaque());
    }
    EXPECT_EQ(huge.ErrorCode(), moyuan::Error::kOk) << huge.GetError();
    EXPECT_EQ(frames, c.frames);
    if (!c.last_rows.empty()) {
      const std::vector<std::uint32_t> expected = Screen(c.last_rows);
      EXPECT_EQ(std::vector<std::uint32_t>(corner.Pixels(), corner.Pixels() + expected.size()), expected);
    }
    EXPECT_GE(screen_bytes, std::size_t{200} << 20);
    const std::size_t after = ResidentBytes();
    EXPECT_LT(after > before ? after - before : 0, screen_bytes / 8) << "of a screen of " << screen_bytes << " bytes";
  }
}

TEST(Composer, CommentsBelongToTheFrameAfterThem) {
  GifBuilder b(1, 1, 0x80);
  b.Table(2).Comment({"first", " frame"}).Control(0, 1).Image(1, 1, {1});
  b.Control(0, 1).Comment({"second"}).Image(1, 1, {0}).Comment({"end"}).Trailer();
  GifReader reader = LoadedReader(b.Data());
  GifComposer composer(reader);
  ASSERT_TRUE(composer.Next());
  EXPECT_EQ(composer.Comments(), (std::vector<std::string>{"first frame"}));
  ASSERT_TRUE(composer.Next());
  EXPECT_EQ(composer.Comments(), (std::vector<std::string>{"second"}));
  EXPECT_FALSE(composer.Next());
  EXPECT_EQ(composer.TrailingComments(), (std::vector<std::string>{"end"}));
}

TEST(Composer, BmpOfAComposedScreen) {
  const std::vector<std::uint32_t> opaque = Screen({"12", "30"});
  const moyuan::Bytes bmp24 = moyuan::ComposedBmp(opaque.data(), 2, 2);
  EXPECT_EQ(bmp24[28], 24);
  EXPECT_EQ(Le32(bmp24, 14), 40u);
  EXPECT_EQ(bmp24.size(), 54u + 2 * 8);
  // Bottom row first: colour 3 then 0, blue green red.
  EXPECT_EQ(bmp24[54], 9);
  EXPECT_EQ(bmp24[55], 252);
  EXPECT_EQ(bmp24[56], 3);

  const std::vector<std::uint32_t> clear = Screen({"1.", ".."});
  const moyuan::Bytes bmp32 = moyuan::ComposedBmp(clear.data(), 2, 2);
  EXPECT_EQ(bmp32[28], 32);
  EXPECT_EQ(Le32(bmp32, 14), 108u);
  EXPECT_EQ(Le32(bmp32, 30), 3u);  // bit fields
  EXPECT_EQ(Le32(bmp32, 66), 0xFF000000u);
  const std::size_t top = 122 + 8;  // second stored row is the top row
  EXPECT_EQ(bmp32[top + 3], 0xFF);
  EXPECT_EQ(bmp32[top + 7], 0x00);
}

}  // namespace
