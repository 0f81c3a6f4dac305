// Every frame that GetGifData extracts from GIFs written by other programs
// (ImageMagick, gifsicle, Pillow, ffmpeg; checked in under data/ beside the
// recipe that made them) must equal giflib's decoding of that frame: size,
// palette indices and colour table; and the settings that the queries report
// must agree with giflib's view of the file.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "moyuan/gif_reader.h"
#include "tests/support/bmp_view.h"
#include "tests/support/giflib_decode.h"
#include "tests/support/reader_support.h"

using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

// One file's expectations: interlaced and local_tables must match what CompareFrames finds across
// all of the file's frames, and global_table must match whether the screen reports a nonzero
// ColorNum.
struct PeerCase {
  const char* file;
  // Only the middle character is checked, against byte 4 of the file, where "GIF87a" holds '7' and
  // "GIF89a" holds '9'.
  const char* version;    // "87a" or "89a"
  bool interlaced;        // at least one interlaced frame
  bool local_tables;       // at least one frame with its own table
  bool global_table;
  // std::nullopt leaves the animation comment unchecked; any value, the empty string included,
  // must equal exposition exactly.
  std::optional<std::string> comment;  // animation comment, when known
};

const PeerCase kCases[] = {
    {"im_256.gif", "89a", false, false, true, std::nullopt},
    {"im_16_interlaced.gif", "89a", true, false, true, std::nullopt},
    {"im_87a_4.gif", "87a", false, false, true, std::nullopt},
    {"im_2.gif", "89a", false, false, true, std::nullopt},
    {"im_anim_local.gif", "89a", false, true, true, std::nullopt},
    {"gs_4.gif", "89a", false, false, true, std::nullopt},
    {"gs_comment_interlaced.gif", "89a", true, false, true, std::string()},  // two sub-blocks: none
    {"gs_merged.gif", "89a", false, false, true, std::nullopt},
    {"gs_local_256.gif", "87a", false, true, true, std::nullopt},
    {"gs_extensions.gif", "89a", false, false, true, std::string("a,b")},
    {"gs_optimized.gif", "89a", false, false, true, std::nullopt},
    {"pil_87a_2.gif", "87a", false, false, true, std::nullopt},
    {"pil_interlaced_16.gif", "87a", true, false, true, std::nullopt},
    {"pil_256.gif", "87a", false, false, true, std::nullopt},
    {"pil_anim_local.gif", "89a", false, true, true, std::nullopt},
    {"ff_offsets.gif", "89a", false, false, true, std::nullopt},
    {"ff_no_global.gif", "89a", false, true, false, std::nullopt},
    {"ff_gray.gif", "89a", false, false, true, std::nullopt},
};

// The checked-in files of data/make_peer_gifs.sh.
class PeerGifs : public ::testing::Test {
 protected:
  // Resolves a name such as "im_2.gif" to reader/data/im_2.gif through DataFile.
  static std::string Path(const char* file) { return DataFile(std::string("reader/data/") + file); }
};

// The reader numbers frames from 1 while giflib's list starts at 0, so peer.frames[i] is compared
// with reader frame i + 1.
void CompareFrames(const PeerCase& c, GifReader& reader, const PeerGif& peer) {
  bool any_interlaced = false, any_local = false;
  for (std::size_t i = 0; i < peer.frames.size(); ++i) {
    const PeerFrame& expected = peer.frames[i];
    const int n = static_cast<int>(i + 1);
    SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(n));
    any_interlaced |= expected.interlaced;

    // value() throws when the reader has no such frame, which ends the test with a failure.
    const moyuan::FrameInfo info = reader.GetFrameInfo(n).value();
    ASSERT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
    EXPECT_EQ(info.Left, expected.left);
    EXPECT_EQ(info.Top, expected.top);
    EXPECT_EQ(info.Width, expected.width);
    EXPECT_EQ(info.Depth, expected.height);
    // A nonzero ColorNum marks a frame with its own table, and its size must then equal giflib's
    // table size.
    any_local |= info.ColorNum != 0;
    if (info.ColorNum != 0) {
      EXPECT_EQ(static_cast<std::size_t>(info.ColorNum), expected.table.size());
    }
    // Delay, disposal and transparency are only compared when giflib saw a graphic control
    // extension; without one the reader must report a delay of 0.
    if (expected.has_control) {
      EXPECT_EQ(info.DelayTime, expected.delay);
      EXPECT_EQ(info.DisposalMethod, expected.disposal);
      // giflib reports a negative transparent_index when the frame has none.
      EXPECT_EQ(info.Transparency, expected.transparent_index >= 0);
      if (expected.transparent_index >= 0) {
        EXPECT_EQ(info.TransparencyIndex, expected.transparent_index);
      }
    } else {
      EXPECT_EQ(info.DelayTime, 0);
    }

    // GetGifData(n) gives frame n as a BMP, and ReadBmp parses its size, indices and palette.
    const auto bmp = ReadBmp(reader.GetGifData(n));
    ASSERT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->width, static_cast<std::uint32_t>(expected.width));
    EXPECT_EQ(bmp->height, static_cast<std::uint32_t>(expected.height));
    EXPECT_EQ(bmp->indices, expected.indices);
    // The BMP palette may be longer than the GIF table, and every entry past the table must be
    // black: a 3-colour table in a 4-entry palette leaves entry 3 as {0, 0, 0}.
    ASSERT_GE(bmp->colors.size(), expected.table.size());
    for (std::size_t k = 0; k < expected.table.size(); ++k) EXPECT_EQ(bmp->colors[k], expected.table[k]) << k;
    for (std::size_t k = expected.table.size(); k < bmp->colors.size(); ++k)
      EXPECT_EQ(bmp->colors[k], (std::array<std::uint8_t, 3>{0, 0, 0})) << k;
  }
  // Both flags are collected over every frame, so a single interlaced frame or local table is
  // enough.
  EXPECT_EQ(any_interlaced, c.interlaced) << c.file;
  EXPECT_EQ(any_local, c.local_tables) << c.file;
}

TEST_F(PeerGifs, EveryFrameMatchesGiflib) {
  for (const PeerCase& c : kCases) {
    const std::string path = Path(c.file);
    const PeerGif peer = DecodeWithGiflib(path);
    ASSERT_TRUE(peer.ok) << c.file << ": " << peer.error;
    GifReader reader;
    ASSERT_TRUE(reader.Create());
    ASSERT_TRUE(reader.LoadGif(path)) << c.file << ": " << reader.GetError();
    // Checks the version without parsing: byte 4 is the '7' or '9' of the signature.
    EXPECT_EQ(ReadFile(path)[4], c.version[1]) << c.file;

    const moyuan::AnimationInfo info = reader.GetGifInfo();
    ASSERT_EQ(info.FrameCount, static_cast<int>(peer.frames.size())) << c.file;
    EXPECT_EQ(info.Width, peer.width) << c.file;
    EXPECT_EQ(info.Depth, peer.height) << c.file;
    EXPECT_EQ(info.BgColorIndex, peer.background) << c.file;
    EXPECT_EQ(static_cast<std::size_t>(info.ColorNum), peer.global_colors.size()) << c.file;
    // ColorNum is 0 exactly when the file has no global table.
    EXPECT_EQ(info.ColorNum != 0, c.global_table) << c.file;
    if (c.comment) {
      EXPECT_EQ(info.exposition, *c.comment) << c.file;
    }
    for (std::size_t k = 0; k < peer.global_colors.size(); ++k) {
      const auto& rgb = peer.global_colors[k];
      // Frame 0 selects the global table, and colours pack red into the low byte: giflib's {0x10,
      // 0x20, 0x30} must read as 0x302010.
      EXPECT_EQ(reader.GetPalette(0, static_cast<std::uint8_t>(k)), rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
    }
    CompareFrames(c, reader, peer);

    // Saved unedited, the file comes back byte for byte.
    EXPECT_EQ(reader.GetGifData(0), ReadFile(path)) << c.file;
  }
}

TEST_F(PeerGifs, LoopCountsAsWrittenByTheTools) {
  struct Loop {
    const char* file;
    bool looping;
    int count;
  };
  // Each entry gives the LOOP flag and LoopCount the reader must report for that file.
  for (const Loop& l : {Loop{"im_anim_local.gif", true, 2} /* -loop 3 */, Loop{"pil_anim_local.gif", true, 2},
                        Loop{"ff_no_global.gif", true, 0}, Loop{"im_256.gif", false, 0}}) {
    GifReader reader;
    ASSERT_TRUE(reader.Create());
    ASSERT_TRUE(reader.LoadGif(Path(l.file)));
    EXPECT_EQ(reader.GetGifInfo().LOOP, l.looping) << l.file;
    EXPECT_EQ(reader.GetGifInfo().LoopCount, l.count) << l.file;
  }
}

// Edits made by the reader must leave a file that giflib reads with exactly
// those changes and nothing else.
TEST_F(PeerGifs, EditedFilesStayValidForGiflib) {
  const std::string in = Path("pil_anim_local.gif");
  GifReader reader;
  ASSERT_TRUE(reader.Create());
  ASSERT_TRUE(reader.LoadGif(in));
  // Frame 3 in the reader's 1-based numbering is after.frames[2] in giflib's list.
  moyuan::FrameInfo frame = reader.GetFrameInfo(3).value();
  frame.DelayTime = 123;
  frame.DisposalMethod = 3;
  frame.Left = 1;
  frame.Top = 2;
  ASSERT_TRUE(reader.SetFrameInfo(frame, 3));
  // Changes entry 1 of frame 2's table; with red in the low byte, 0x102030 becomes giflib's {0x30,
  // 0x20, 0x10} in after.frames[1].
  ASSERT_TRUE(reader.SetPalette(2, 1, 0x102030));
  TempDir scratch;
  const std::string out = scratch.File("edited.gif");
  ASSERT_TRUE(reader.SaveGif(out));

  const PeerGif before = DecodeWithGiflib(in);
  const PeerGif after = DecodeWithGiflib(out);
  ASSERT_TRUE(after.ok) << after.error;
  ASSERT_EQ(after.frames.size(), before.frames.size());
  EXPECT_EQ(after.frames[2].delay, 123);
  EXPECT_EQ(after.frames[2].disposal, 3);
  EXPECT_EQ(after.frames[2].left, 1);
  EXPECT_EQ(after.frames[2].top, 2);
  EXPECT_EQ(after.frames[1].table[1], (std::array<std::uint8_t, 3>{0x30, 0x20, 0x10}));
  // None of the edits touch image data, so every frame must still decode to the same indices.
  for (std::size_t i = 0; i < before.frames.size(); ++i) EXPECT_EQ(after.frames[i].indices, before.frames[i].indices);
}

}  // namespace
