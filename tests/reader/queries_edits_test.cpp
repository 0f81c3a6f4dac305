// GetGifInfo / SetGifInfo, GetFrameInfo / SetFrameInfo, GetPalette /
// SetPalette on crafted files: which bytes they read and write.
#include <gtest/gtest.h>

#include <functional>

#include "moyuan/gif_reader.h"
#include "tests/support/gif_builder.h"
#include "tests/support/reader_support.h"

using moyuan::AnimationInfo;
using moyuan::ByteView;
using moyuan::Bytes;
using moyuan::FrameInfo;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

// Sixteen pixels of colour index 1, which fill each 4x4 frame in these tests.
const std::vector<std::uint8_t> kPixels(16, 1);

// Three frames as GifMaker writes them, looping 5 times, comment "abc".
Bytes ThreeFrameAnimation() {
  // A 320x200 screen. Under the GIF packed-field layout, 0xF7 sets the global table flag with size
  // field 7, giving 256 entries; this matches Table(256) and the ColorNum the queries report.
  GifBuilder gif(320, 200, 0xF7);
  gif.Table(256).Looping(5);
  for (int i = 0; i < 3; ++i) {
    // Delays of 10, 20 and 30 for frames 1 to 3, as FrameInfoOfAGifMakerFile expects.
    gif.Control(0, static_cast<std::uint16_t>(10 * (i + 1)));
    // This comment sits between frame 2's control extension and its image, so it becomes that
    // frame's exposition.
    if (i == 1) gif.Comment({"second"});
    // Local packed 0x87 gives every frame its own 256-entry table. Left is i and Top is 2*i, so
    // frame n sits at (n-1, 2(n-1)).
    gif.Image(4, 4, kPixels, 0x87, 8, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(2 * i));
  }
  // A comment after the last image belongs to the file rather than to a frame.
  gif.Comment({"abc"}).Trailer();
  return gif.Data();
}

// Byte positions where two buffers of equal length differ.
std::vector<std::size_t> Differences(const Bytes& a, const Bytes& b) {
  std::vector<std::size_t> at;
  // A size mismatch fails the test, yet the loop still lists the differences over the shorter
  // common prefix.
  EXPECT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) at.push_back(i);
  return at;
}

TEST(ReaderQueries, AnimationInfoOfAGifMakerFile) {
  GifReader reader = LoadedReader(ThreeFrameAnimation());
  const AnimationInfo info = reader.GetGifInfo();
  EXPECT_EQ(info.Width, 320);
  // Depth carries the logical screen height.
  EXPECT_EQ(info.Depth, 200);
  EXPECT_TRUE(info.LOOP);
  EXPECT_EQ(info.LoopCount, 5);
  EXPECT_EQ(info.BgColorIndex, 0);
  // Only the trailing comment counts here; frame 2's "second" does not reach the file's
  // exposition.
  EXPECT_EQ(info.exposition, "abc");
  EXPECT_EQ(info.FrameCount, 3);
  EXPECT_EQ(info.ColorNum, 256);
  EXPECT_FALSE(info.Interlace);
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
}

TEST(ReaderQueries, ControlExtensionAndLoadedStateAreAnsweredWithoutTouchingErrors) {
  // Frame 1 has a control extension; frame 2 follows a comment only; frame 3
  // has one after a comment.
  GifBuilder gif(4, 4, 0x80);
  // Packed 0x80 sets the table flag with size field 0, that is two entries, which matches
  // Table(2).
  gif.Table(2).Control(0, 7).Image(4, 4, kPixels);
  gif.Comment({"x"}).Image(4, 4, kPixels);
  gif.Comment({"y"}).Control(0, 9).Image(4, 4, kPixels).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  EXPECT_TRUE(reader.IsLoaded());
  struct Case {
    std::int32_t frame;
    bool expected;
  };
  // Frames 0, 4 and -1 are out of range and simply answer false.
  for (const Case c : {Case{1, true}, Case{2, false}, Case{3, true}, Case{0, false}, Case{4, false},
                       Case{-1, false}}) {
    EXPECT_EQ(reader.HasControlExtension(c.frame), c.expected) << "frame " << c.frame;
  }
  // The answer agrees with what an edit of the frame's timing can do.
  for (std::int32_t n = 1; n <= 3; ++n) {
    FrameInfo frame = reader.GetFrameInfo(n).value();
    frame.DelayTime = 42;
    reader.SetFrameInfo(frame, n);
    // The delay survives the rewrite exactly when the frame has a control extension, so frame 2's
    // edit has nowhere to land.
    EXPECT_EQ(reader.GetFrameInfo(n).value().DelayTime == 42, reader.HasControlExtension(n)) << "frame " << n;
  }

  GifReader failed;
  EXPECT_FALSE(failed.IsLoaded());  // empty handle
  ASSERT_TRUE(failed.Create());
  EXPECT_FALSE(failed.IsLoaded());
  EXPECT_FALSE(failed.HasControlExtension(1));
  const Bytes not_gif(40, 'x');
  // Forty 'x' bytes are not a GIF, so the load fails and sets an error message.
  EXPECT_FALSE(failed.LoadGif(std::nullopt, ByteView(not_gif)));
  // Keeps the message so the test can show that the following IsLoaded call leaves it unchanged.
  const std::string error = failed.GetError();
  EXPECT_FALSE(failed.IsLoaded());
  EXPECT_EQ(failed.GetError(), error);

  // A damaged file keeps its bytes but no frames.
  GifBuilder damaged(4, 4, 0x80);
  // The stray 0x99 after the first image is not a valid block, so this load fails.
  damaged.Table(2).Control(0, 7).Image(4, 4, kPixels).Raw({0x99}).Trailer();
  GifReader kept;
  ASSERT_TRUE(kept.Create());
  EXPECT_FALSE(kept.LoadGif(std::nullopt, ByteView(damaged.Data())));
  // The damaged file counts as loaded because its bytes are kept, but no frames are counted, so
  // frame 1 has no control extension to report.
  EXPECT_TRUE(kept.IsLoaded());
  EXPECT_FALSE(kept.HasControlExtension(1));
}

TEST(ReaderQueries, FrameInfoOfAGifMakerFile) {
  GifReader reader = LoadedReader(ThreeFrameAnimation());
  for (int frame = 1; frame <= 3; ++frame) {
    const FrameInfo info = reader.GetFrameInfo(frame).value();
    EXPECT_EQ(info.DelayTime, 10 * frame);
    EXPECT_EQ(info.Left, frame - 1);
    EXPECT_EQ(info.Top, 2 * (frame - 1));
    EXPECT_EQ(info.Width, 4);
    EXPECT_EQ(info.Depth, 4);
    EXPECT_EQ(info.ColorNum, 256);
    // Only frame 2 had a comment before its image.
    EXPECT_EQ(info.exposition, frame == 2 ? "second" : "");
    EXPECT_FALSE(info.Dither);
  }
  // A frame that does not exist answers nothing, not a record of zeros.
  for (int frame : {0, 4, -1}) {
    EXPECT_FALSE(reader.GetFrameInfo(frame).has_value()) << frame;
    // Each failed query returns nullopt and leaves kFrameOutOfRange as the error code.
    EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kFrameOutOfRange) << frame;
  }
}

// The unsigned 16-bit fields keep their whole range through an edit and a
// query: 50000 is no -15536, 65535 no -1.
TEST(ReaderEdits, SixteenBitFieldsKeepTheirWholeRange) {
  GifReader reader = LoadedReader(ThreeFrameAnimation());
  AnimationInfo info = reader.GetGifInfo();
  // Each of these values lies above the int16 range, so a signed round trip would turn them
  // negative.
  info.Width = 65535;
  info.Depth = 40000;
  info.LoopCount = 65535;
  ASSERT_TRUE(reader.SetGifInfo(info));
  FrameInfo frame = reader.GetFrameInfo(2).value();
  frame.DelayTime = 50000;
  frame.Left = 65535;
  frame.Top = 32768;
  ASSERT_TRUE(reader.SetFrameInfo(frame, 2));

  // Reloading from GetGifData(0) checks the bytes that were written, not state cached in the first
  // reader.
  GifReader again = LoadedReader(reader.GetGifData(0));
  const AnimationInfo read = again.GetGifInfo();
  EXPECT_EQ(read.Width, 65535);
  EXPECT_EQ(read.Depth, 40000);
  EXPECT_EQ(read.LoopCount, 65535);
  const FrameInfo back = again.GetFrameInfo(2).value();
  EXPECT_EQ(back.DelayTime, 50000);
  EXPECT_EQ(back.Left, 65535);
  EXPECT_EQ(back.Top, 32768);
}

TEST(ReaderQueries, Gif87aFramesHaveNoControlValues) {
  GifBuilder gif(8, 8, 0x81, "GIF87a");
  // The first image sits at (1, 2) with no local table; the second sits at (3, 4) with its own
  // 4-entry local table (0x81). Neither frame has a control extension.
  gif.Table(4).Image(4, 4, kPixels, 0, 2, 1, 2).Image(4, 4, kPixels, 0x81, 2, 3, 4).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  const FrameInfo second = reader.GetFrameInfo(2).value();
  // With no control extension, the delay reads as 0.
  EXPECT_EQ(second.DelayTime, 0);
  EXPECT_EQ(second.Left, 3);
  EXPECT_EQ(second.Top, 4);
  EXPECT_EQ(second.ColorNum, 4);
  // A default FrameInfo whose delay and disposal have no control extension to go into; only Left
  // and Top can be written.
  FrameInfo change;
  change.Left = 7;
  change.Top = 9;
  change.DelayTime = 50;
  change.DisposalMethod = 2;
  ASSERT_TRUE(reader.SetFrameInfo(change, 1));
  const Bytes edited = reader.GetGifData(0);
  // The 13-byte header and the 12-byte table put frame 1's 0x2C at byte 25, so Left's low byte is
  // at 26 and Top's at 28. The changes 1 to 7 and 2 to 9 touch only those two bytes.
  EXPECT_EQ(Differences(gif.Data(), edited), (std::vector<std::size_t>{26, 28}));  // Left and Top low bytes
  EXPECT_EQ(reader.GetFrameInfo(1).value().DelayTime, 0);
  EXPECT_EQ(reader.GetFrameInfo(1).value().Left, 7);
}

TEST(ReaderEdits, SetGifInfoWritesSizeBackgroundAndLoopCount) {
  const Bytes original = ThreeFrameAnimation();
  GifReader reader = LoadedReader(original);
  AnimationInfo info = reader.GetGifInfo();
  info.LoopCount = 0;
  ASSERT_TRUE(reader.SetGifInfo(info));
  // The 13-byte header and the 768 bytes of the 256-entry table come first; the count then starts
  // 16 bytes into the looping extension that Looping(5) wrote.
  const std::size_t count = 13 + 768 + 16;  // the loop count bytes
  // Changing the count from 5 to 0 changes only its low byte, because the high byte was already 0.
  EXPECT_EQ(Differences(original, reader.GetGifData(0)), (std::vector<std::size_t>{count}));

  info.Width = 0xFFFE;
  info.Depth = 0x1234;
  info.BgColorIndex = 7;
  info.LoopCount = 0x0201;
  info.exposition = "ignored";
  info.FrameCount = 99;
  ASSERT_TRUE(reader.SetGifInfo(info));
  const Bytes edited = reader.GetGifData(0);
  // Bytes 6 to 11 hold the width and height little-endian, the untouched packed byte 0xF7, and
  // background index 7.
  EXPECT_EQ(Bytes(edited.begin() + 6, edited.begin() + 12), (Bytes{0xFE, 0xFF, 0x34, 0x12, 0xF7, 7}));
  EXPECT_EQ(Bytes(edited.begin() + count, edited.begin() + count + 2), (Bytes{0x01, 0x02}));
  // Exposition and FrameCount are not written by SetGifInfo; later queries still report the file's
  // own values.
  EXPECT_EQ(reader.GetGifInfo().exposition, "abc");
  EXPECT_EQ(reader.GetGifInfo().FrameCount, 3);

  info.LOOP = false;  // leaves the count alone
  info.LoopCount = 9;
  ASSERT_TRUE(reader.SetGifInfo(info));
  // With LOOP false, both the stored count and the looping flag stay as they were.
  EXPECT_EQ(reader.GetGifInfo().LoopCount, 0x0201);
  EXPECT_TRUE(reader.GetGifInfo().LOOP);
}

TEST(ReaderEdits, NoLoopingExtensionCannotGetOne) {
  GifBuilder gif(4, 4, 0x81);
  // An XMP-like extension with an 11-byte block: no looping extension.
  gif.Table(4).Application("XMP DataXMP", {{1, 2, 3}}).Control().Image(4, 4, kPixels).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  AnimationInfo info = reader.GetGifInfo();
  // Its 11-byte identifier is not the looping one, so LOOP reads false.
  EXPECT_FALSE(info.LOOP);
  info.LOOP = true;
  info.LoopCount = 0x4142;
  info.Width = 5;
  ASSERT_TRUE(reader.SetGifInfo(info));
  // Only the width's low byte changes (4 to 5); no looping extension is inserted, so LOOP and
  // LoopCount are not written.
  EXPECT_EQ(Differences(gif.Data(), reader.GetGifData(0)), (std::vector<std::size_t>{6}));
  EXPECT_FALSE(reader.GetGifInfo().LOOP);
}

TEST(ReaderEdits, SetFrameInfoBitArithmetic) {
  GifBuilder gif(4, 4, 0x81);
  // Packed 0xE2: reserved bits and the user input flag set; transparent index 0.
  gif.Table(4).Control(0xE2, 60, 0).Image(4, 4, kPixels).Trailer();
  struct Case {
    std::uint8_t disposal;
    bool transparency;
    std::uint8_t packed;
  };
  // Each expected packed byte keeps 0xE2's reserved and user input bits, puts disposal & 7 in bits
  // 2 to 4 and transparency in bit 0. Disposal 2 with transparency gives 0xE0|0x08|0x02|0x01 =
  // 0xEB; disposal 9 masks to 1 and gives 0xE6.
  const Case cases[] = {{2, true, 0xEB}, {9, false, 0xE6}, {0, false, 0xE2}, {7, true, 0xFF}};
  for (const auto& c : cases) {
    GifReader reader = LoadedReader(gif.Data());
    FrameInfo frame;
    frame.DelayTime = 10;
    frame.DisposalMethod = c.disposal;
    frame.Transparency = c.transparency;
    // Index 7 is never written; the stored index stays 0, as checked below.
    frame.TransparencyIndex = 7;
    frame.Left = 1;
    frame.Top = 65535;
    ASSERT_TRUE(reader.SetFrameInfo(frame, 1));
    const Bytes edited = reader.GetGifData(0);
    // The control extension starts after the 13-byte header and the four 3-byte table entries.
    const std::size_t control = 13 + 12;
    // Offset +3 is the packed byte, +4 and +5 the delay (10 little-endian) and +6 the transparent
    // index.
    EXPECT_EQ(Bytes(edited.begin() + control + 3, edited.begin() + control + 7), (Bytes{c.packed, 10, 0, 0}))
        << int(c.disposal);
    // The image descriptor's 0x2C is at +8, so Left (1) and Top (65535) follow little-endian at +9
    // to +12.
    EXPECT_EQ(Bytes(edited.begin() + control + 9, edited.begin() + control + 13), (Bytes{1, 0, 0xFF, 0xFF}));
    const FrameInfo back = reader.GetFrameInfo(1).value();
    EXPECT_EQ(back.DisposalMethod, c.disposal & 7);
    EXPECT_EQ(back.Transparency, c.transparency);
    EXPECT_EQ(back.TransparencyIndex, 0);
    EXPECT_EQ(back.Top, 65535);
  }
}

TEST(ReaderEdits, DamagedFrameKeepsTheControlEdit) {
  GifBuilder gif(4, 4, 0x81);
  // The trailing control extension with no image after it counts as a second, damaged frame.
  gif.Table(4).Control().Image(4, 4, kPixels).Control(0, 1).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  FrameInfo frame;
  frame.DelayTime = 0x0102;
  // The call fails with kFrameDamaged, yet the delay is still written into that control extension.
  EXPECT_FALSE(reader.SetFrameInfo(frame, 2));
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kFrameDamaged);
  EXPECT_EQ(reader.GetFrameInfo(2).value().DelayTime, 0x0102);
  // There are only two frames.
  EXPECT_FALSE(reader.SetFrameInfo(frame, 3));
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kFrameOutOfRange);
}

TEST(ReaderPalette, GlobalAndLocalEntries) {
  GifBuilder gif(4, 4, 0xF7);
  // There is a 256-entry global table; frame 1 has no local table and frame 2 has a 4-entry one
  // (0x81).
  gif.Table(256).Image(4, 4, kPixels).Control().Image(4, 4, kPixels, 0x81).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  // Global entry 255 = (255, 0, 3*255 & 0xFF).
  EXPECT_EQ(reader.GetPalette(0, 255), 255 | (0 << 8) | ((765 & 0xFF) << 16));
  // The first stored byte lands in bits 0 to 7, the second in bits 8 to 15 and the third in bits
  // 16 to 23. The builder's local entry i is (i, 255-i, 3i + 0x40), so frame 2's entry 3 is (3,
  // 252, 0x49).
  EXPECT_EQ(reader.GetPalette(2, 3), 3 | (252 << 8) | ((9 + 0x40) << 16));
  struct Case {
    int frame;
    std::uint8_t index;
    const char* message;
  };
  const Case failures[] = {
      {1, 0, "没有局部调色板"},       // the global table is not used in its place
      {2, 4, "调色板序号超出范围"},   // a 4-entry local table
      {3, 0, "帧序号超出范围"},
      {-1, 0, "帧序号超出范围"},
  };
  for (const auto& c : failures) {
    // GetPalette answers -1 and SetPalette false, and both leave the same message.
    EXPECT_EQ(reader.GetPalette(c.frame, c.index), -1) << c.message;
    EXPECT_EQ(reader.GetError(), c.message);
    EXPECT_FALSE(reader.SetPalette(c.frame, c.index, 0));
    EXPECT_EQ(reader.GetError(), c.message);
  }
  EXPECT_EQ(reader.GetGifData(0), gif.Data());  // failures wrote nothing
}

TEST(ReaderPalette, ColorValueByteOrder) {
  GifBuilder gif(4, 4, 0x81);
  gif.Table(4).Image(4, 4, kPixels).Trailer();
  Bytes bytes = gif.Data();
  // Writes global entry 0's three bytes directly.
  bytes[13] = 0x12;
  bytes[14] = 0x34;
  bytes[15] = 0x56;
  GifReader reader = LoadedReader(bytes);
  EXPECT_EQ(reader.GetPalette(0, 0), 0x00563412);
  // The top byte 0xFF is dropped and the lowest byte is stored first.
  EXPECT_TRUE(reader.SetPalette(0, 1, static_cast<std::int32_t>(0xFF112233u)));
  const Bytes edited = reader.GetGifData(0);
  EXPECT_EQ(Bytes(edited.begin() + 16, edited.begin() + 19), (Bytes{0x33, 0x22, 0x11}));
  EXPECT_EQ(reader.GetPalette(0, 1), 0x112233);
  // Index 4 lies past the 4-entry table.
  EXPECT_EQ(reader.GetPalette(0, 4), -1);
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kColorOutOfRange);
}

TEST(ReaderPalette, NoGlobalTable) {
  // Packed 0x07 leaves the table flag clear, so there is no global table even though the size
  // field is 7.
  GifBuilder gif(4, 4, 0x07);
  gif.Image(4, 4, kPixels, 0x80).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  EXPECT_EQ(reader.GetPalette(0, 0), -1);
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kNoGlobalPalette);
  // ColorNum is 0 without a global table, whatever the size field says.
  EXPECT_EQ(reader.GetGifInfo().ColorNum, 0);
  // Frame 1's 2-entry local table (0x80) is still readable; its entry 1 is (1, 254, 0x43).
  EXPECT_EQ(reader.GetPalette(1, 1), 1 | (254 << 8) | (0x43 << 16));
}

TEST(ReaderPalette, DamagedFileStillHasItsGlobalTable) {
  GifBuilder gif(4, 4, 0x81);
  // There is no trailer after these three bytes, and the load fails.
  gif.Table(4).Image(4, 4, kPixels).Raw({0x21, 0x02, 0x00});
  GifReader reader;
  ASSERT_TRUE(reader.Create());
  ASSERT_FALSE(reader.LoadGif(std::nullopt, ByteView(gif.Data())));
  // The global table of a damaged file can still be read and written.
  EXPECT_EQ(reader.GetPalette(0, 2), 2 | (253 << 8) | (6 << 16));
  EXPECT_TRUE(reader.SetPalette(0, 2, 0));
  EXPECT_TRUE(reader.SetGifInfo(reader.GetGifInfo()));
  // No frames were counted, so frame 1 is out of range.
  EXPECT_EQ(reader.GetPalette(1, 0), -1);
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kFrameOutOfRange);
}

// Extensions between a frame's control extension and its image whose data
// holds 0x2C and 0x21 bytes: every command must reach the real descriptor.
TEST(ReaderQueries, ExtensionsBeforeTheImageAreSteppedOverWhole) {
  struct Case {
    const char* name;
    std::function<void(GifBuilder&)> between;
    const char* comment;
    int frames = 1;
  };
  // Forty 0x2C bytes inside block data, which a scan for the image descriptor byte could stop at
  // by mistake.
  const std::string commas(40, ',');
  const Case cases[] = {
      {"comment of two sub-blocks", [&](GifBuilder& g) { g.Comment({"one", "," + commas}); }, "one"},
      {"empty comment", [](GifBuilder& g) { g.Raw({0x21, 0xFE, 0x00}); }, ""},
      {"XMP packet",
       [&](GifBuilder& g) { g.Application("XMP DataXMP", {Bytes{0x2C, 0x21, 0xFE, 5}, Bytes(commas.begin(), commas.end())}); },
       ""},
      {"plain text", [&](GifBuilder& g) { g.PlainText({commas, "!,"}); }, ""},
      // Each control extension announces a frame; both lead to this image.
      {"second control extension", [](GifBuilder& g) { g.Control(0x04, 77); }, "", 2},
      {"stray zeros", [](GifBuilder& g) { g.Raw({0, 0}); }, ""},
  };
  for (const auto& c : cases) {
    GifBuilder gif(8, 8, 0x81);
    gif.Table(4).Control(0, 33);
    c.between(gif);
    // The descriptor's offset is taken before the image is appended.
    const std::size_t descriptor = gif.Size();
    // A 2x2 image at (5, 6) with a 4-entry local table.
    gif.Image(2, 2, {1, 2, 3, 0}, 0x81, 2, 5, 6).Trailer();
    GifReader reader = LoadedReader(gif.Data());
    ASSERT_EQ(reader.GetGifInfo().FrameCount, c.frames) << c.name;
    const FrameInfo info = reader.GetFrameInfo(1).value();
    EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk) << c.name;
    EXPECT_EQ(info.Left, 5) << c.name;
    EXPECT_EQ(info.Top, 6) << c.name;
    EXPECT_EQ(info.ColorNum, 4) << c.name;
    EXPECT_EQ(info.exposition, c.comment) << c.name;
    // Local entry 3 is (3, 252, 9 + 0x40).
    EXPECT_EQ(reader.GetPalette(1, 3), 3 | (252 << 8) | (0x49 << 16)) << c.name;
    ASSERT_TRUE(reader.SetPalette(1, 0, 0x030201)) << c.name;
    FrameInfo moved = info;
    moved.Left = 0x0A0B;
    ASSERT_TRUE(reader.SetFrameInfo(moved, 1)) << c.name;
    const Bytes edited = reader.GetGifData(0);
    // Left's low byte follows the 0x2C at the descriptor.
    EXPECT_EQ(edited[descriptor + 1], 0x0B) << c.name;
    // The local table begins 10 bytes after the descriptor starts, past the 0x2C, four 16-bit
    // fields and the packed byte; 0x030201 is stored as 1, 2, 3.
    EXPECT_EQ(Bytes(edited.begin() + descriptor + 10, edited.begin() + descriptor + 13), (Bytes{1, 2, 3})) << c.name;
    const auto bmp = reader.GetGifData(1);
    // The BMP form of frame 1 has the same size whatever blocks come before the image.
    EXPECT_EQ(bmp.size(), 54u + 64u + 8u) << c.name;
  }
}

TEST(ReaderQueries, CommentIsReadToItsFirstZeroByte) {
  GifBuilder gif(4, 4, 0x81);
  // Frame 1's comment has a zero byte at offset 2; the trailing comment has one at offset 2 as
  // well.
  gif.Table(4).Control().Comment({std::string("ab\0cd", 5)}).Image(4, 4, kPixels).Comment({std::string("xy\0z", 4)});
  gif.Trailer();
  GifReader reader = LoadedReader(gif.Data());
  EXPECT_EQ(reader.GetFrameInfo(1).value().exposition, "ab");
  EXPECT_EQ(reader.GetGifInfo().exposition, "xy");
}

}  // namespace
