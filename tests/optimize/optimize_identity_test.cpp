// The optimising writer must keep the picture at every moment: for every
// input, the timeline (pictures in order with how long each stays) of the
// optimised file equals that of the input, as giflib with a small
// compositor and as Pillow see both files. Our own composition of the input
// must agree with giflib's too. Inputs: files made by Pillow, ImageMagick,
// gifsicle and ffmpeg (transparency, offsets, local tables, interlacing,
// restore to background and to previous; checked in under data/ beside their
// recipe), a recording made by GifMaker, and hand-made files for the corner
// cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gif/format/byte_output.h"
#include "gif/optimize/gif_optimizer.h"
#include "gif/optimize/optimize_gif.h"
#include "moyuan/gif_composer.h"
#include "moyuan/gif_maker.h"
#include "moyuan/gif_optimize.h"
#include "tests/support/gif_builder.h"
#include "tests/support/giflib_decode.h"
#include "tests/support/peer_composition.h"
#include "tests/support/reader_support.h"

using moyuan::Bytes;
using moyuan::GifComposer;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

Bytes Optimize(const Bytes& gif) {
  GifReader reader = LoadedReader(gif);
  moyuan::detail::MemoryOutput out;
  std::string error;
  EXPECT_TRUE(moyuan::detail::WriteOptimized(reader, out, error)) << error;
  return out.bytes;
}

Timeline Giflib(const std::string& path) {
  const PeerGif peer = DecodeWithGiflib(path);
  EXPECT_TRUE(peer.ok) << path << ": " << peer.error;
  return ComposeGiflib(peer);
}

// Checks one input: optimises it, then compares timelines through giflib
// and (when `pillow`) through Pillow. `instants`: the output may hold
// zero-delay images of a split change.
void CheckIdentity(const std::string& path, bool pillow, bool instants = false) {
  SCOPED_TRACE(path);
  const Bytes input = ReadFile(path);
  const Bytes output = Optimize(input);
  ASSERT_FALSE(output.empty());
  const std::string out_path = path + ".optimized.gif";
  WriteFile(out_path, output);

  const Timeline in = Giflib(path);
  Timeline out = Giflib(out_path);
  if (instants) out = WithoutInstants(out);
  ExpectSameTimeline(in, out, "giflib");
  ExpectSameTimeline(in, ComposeOurs(input), "our composition of the input");
  if (pillow) {
    const std::string before = PillowTimeline(path);
    ASSERT_FALSE(before.empty()) << "Pillow cannot read the input";
    std::string after = PillowTimeline(out_path);
    if (instants) {  // drop the lines of pictures shown for 0 ms
      std::string kept;
      for (std::size_t at = 0; at < after.size();) {
        const std::size_t end = after.find('\n', at) + 1;
        if (after.compare(at, 2, "0 ") != 0) kept += after.substr(at, end - at);
        at = end;
      }
      after = kept;
    }
    EXPECT_EQ(after, before) << "Pillow";
  }
}

// The files of data/make_optimize_gifs.sh, checked in.
TEST(PeerFiles, EveryPictureAndDelayKept) {
  struct Case {
    const char* file;
    // Pillow composes the file the GIF89a way. It does not when a frame is
    // cleared to the background without a transparent index (Pillow paints
    // the background colour where viewers show the page).
    bool pillow;
  };
  const Case cases[] = {
      {"pil_background.gif", true}, {"pil_previous.gif", true},     {"im_background.gif", true},
      {"im_offsets.gif", true},     {"im_previous.gif", true},      {"gs_o3.gif", true},
      {"gs_interlaced_local.gif", true}, {"gs_previous.gif", true}, {"ff_plain.gif", true},
      {"ff_diff.gif", true},
  };
  TempDir scratch;
  for (const Case& c : cases) {
    const std::string copy = scratch.File(c.file);
    std::filesystem::copy_file(DataFile(std::string("optimize/data/") + c.file), copy);
    CheckIdentity(copy, c.pillow);
  }
}

// A screen recording made by GifMaker: a window with text being typed, a
// pointer moving, a clock; frames repeat, one differs in a single pixel and
// the last equals the one before it.
Bytes Recording() {
  constexpr std::uint32_t kW = 96, kH = 64;
  moyuan::GifMaker maker;
  EXPECT_TRUE(maker.Create(moyuan::AnimationInfo{}));
  std::vector<std::uint32_t> screen(kW * kH);
  auto fill = [&](std::uint32_t l, std::uint32_t t, std::uint32_t r, std::uint32_t b, std::uint32_t c) {
    for (std::uint32_t y = t; y < b; ++y)
      for (std::uint32_t x = l; x < r; ++x) screen[y * kW + x] = moyuan::kOpaque | c;
  };
  const int steps[] = {0, 1, 2, 2, 2, 3, 4, 5, 5, 5, 6, 6};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const int s = steps[i];
    fill(0, 0, kW, kH, 0x5F3A1E);        // desktop
    fill(8, 6, 88, 56, 0xF3F3F3);      // window
    fill(8, 6, 88, 12, 0xB46E3C);      // title bar
    for (int k = 0; k < s; ++k) fill(12 + 6 * k, 20, 16 + 6 * k, 26, 0x202020);  // typed text
    fill(70, 58, 70 + s, 62, 0xFFFFFF);                                         // clock
    fill(20 + 7 * s, 30 + 2 * s, 26 + 7 * s, 38 + 2 * s, 0x000000);              // pointer
    if (i == 9) screen[5 * kW + 90] = moyuan::kOpaque | 0x010203;                 // one pixel
    const Bytes bmp = moyuan::ComposedBmp(screen.data(), kW, kH);
    moyuan::FrameInfo frame;
    frame.DelayTime = 10;
    EXPECT_TRUE(maker.AddFrame(frame, std::nullopt, moyuan::ByteView(bmp))) << maker.GetError();
  }
  TempDir scratch;
  const std::string path = scratch.File("recording.gif");
  EXPECT_TRUE(maker.SaveGif(path)) << maker.GetError();
  return ReadFile(path);
}

TEST(OptimizeIdentity, OurRecordingAndCornerCases) {
  TempDir scratch;
  struct Made {
    const char* name;
    Bytes gif;
    bool instants = false;
  };
  std::vector<Made> made;
  made.push_back({"recording.gif", Recording()});

  // Runs of identical frames whose delays add up past 65535.
  {
    GifBuilder b(2, 2, 0x81);
    b.Table(4).Looping(0);
    b.Control(0, 40000).Image(2, 2, {1, 1, 1, 1});
    b.Control(0, 40000).Image(2, 2, {1, 1, 1, 1});
    b.Control(0, 1000).Image(1, 1, {1}, 0, 2, 1, 1);
    b.Control(0, 5).Image(2, 2, {1, 2, 1, 1});
    b.Control(0, 7).Image(2, 2, {1, 2, 1, 1});  // last frame equals the one before
    made.push_back({"long_run.gif", b.Trailer().Data()});
  }
  // 1 x 1 animation, and a single frame without any extension.
  {
    GifBuilder b(1, 1, 0x81);
    b.Table(4).Control(0, 3).Image(1, 1, {1}).Control(0, 4).Image(1, 1, {2}).Control(0, 5).Image(1, 1, {2});
    made.push_back({"one_pixel.gif", b.Trailer().Data()});
    GifBuilder s(3, 2, 0x81);
    s.Table(4).Image(3, 2, {0, 1, 2, 3, 2, 1});
    made.push_back({"single.gif", s.Trailer().Data()});
  }
  // Frames that make pixels transparent again: restore to background on a
  // frame without transparency, then a frame that only covers part.
  {
    GifBuilder b(4, 4, 0x81);
    b.Table(4);
    b.Control(2 << 2, 6).Image(4, 4, std::vector<std::uint8_t>(16, 1));
    b.Control(1 << 2 | 1, 6, 0).Image(2, 2, {2, 0, 0, 3}, 0, 2, 1, 1);
    b.Control(3 << 2, 6).Image(4, 1, {3, 3, 3, 3}, 0, 2, 0, 3);
    b.Control(0, 6).Image(1, 1, {2}, 0, 2, 3, 0);
    made.push_back({"clearing.gif", b.Trailer().Data()});
  }
  // A change of more than 256 colours: frame 2 (restore to previous) hides
  // frame 1's 256 colours, frame 3 brings them back together with a new one.
  {
    std::vector<std::uint8_t> all(32 * 32);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i % 256);
    GifBuilder b(32, 32, 0x00);
    b.Control(0, 10).Descriptor(32, 32, 0x87).Raw(ColorTable(256, 1)).Raw(EncodeLzw(all, 8));
    b.Control(3 << 2, 10).Descriptor(32, 32, 0x87).Raw(ColorTable(256, 77)).Raw(EncodeLzw(all, 8));
    b.Control(0, 10).Descriptor(1, 1, 0x80).Raw({9, 9, 9, 8, 8, 8}).Raw(EncodeLzw({0}, 2));
    made.push_back({"many_colours.gif", b.Trailer().Data(), true});
  }

  for (const Made& m : made) {
    const std::string path = scratch.File(m.name);
    WriteFile(path, m.gif);
    CheckIdentity(path, std::string(m.name) != "clearing.gif", m.instants);
  }

  // Delays: 80000 + 1000 is written as 65535 and 15465; the equal last
  // frame is merged into its predecessor.
  const PeerGif long_run = DecodeWithGiflib(scratch.File("long_run.gif.optimized.gif"));
  ASSERT_TRUE(long_run.ok);
  std::vector<int> delays;
  for (const PeerFrame& f : long_run.frames) delays.push_back(f.delay);
  EXPECT_EQ(delays, (std::vector<int>{65535, 15465, 12}));

  // The recording comes out smaller, in one global table.
  const Bytes recording = ReadFile(scratch.File("recording.gif"));
  const Bytes optimized = ReadFile(scratch.File("recording.gif.optimized.gif"));
  EXPECT_LT(optimized.size() * 3, recording.size());
  const PeerGif peer = DecodeWithGiflib(scratch.File("recording.gif.optimized.gif"));
  ASSERT_TRUE(peer.ok);
  EXPECT_FALSE(peer.global_colors.empty());
  for (const PeerFrame& f : peer.frames) EXPECT_EQ(f.table, peer.global_colors);
  EXPECT_EQ(peer.frames.size(), 8u);  // 12 frames, four of them repeats

  // The split change: two images, the first shown for no time.
  const PeerGif split = DecodeWithGiflib(scratch.File("many_colours.gif.optimized.gif"));
  ASSERT_TRUE(split.ok);
  ASSERT_EQ(split.frames.size(), 4u);
  EXPECT_EQ(split.frames[2].delay, 0);
  EXPECT_EQ(split.frames[3].delay, 10);
}

// Loop count and comments survive; other extensions do not matter.
TEST(OptimizeIdentity, LoopCountAndComments) {
  GifBuilder b(2, 1, 0x80);
  b.Table(2).Looping(7).Comment({"before", " all"}).Control(0, 5).Image(2, 1, {0, 1});
  b.Control(0, 5).Comment({"second"}).Image(2, 1, {1, 1}).Comment({"the end"}).Trailer();
  const Bytes out = Optimize(b.Data());
  GifReader reader = LoadedReader(out);
  EXPECT_EQ(reader.GetGifInfo().LoopCount, 7);
  EXPECT_TRUE(reader.GetGifInfo().LOOP);
  GifComposer composer(reader);
  ASSERT_TRUE(composer.Next());
  EXPECT_EQ(composer.Comments(), (std::vector<std::string>{"before all"}));
  ASSERT_TRUE(composer.Next());
  EXPECT_EQ(composer.Comments(), (std::vector<std::string>{"second"}));
  EXPECT_FALSE(composer.Next());
  EXPECT_EQ(composer.TrailingComments(), (std::vector<std::string>{"the end"}));

  // Without a looping extension none is written.
  GifBuilder once(1, 1, 0x80);
  once.Table(2).Control(0, 5).Image(1, 1, {0}).Control(0, 5).Image(1, 1, {1}).Trailer();
  GifReader again = LoadedReader(Optimize(once.Data()));
  EXPECT_FALSE(again.GetGifInfo().LOOP);
}

// Inputs the optimiser must refuse: nothing is written, the reason is given.
TEST(OptimizeIdentity, DamagedInputWritesNothing) {
  GifBuilder cut(8, 8, 0x81);
  std::vector<std::uint8_t> noise(64);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 4);
  cut.Table(4).Control(0, 1).Image(8, 8, noise).Control(0, 1).Image(8, 8, noise);
  Bytes cut_bytes = cut.Data();
  cut_bytes.resize(cut_bytes.size() - 4);

  GifBuilder lost(2, 2, 0x81);
  lost.Table(4).Control(0, 1).Image(2, 2, {1, 1, 1, 1}).Control(0, 1).Control(0, 1);

  GifBuilder none(2, 2, 0x81);
  none.Table(4).Comment({"no images"}).Trailer();

  GifBuilder huge(65535, 65535, 0x80);
  huge.Table(2).Image(1, 1, {1}).Trailer();

  struct Case {
    const char* name;
    Bytes gif;
    const char* error;
  };
  const Case cases[] = {
      {"cut", cut_bytes, "frame 2: 帧的图像数据不完整"},
      {"invalid code", ReadFile(HostileFile("invalid-lzw-code.gif")), "frame 1: 帧的图像数据含有无效的LZW编码"},
      {"lost", lost.Data(), "frame 2: 当前帧已经损坏"},
      {"none", none.Data(), "还没有加入任何图片"},
      {"huge", huge.Data(), "frame 1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifReader reader = LoadedReader(c.gif);
    moyuan::detail::MemoryOutput out;
    std::string error;
    moyuan::Error code = moyuan::Error::kOk;
    EXPECT_FALSE(moyuan::detail::WriteOptimized(reader, out, error, &code));
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    EXPECT_GT(error.size(), 0u);
    EXPECT_TRUE(out.bytes.empty());
    if (c.error[0] == 'f' && std::string(c.name) != "huge") {
      EXPECT_EQ(code, moyuan::Error::kFrameDamaged);  // a frame that is not whole, whatever the kind
    }
  }
}

// A logical screen of no pixels (and a first frame of none that would
// stand in for it) is refused with a clear reason through the public call;
// nothing is written.
TEST(OptimizeIdentity, ScreenOfNoPixelsIsRefused) {
  TempDir scratch;
  for (const char* name : {"optimize-memcpy-null.gif", "compose-zero-screen.gif"}) {
    SCOPED_TRACE(name);
    GifReader reader = LoadedReader(ReadFile(HostileFile(name)));
    std::string error;
    const std::string path = scratch.File("out.gif");
    EXPECT_EQ(moyuan::OptimizeGif(reader, path, {}, &error), moyuan::Error::kZeroScreen);
    EXPECT_EQ(error, "逻辑屏幕的宽度或高度为0");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

// Comment extensions without text are left out (giflib refuses to read one);
// comments with text stay as they are, where they are.
TEST(OptimizeIdentity, EmptyCommentsAreLeftOut) {
  TempDir scratch;
  GifBuilder b(2, 1, 0x80);
  b.Table(2).Comment({}).Control(0, 5).Image(2, 1, {0, 1});
  b.Comment({}).Comment({"kept"}).Control(0, 5).Image(2, 1, {1, 1}).Comment({}).Trailer();
  for (const Bytes& input : {ReadFile(HostileFile("empty-comment.gif")), b.Data()}) {
    const Bytes output = Optimize(input);
    ASSERT_FALSE(output.empty());
    const Bytes empty_comment = {0x21, 0xFE, 0x00};
    EXPECT_EQ(std::search(output.begin(), output.end(), empty_comment.begin(), empty_comment.end()), output.end());
    const std::string path = scratch.File("out.gif");
    WriteFile(path, output);
    const PeerGif peer = DecodeWithGiflib(path);
    EXPECT_TRUE(peer.ok) << peer.error;
  }
  GifReader reader = LoadedReader(Optimize(b.Data()));
  GifComposer composer(reader);
  ASSERT_TRUE(composer.Next());
  EXPECT_TRUE(composer.Comments().empty());
  ASSERT_TRUE(composer.Next());
  EXPECT_EQ(composer.Comments(), (std::vector<std::string>{"kept"}));
  EXPECT_FALSE(composer.Next());
  EXPECT_TRUE(composer.TrailingComments().empty());
}

// An index beyond a 2-colour table shows black, in the input as composed
// and in what the optimiser writes of it; giflib's view agrees.
TEST(OptimizeIdentity, IndexBeyondTheTableStaysBlack) {
  TempDir scratch;
  const std::string path = scratch.File("index-beyond.gif");
  WriteFile(path, ReadFile(HostileFile("index-beyond-2-colour-table.gif")));
  CheckIdentity(path, false);
  const Timeline out = ComposeOurs(ReadFile(path + ".optimized.gif"));
  ASSERT_EQ(out.pictures.size(), 1u);
  const std::uint32_t red = moyuan::kOpaque | 0xFF, blue = moyuan::kOpaque | 0xFF0000, black = moyuan::kOpaque;
  EXPECT_EQ(out.pictures[0], (std::vector<std::uint32_t>{red, blue, black, black}));
}

}  // namespace
