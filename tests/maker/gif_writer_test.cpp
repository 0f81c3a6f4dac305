// SaveGif: the exact stream layout and the failures of a save.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/alloc_fault.h"
#include "gif/maker/gif_writer.h"
#include "gif/util/object_access.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_maker.h"
#include "tests/support/maker_support.h"

namespace moyuan {
namespace {

using gif_test::GifBlock;
using gif_test::ReadFile;
using gif_test::TempDir;

// Joins byte runs in order.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// The string's bytes, without a terminator.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

const Bytes kBlackPixel = gif_test::MakeFlatBmp(1, 1, {0, 0, 0});

// Composes frames and saves them; the saved bytes.
Bytes Compose(const AnimationInfo& info, const std::vector<std::pair<FrameInfo, Bytes>>& frames) {
  TempDir dir;
  GifMaker maker;
  EXPECT_TRUE(maker.Create(info));
  for (const auto& [frame, picture] : frames)
    EXPECT_TRUE(maker.AddFrame(frame, std::nullopt, ByteView(picture))) << maker.GetError();
  EXPECT_TRUE(maker.SaveGif(dir.File("out.gif"))) << maker.GetError();
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kOk);
  return ReadFile(dir.File("out.gif"));
}

// Splits a saved stream into blocks; on a malformed stream the walker's message is reported.
std::vector<GifBlock> Blocks(const Bytes& gif) {
  std::vector<GifBlock> blocks;
  std::string error;
  EXPECT_TRUE(gif_test::WalkGif(gif, blocks, error)) << error;
  return blocks;
}

// 6 signature + 7 screen + 768 table + 10 descriptor + 6 image data + 1 terminator + 1 trailer =
// 799. A single frame gets no loop extension, no control extension and no local table.
TEST(SaveGif, SingleOnePixelFrameIsExactly799Bytes) {
  const Bytes gif = Compose({}, {{FrameInfo{}, kBlackPixel}});
  const Bytes expected = Concat({Text("GIF89a"), {0x01, 0x00, 0x01, 0x00, 0xF7, 0x00, 0x00}, Bytes(768, 0x00),
                                 {0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x07},
                                 {0x08, 0x04, 0x00, 0x01, 0x04, 0x04}, {0x00}, {0x3B}});
  ASSERT_EQ(gif.size(), 799u);
  EXPECT_EQ(gif, expected);
}

// With two frames the default info loops forever (count 0). Each frame gets a control extension
// with delay 0x3C = 60 and its own 768-byte table.
TEST(SaveGif, TwoFramesWithLoopingExactly) {
  const Bytes gif = Compose({}, {{FrameInfo{}, kBlackPixel}, {FrameInfo{}, kBlackPixel}});
  const Bytes frame = Concat({{0x21, 0xF9, 0x04, 0x00, 0x3C, 0x00, 0x00, 0x00},
                              {0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x87}, Bytes(768, 0x00),
                              {0x08, 0x04, 0x00, 0x01, 0x04, 0x04}, {0x00}});
  const Bytes expected =
      Concat({Text("GIF89a"), {0x01, 0x00, 0x01, 0x00, 0xF7, 0x00, 0x00}, Bytes(768, 0x00), {0x21, 0xFF, 0x0B},
              Text("NETSCAPE2.0"), {0x03, 0x01, 0x00, 0x00, 0x00}, frame, frame, {0x3B}});
  EXPECT_EQ(gif, expected);
}

// A BMP stores blue, green, red, but the file must hold red, green, blue. Block 4 is the first
// image, after the screen, global table, loop extension and control extension.
TEST(SaveGif, ColorTablesAreRedGreenBlue) {
  const Bytes picture = gif_test::MakeFlatBmp(2, 2, {0x12, 0x34, 0x56});
  const std::vector<GifBlock> blocks = Blocks(Compose({}, {{FrameInfo{}, picture}, {FrameInfo{}, picture}}));
  ASSERT_EQ(blocks[1].kind, GifBlock::kGlobalTable);
  EXPECT_EQ(Bytes(blocks[1].bytes.begin(), blocks[1].bytes.begin() + 6), (Bytes{0x10, 0x30, 0x50, 0, 0, 0}));
  ASSERT_EQ(blocks[4].kind, GifBlock::kImage);
  // Each frame's local table equals the global one.
  EXPECT_EQ(blocks[4].table, blocks[1].bytes);
}

// What a case expects of the blocks of a saved file.
struct Layout {
  // Whether a loop extension follows the global table.
  bool looping;
  Bytes loop_count;       // when looping
  std::vector<Bytes> gce;  // per frame, whole graphic control extension
  std::vector<Bytes> frame_comments;  // per frame, empty = none
  std::vector<std::uint8_t> descriptor_flags;
  // Four bytes per frame: left and top, each little-endian.
  std::vector<Bytes> positions;  // left, top per frame
  Bytes animation_comment;       // whole extension, empty = none
};

struct SettingsCase {
  std::string name;
  AnimationInfo info;
  std::vector<FrameInfo> frames;
  Layout expected;
};

FrameInfo Frame(std::uint16_t delay, std::uint8_t disposal, bool transparency, std::uint16_t left = 0,
                std::uint16_t top = 0, std::string comment = "", std::uint8_t transparency_index = 0) {
  FrameInfo f;
  f.DelayTime = delay;
  f.DisposalMethod = disposal;
  f.Transparency = transparency;
  f.Left = left;
  f.Top = top;
  f.exposition = std::move(comment);
  f.TransparencyIndex = transparency_index;
  return f;
}

AnimationInfo Info(bool loop, std::uint16_t loop_count, std::string comment = "", bool interlace = false,
                   std::uint8_t background = 0) {
  AnimationInfo info;
  info.LOOP = loop;
  info.LoopCount = loop_count;
  info.exposition = std::move(comment);
  info.Interlace = interlace;
  info.BgColorIndex = background;
  return info;
}

// The 8-byte control extension: flags, delay as low then high byte, transparent index 0,
// terminator.
Bytes Gce(std::uint8_t flags, std::uint16_t delay) {
  return {0x21, 0xF9, 0x04, flags, static_cast<std::uint8_t>(delay), static_cast<std::uint8_t>(delay >> 8), 0x00,
          0x00};
}
// The single length byte covers texts up to 255 bytes, which is all the cases use.
Bytes CommentBlock(const std::string& text) {
  return Concat({{0x21, 0xFE, static_cast<std::uint8_t>(text.size())}, Text(text), {0x00}});
}

TEST(SaveGif, SettingsReachTheRightBlocks) {
  const std::string long_comment(300, 'c');
  const std::string cut_comment(255, 'c');
  std::vector<SettingsCase> cases = {
      {"no looping, three frames", Info(false, 7),
       {Frame(10, 0, false), Frame(20, 1, false), Frame(30, 3, false)},
       {false, {}, {Gce(0x00, 10), Gce(0x04, 20), Gce(0x0C, 30)}, {{}, {}, {}}, {0x87, 0x87, 0x87},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {}}},
      {"loop count 5, disposal 2 with transparency, disposal 9", Info(true, 5),
       {Frame(100, 2, true, 3, 4, "", 7), Frame(1, 9, false, -1, 300)},
       {true, {0x05, 0x00}, {Gce(0x09, 100), Gce(0x04, 1)}, {{}, {}}, {0x87, 0x87},
        {{3, 0, 4, 0}, {0xFF, 0xFF, 0x2C, 0x01}}, {}}},
      {"frame comments and a long animation comment, background index ignored",
       Info(true, 0, long_comment, false, 9),
       {Frame(60, 0, false, 0, 0, "first"), Frame(60, 0, false), Frame(60, 0, false, 0, 0, cut_comment)},
       {true, {0x00, 0x00}, {Gce(0, 60), Gce(0, 60), Gce(0, 60)}, {CommentBlock("first"), {}, CommentBlock(cut_comment)},
        {0x87, 0x87, 0x87}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, CommentBlock(cut_comment)}},
      {"interlaced animation", Info(true, 0, "", true), {Frame(60, 0, false), Frame(60, 0, false)},
       {true, {0x00, 0x00}, {Gce(0, 60), Gce(0, 60)}, {{}, {}}, {0xC7, 0xC7}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {}}},
      {"single frame: no extension of its own, animation comment kept", Info(true, 3, "anim"),
       {Frame(99, 2, true, 5, 6, "frame comment", 7)}, {false, {}, {{}}, {{}}, {0x07}, {{0, 0, 0, 0}}, CommentBlock("anim")}},
      {"single interlaced frame", Info(true, 0, "", true), {Frame(60, 0, false)},
       {false, {}, {{}}, {{}}, {0x47}, {{0, 0, 0, 0}}, {}}},
  };
  const Bytes picture = gif_test::MakeRandomBmp(7, 5, 3);
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<FrameInfo, Bytes>> frames;
    for (const FrameInfo& f : c.frames) frames.push_back({f, picture});
    const Bytes gif = Compose(c.info, frames);
    const std::vector<GifBlock> blocks = Blocks(gif);
    ASSERT_GE(blocks.size(), 3u);
    // Screen flags, and a background index that is 0 in every case.
    EXPECT_EQ(blocks[0].bytes[10], 0xF7);
    EXPECT_EQ(blocks[0].bytes[11], 0x00) << "background index";
    // Skips the screen block and the global table.
    std::size_t at = 2;
    if (c.expected.looping) {
      ASSERT_LT(at, blocks.size());
      EXPECT_EQ(blocks[at].bytes, Concat({{0x21, 0xFF, 0x0B}, Text("NETSCAPE2.0"), {0x03, 0x01}, c.expected.loop_count, {0x00}}));
      ++at;
    }
    const bool single = c.frames.size() == 1;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      if (!single) {
        ASSERT_LT(at, blocks.size());
        EXPECT_EQ(blocks[at++].bytes, c.expected.gce[i]);
      }
      if (!c.expected.frame_comments[i].empty()) {
        ASSERT_LT(at, blocks.size());
        EXPECT_EQ(blocks[at++].bytes, c.expected.frame_comments[i]);
      }
      ASSERT_LT(at, blocks.size());
      const GifBlock& image = blocks[at++];
      ASSERT_EQ(image.kind, GifBlock::kImage);
      EXPECT_EQ(Bytes(image.bytes.begin() + 1, image.bytes.begin() + 5), c.expected.positions[i]);
      EXPECT_EQ(Bytes(image.bytes.begin() + 5, image.bytes.begin() + 9), (Bytes{7, 0, 5, 0}));
      EXPECT_EQ(image.bytes[9], c.expected.descriptor_flags[i]);
      // Every frame of an animation carries a 768-byte local table.
      EXPECT_EQ(image.table.size(), single ? 0u : 768u);
    }
    if (!c.expected.animation_comment.empty()) {
      ASSERT_LT(at, blocks.size());
      EXPECT_EQ(blocks[at++].bytes, c.expected.animation_comment);
    }
    // Exactly one block, the trailer, may remain.
    ASSERT_EQ(at + 1, blocks.size()) << "unexpected blocks";
    EXPECT_EQ(blocks[at].kind, GifBlock::kTrailer);
  }
}

TEST(SaveGif, LogicalScreenComesFromCreateOrTheFirstFrame) {
  struct Case {
    std::uint16_t width, depth;
    Bytes expected;  // width and height, little-endian
  };
  // A zero side is taken from the first frame: 0x140 = 320, 0xC8 = 200, 0x64 = 100, 0x32 = 50,
  // 0x280 = 640, 0x1E0 = 480.
  const Case cases[] = {
      {0, 0, {0x40, 0x01, 0xC8, 0x00}},    // 320 x 200 from the first frame
      {100, 0, {0x64, 0x00, 0xC8, 0x00}},  // 100 x 200
      {0, 50, {0x40, 0x01, 0x32, 0x00}},   // 320 x 50
      {640, 480, {0x80, 0x02, 0xE0, 0x01}},
  };
  const Bytes first = gif_test::MakeFlatBmp(320, 200, {1, 2, 3});
  const Bytes larger = gif_test::MakeFlatBmp(641, 481, {1, 2, 3});
  for (const Case& c : cases) {
    AnimationInfo info;
    info.Width = c.width;
    info.Depth = c.depth;
    const Bytes gif = Compose(info, {{FrameInfo{}, first}, {FrameInfo{}, larger}});
    EXPECT_EQ(Bytes(gif.begin() + 6, gif.begin() + 10), c.expected) << c.width << "x" << c.depth;
    const std::vector<GifBlock> blocks = Blocks(gif);
    // Block 6 is the second image, after screen, table, loop extension, control extension, first
    // image and second control extension.
    ASSERT_EQ(blocks[6].kind, GifBlock::kImage);
    EXPECT_EQ(Bytes(blocks[6].bytes.begin() + 5, blocks[6].bytes.begin() + 9), (Bytes{0x81, 0x02, 0xE1, 0x01}))
        << "a larger frame keeps its own size";
  }
}

// Saving leaves the frames in place: saves repeat identically, frames can still be added, an
// earlier file stays as written and no extra files appear.
TEST(SaveGif, SavingKeepsTheFramesForLaterSaves) {
  TempDir dir;
  GifMaker maker;
  ASSERT_TRUE(maker.Create({}));
  ASSERT_TRUE(maker.AddFrame({}, std::nullopt, ByteView(gif_test::MakeRandomBmp(9, 9, 1))));
  ASSERT_TRUE(maker.SaveGif(dir.File("a.gif")));
  ASSERT_TRUE(maker.SaveGif(dir.File("b.gif")));
  EXPECT_EQ(ReadFile(dir.File("a.gif")), ReadFile(dir.File("b.gif")));
  const Bytes first_save = ReadFile(dir.File("a.gif"));
  ASSERT_TRUE(maker.AddFrame({}, std::nullopt, ByteView(gif_test::MakeRandomBmp(9, 9, 2))));
  ASSERT_TRUE(maker.SaveGif(dir.File("c.gif")));
  EXPECT_EQ(ReadFile(dir.File("a.gif")), first_save);
  const gif_test::PeerGif decoded = gif_test::DecodeWithGiflib(ReadFile(dir.File("c.gif")));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.frames.size(), 2u);
  // Saving over an existing file replaces it.
  ASSERT_TRUE(maker.SaveGif(dir.File("a.gif")));
  EXPECT_EQ(ReadFile(dir.File("a.gif")), ReadFile(dir.File("c.gif")));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.gif", "b.gif", "c.gif"}));
}

TEST(SaveGif, FailuresLeaveNoFileAndSayWhy) {
  TempDir dir;
  GifMaker empty_handle;
  EXPECT_FALSE(empty_handle.SaveGif(dir.File("x.gif")));
  EXPECT_EQ(empty_handle.ErrorCode(), moyuan::Error::kNotCreated);

  GifMaker maker;
  ASSERT_TRUE(maker.Create({}));
  EXPECT_FALSE(maker.SaveGif(dir.File("x.gif")));
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNoFramesYet);

  ASSERT_TRUE(maker.AddFrame({}, std::nullopt, ByteView(kBlackPixel)));
  // A missing folder fails with the platform's ENOENT message.
  EXPECT_FALSE(maker.SaveGif(dir.File("missing/x.gif")));
  EXPECT_EQ(maker.GetError(), fileio::DescribeError(ENOENT));
  EXPECT_FALSE(maker.SaveGif(dir.Path()));  // a folder is no file
  EXPECT_EQ(maker.GetError(), fileio::DescribeError(EISDIR));

  // Frames are compressed as they are added: the image data buffer is
  // taken then, and a frame that cannot have it is refused.
  {
    // Only the 32768-byte compression buffer fails. The frame is refused and the count stays at 1.
    alloc_fault::Scope no_buffer(32768);
    EXPECT_FALSE(maker.AddFrame({}, std::nullopt, ByteView(kBlackPixel)));
    EXPECT_TRUE(no_buffer.Triggered());
  }
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNoMemoryForEncoder);
  EXPECT_EQ(moyuan::detail::ObjectOf(maker)->FrameCount(), 1u);
  {
    // 256 entries of 3 bytes. A failure here must write no file at all.
    alloc_fault::Scope no_table(3 * 256);  // the colour table as the file holds it
    EXPECT_FALSE(maker.SaveGif(dir.File("x.gif")));
    EXPECT_TRUE(no_table.Triggered());
  }
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNoMemoryForEncoder);
  EXPECT_TRUE(dir.Entries().empty());

  // A later save works and clears the message.
  EXPECT_TRUE(maker.SaveGif(dir.File("x.gif")));
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kOk);
}

// When the platform stops a write partway, the save fails with its EFBIG message, and the existing
// target and the folder are left exactly as before.
TEST(SaveGif, AWriteThatFailsMidwayLeavesTheOldFileUntouched) {
  TempDir dir;
  const std::string target = dir.File("kept.gif");
  const Bytes old_contents(5000, 0x5A);
  gif_test::WriteFile(target, old_contents);

  GifMaker maker;
  ASSERT_TRUE(maker.Create({}));
  // Noise compresses badly: the frames need far more than the limit.
  for (std::uint32_t seed = 0; seed < 3; ++seed)
    ASSERT_TRUE(maker.AddFrame({}, std::nullopt, ByteView(gif_test::MakeRandomBmp(200, 200, seed))));
  {
    // Caps file size at 40000 bytes for this scope.
    gif_test::FileSizeLimit limit(40000);
    ASSERT_TRUE(limit.Ok());
    EXPECT_FALSE(maker.SaveGif(target));
  }
  EXPECT_EQ(maker.GetError(), fileio::DescribeError(EFBIG));
  EXPECT_EQ(ReadFile(target), old_contents);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"kept.gif"}) << "no temporary file may remain";

  // Without the limit the same save succeeds.
  EXPECT_TRUE(maker.SaveGif(target));
  // The result is larger than the limit, which shows the limit is what made the earlier save fail.
  EXPECT_GT(ReadFile(target).size(), 40000u);
}

}  // namespace
}  // namespace moyuan
