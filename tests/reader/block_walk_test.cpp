// The block walk at load time: one FrameTable entry per image, the looping
// extension, the animation comment, and what makes a file damaged.
#include <gtest/gtest.h>

#include <functional>

#include "moyuan/gif_reader.h"
#include "tests/support/gif_builder.h"
#include "tests/support/reader_support.h"

using moyuan::ByteView;
using moyuan::Bytes;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

// Sixteen palette indices, one for each pixel of the 4 x 4 images used throughout.
const std::vector<std::uint8_t> kPixels(16, 1);

// What a GifMaker animation looks like: global table, looping extension,
// per frame a control extension, an optional comment, a descriptor with a
// local table and the data; the animation comment after the last frame.
struct Animation {
  Bytes bytes;
  // With a control extension, the reader's FrameTable entry is the offset of that extension's 0x21
  // byte, not of the image descriptor.
  std::vector<std::uint32_t> controls;  // offsets of the frames' 0x21 bytes
  // Expected loop_position: three bytes past the start of the extension, which skips the
  // introducer, the label and the block-size byte.
  std::uint32_t loop_id = 0;
  // Expected comment_position: three bytes past the comment's 0x21, where the first text byte lies
  // after the introducer, the label and the sub-block length.
  std::uint32_t comment_text = 0;
};

Animation MakeAnimation(int frames, bool looping, const std::string& comment) {
  Animation a;
  // The packed byte 0xF7 declares a global table of 2^(7+1) = 256 entries, which Table(256) then
  // supplies.
  GifBuilder gif(4, 4, 0xF7);
  gif.Table(256);
  if (looping) {
    a.loop_id = static_cast<std::uint32_t>(gif.Size() + 3);
    gif.Looping(5);
  }
  for (int i = 0; i < frames; ++i) {
    a.controls.push_back(static_cast<std::uint32_t>(gif.Size()));
    gif.Control(0, 60);
    // Only the second frame has a comment, placed between its control and its image. Such a
    // comment never becomes the animation comment, so exposition stays the trailing one.
    if (i == 1) gif.Comment({"frame two"});
    // The packed byte 0x87 gives each frame a local table of 256 entries (768 bytes), with minimum
    // code size 8.
    gif.Image(4, 4, kPixels, 0x87, 8);
  }
  if (!comment.empty()) {
    a.comment_text = static_cast<std::uint32_t>(gif.Size() + 3);
    gif.Comment({comment});
  }
  gif.Trailer();
  a.bytes = gif.Data();
  return a;
}

// Without control extensions, each FrameTable entry is the offset of the image descriptor's 0x2C
// byte.
TEST(BlockWalk, Gif87aImagesWithoutExtensions) {
  GifBuilder gif(4, 4, 0x81, "GIF87a");
  gif.Table(4);
  std::vector<std::uint32_t> starts;
  for (int i = 0; i < 3; ++i) {
    starts.push_back(static_cast<std::uint32_t>(gif.Size()));
    gif.Image(4, 4, kPixels);
  }
  gif.Trailer();
  GifReader reader = LoadedReader(gif.Data());
  // With no looping extension and no comment, both optional positions must stay empty.
  EXPECT_EQ(State(reader).frame_table, starts);
  for (auto offset : starts) EXPECT_EQ(gif.Data()[offset], 0x2C);
  EXPECT_FALSE(State(reader).loop_position);
  EXPECT_FALSE(State(reader).comment_position);
}

TEST(BlockWalk, AnimationIndexesControlsLoopAndComment) {
  const Animation a = MakeAnimation(5, true, "abc");
  GifReader reader = LoadedReader(a.bytes);
  EXPECT_EQ(State(reader).frame_table, a.controls);
  ASSERT_TRUE(State(reader).loop_position);
  EXPECT_EQ(*State(reader).loop_position, a.loop_id);
  ASSERT_TRUE(State(reader).comment_position);
  EXPECT_EQ(*State(reader).comment_position, a.comment_text);
  EXPECT_EQ(reader.GetGifInfo().exposition, "abc");
}

TEST(BlockWalk, SingleFrameWithCommentAfterItsImage) {
  GifBuilder gif(4, 4, 0xF7);
  gif.Table(256).Image(4, 4, kPixels, 0x07, 8).Comment({"still"}).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  ASSERT_EQ(State(reader).frame_table.size(), 1u);
  // The frame starts right after the header: a 6-byte signature plus a 7-byte screen descriptor
  // gives 13, and 256 colours of 3 bytes give 768.
  EXPECT_EQ(State(reader).frame_table[0], 13u + 768u);
  EXPECT_EQ(reader.GetGifInfo().exposition, "still");
}

TEST(BlockWalk, WhichCommentsBecomeTheAnimationComment) {
  struct Case {
    const char* name;
    std::function<void(GifBuilder&)> build;
    const char* expected;
  };
  // Only a single-sub-block, non-empty comment that is outside a control-to-image span becomes the
  // exposition. A later qualifying comment replaces an earlier one.
  const Case cases[] = {
      {"two sub-blocks never",
       [](GifBuilder& g) { g.Comment({"part one", "part two"}).Image(4, 4, kPixels); }, ""},
      {"between control and image never",
       [](GifBuilder& g) { g.Control().Comment({"frame"}).Image(4, 4, kPixels); }, ""},
      {"before the control extension",
       [](GifBuilder& g) { g.Comment({"first"}).Control().Image(4, 4, kPixels); }, "first"},
      {"a later one replaces an earlier one",
       [](GifBuilder& g) { g.Comment({"first"}).Image(4, 4, kPixels).Comment({"second"}); }, "second"},
      {"a later two-block one does not",
       [](GifBuilder& g) { g.Comment({"first"}).Image(4, 4, kPixels).Comment({"a", "b"}); }, "first"},
      {"an empty comment is no text",
       [](GifBuilder& g) { g.Comment({"first"}).Image(4, 4, kPixels).Raw({0x21, 0xFE, 0x00}); }, "first"},
  };
  for (const auto& c : cases) {
    GifBuilder gif(4, 4, 0x81);
    gif.Table(4);
    c.build(gif);
    gif.Trailer();
    GifReader reader = LoadedReader(gif.Data());
    EXPECT_EQ(reader.GetGifInfo().exposition, c.expected) << c.name;
    // None of the comment placements may add or lose a frame.
    EXPECT_EQ(reader.GetGifInfo().FrameCount, 1) << c.name;
  }
}

TEST(BlockWalk, OnlyARealLoopingExtensionIsTaken) {
  struct Case {
    const char* name;
    std::function<void(GifBuilder&)> build;
    bool looping;
  };
  // Only a NETSCAPE2.0 or ANIMEXTS1.0 identifier in the first block, followed by a three-byte
  // sub-block with id 1, counts as looping. Any other case leaves LOOP false and LoopCount 0.
  const Case cases[] = {
      {"NETSCAPE2.0", [](GifBuilder& g) { g.Looping(7); }, true},
      {"ANIMEXTS1.0", [](GifBuilder& g) { g.Application("ANIMEXTS1.0", {{1, 7, 0}}); }, true},
      {"XMP packet", [](GifBuilder& g) { g.Application("XMP DataXMP", {{1, 7, 0}}); }, false},
      {"buffering sub-block", [](GifBuilder& g) { g.Application("NETSCAPE2.0", {{2, 7, 0, 0, 0}}); }, false},
      {"sub-block id 2", [](GifBuilder& g) { g.Application("NETSCAPE2.0", {{2, 7, 0}}); }, false},
      {"no data sub-block", [](GifBuilder& g) { g.Application("NETSCAPE2.0", {}); }, false},
      {"identifier in a later sub-block",
       [](GifBuilder& g) {
         // Here the identifier arrives as data rather than as the application's own 11-byte block,
         // so it is not recognised.
         g.Application("OTHERAPP1.0", {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {1, 7, 0}});
       },
       false},
      {"plain-text extension with an 11-byte block",
       [](GifBuilder& g) { g.Raw({0x21, 0x01, 0x0B}).Raw(Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}).Raw({3, 1, 7, 0, 0}); },
       false},
  };
  for (const auto& c : cases) {
    GifBuilder gif(4, 4, 0x81);
    gif.Table(4);
    c.build(gif);
    gif.Control().Image(4, 4, kPixels).Trailer();
    GifReader reader = LoadedReader(gif.Data());
    const auto info = reader.GetGifInfo();
    EXPECT_EQ(info.LOOP, c.looping) << c.name;
    EXPECT_EQ(info.LoopCount, c.looping ? 7 : 0) << c.name;
    EXPECT_EQ(info.FrameCount, 1) << c.name;
  }
}

TEST(BlockWalk, TheLastLoopingExtensionWins) {
  GifBuilder gif(4, 4, 0x81);
  // The second extension follows the image, yet its count of 2 still replaces the earlier 1.
  gif.Table(4).Looping(1).Control().Image(4, 4, kPixels).Looping(2).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  EXPECT_EQ(reader.GetGifInfo().LoopCount, 2);
}

TEST(BlockWalk, StrayZerosBetweenBlocksChangeNothing) {
  GifBuilder plain(4, 4, 0x81), padded(4, 4, 0x81);
  plain.Table(4).Looping(3).Control(0, 7).Image(4, 4, kPixels).Control(0, 8).Image(4, 4, kPixels).Trailer();
  // Zero bytes where a block introducer is expected are skipped. Frame count, loop count, delays
  // and frame data must all match the unpadded file.
  padded.Table(4).Raw({0, 0}).Looping(3).Raw({0}).Control(0, 7).Raw({0, 0, 0}).Image(4, 4, kPixels).Raw({0});
  padded.Control(0, 8).Image(4, 4, kPixels).Raw({0}).Trailer();
  GifReader a = LoadedReader(plain.Data());
  GifReader b = LoadedReader(padded.Data());
  EXPECT_EQ(b.GetGifInfo().FrameCount, 2);
  EXPECT_EQ(b.GetGifInfo().LoopCount, 3);
  for (int frame = 1; frame <= 2; ++frame) {
    EXPECT_EQ(b.GetFrameInfo(frame).value().DelayTime, a.GetFrameInfo(frame).value().DelayTime);
    EXPECT_EQ(b.GetGifData(frame), a.GetGifData(frame));
  }
}

TEST(BlockWalk, DamagedBlocksLeaveTheBytesWithoutFrames) {
  struct Case {
    const char* name;
    Bytes tail;
  };
  const Case cases[] = {
      {"extension label 0x02", {0x21, 0x02, 0x01, 0x00, 0x00}},
      {"unknown block byte", {0x99}},
      {"descriptor cut off", {0x2C, 0, 0, 0, 0, 4, 0}},
      {"nothing after descriptor", {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0x00}},
      {"local table reaching the end", {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0x81, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const auto& c : cases) {
    // The screen is 300 x 200 with background index 3, so the test can check that header values
    // survive a failed load.
    GifBuilder gif(300, 200, 0x81, "GIF89a", 3);
    gif.Table(4).Looping(9).Control().Image(4, 4, kPixels).Raw(c.tail);
    GifReader reader;
    ASSERT_TRUE(reader.Create());
    // Each tail turns the walk into a kFileDamaged failure, and no frames are indexed even though
    // one complete frame came first.
    EXPECT_FALSE(reader.LoadGif(std::nullopt, ByteView(gif.Data()))) << c.name;
    EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kFileDamaged) << c.name;
    const auto info = reader.GetGifInfo();
    EXPECT_EQ(info.FrameCount, 0) << c.name;
    EXPECT_EQ(info.Width, 300) << c.name;
    EXPECT_EQ(info.Depth, 200) << c.name;
    EXPECT_EQ(info.BgColorIndex, 3) << c.name;
    EXPECT_EQ(info.LoopCount, 9) << c.name;  // found before the damage
    // After damage, frame 0 still returns the whole file. Frame 1 is empty and sets
    // kFrameOutOfRange.
    EXPECT_EQ(reader.GetGifData(0), gif.Data()) << c.name;
    EXPECT_EQ(reader.GetGifData(1), Bytes{}) << c.name;
    EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kFrameOutOfRange) << c.name;
  }
}

TEST(BlockWalk, FilesThatEndEarly) {
  const Animation a = MakeAnimation(3, true, "");
  const Bytes& full = a.bytes;
  // The control extension is 8 bytes and the descriptor 10. Frames one and three carry no comment,
  // so this offset is exact.
  const std::size_t third_data = a.controls[2] + 8 + 10 + 768;  // min code size byte of frame 3
  struct Case {
    const char* name;
    std::size_t length;
    bool ok;
    int frames;
  };
  // A cut that leaves a frame's code-size byte keeps the frame. A cut inside or just after a
  // descriptor fails the whole load. A cut inside a control, after a bare introducer or inside the
  // global table succeeds with the frames indexed so far.
  const Case cases[] = {
      {"inside the third frame's data", third_data + 3, true, 3},
      {"at the third frame's code size", third_data + 1, true, 3},
      {"right after the third descriptor and table", third_data, false, 0},
      {"inside the third frame's control", a.controls[2] + 5, true, 3},
      {"inside the third descriptor", a.controls[2] + 12, false, 0},
      {"without a trailer", full.size() - 1, true, 3},
      {"after an extension introducer", a.controls[2] + 1, true, 2},
      {"inside the global table", 40, true, 0},
  };
  for (const auto& c : cases) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.length));
    GifReader reader;
    ASSERT_TRUE(reader.Create());
    EXPECT_EQ(reader.LoadGif(std::nullopt, ByteView(cut)), c.ok) << c.name;
    EXPECT_EQ(reader.GetGifInfo().FrameCount, c.frames) << c.name;
    // Whatever is indexed can be asked for without reading past the end.
    for (int frame = 1; frame <= c.frames; ++frame) {
      // Results are ignored here. The calls only have to stay within the cut buffer.
      reader.GetFrameInfo(frame);
      reader.GetPalette(frame, 0);
      reader.GetGifData(frame);
    }
  }
}

TEST(BlockWalk, ControlExtensionWithoutImageIsADamagedFrame) {
  GifBuilder gif(4, 4, 0x81);
  // The packed byte 0x04 puts 1 in the disposal bits (bits 2 to 4). The control is followed only
  // by the trailer.
  gif.Table(4).Control(0, 5).Image(4, 4, kPixels).Control(0x04, 9, 2).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  ASSERT_EQ(reader.GetGifInfo().FrameCount, 2);
  const moyuan::FrameInfo info = reader.GetFrameInfo(2).value();
  // The orphan control still counts as frame 2. Its timing, disposal and transparency are
  // reported, with Width 0, and the error is kFrameDamaged.
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kFrameDamaged);
  EXPECT_EQ(info.DelayTime, 9);
  EXPECT_EQ(info.DisposalMethod, 1);
  EXPECT_EQ(info.TransparencyIndex, 2);
  EXPECT_EQ(info.Width, 0);
  EXPECT_TRUE(reader.GetGifData(2).empty());
  // Asking for the data of a frame without a descriptor gives empty bytes and resets the error to
  // kOk.
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk);  // descriptor not found: empty, no message
}

}  // namespace
