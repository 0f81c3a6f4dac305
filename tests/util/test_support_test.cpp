// The shared test helpers: every other test trusts their folders, files and
// GIFs, so a fault here would hide faults there.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gif_builder.h"
#include "tests/support/giflib_decode.h"
#include "tests/support/temp_dir.h"

namespace moyuan::testing {
namespace {

namespace fs = std::filesystem;

TEST(TestSupport, TempDirIsPrivateAndGoesWithEverythingInIt) {
  std::string kept;
  {
    const TempDir dir;
    const TempDir other;
    kept = dir.Path();
    EXPECT_NE(dir.Path(), other.Path());
    struct stat info{};
    ASSERT_EQ(::stat(dir.Path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Masking with 07777 keeps only the permission, setuid, setgid and sticky bits, so 0700 means
    // the owner alone may read, write and enter the folder.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(fs::path(dir.File("a.gif")).parent_path(), fs::path(dir.Path()));

    WriteFile(dir.File("b"), {1});
    WriteFile(dir.File(".hidden"), {2});
    fs::create_directories(dir.File("sub/deeper"));
    WriteFile(dir.File("sub/deeper/c"), {3});
    fs::permissions(dir.File("sub/deeper"), fs::perms::owner_read | fs::perms::owner_exec);
    // Entries lists only the top-level names in this exact order, dotfiles included, and reading
    // the folder still works while a nested folder is read-only.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{".hidden", "b", "sub"}));
    // Write permission is restored before the scope closes, so the removal checked below meets a
    // tree whose entries can be unlinked.
    fs::permissions(dir.File("sub/deeper"), fs::perms::owner_all);
  }
  // The path was copied out so it can still be checked after the TempDir is destroyed.
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TestSupport, WholeFilesRoundTripAndAFailedWriteFailsTheTest) {
  const TempDir dir;
  // Newline, carriage return, 0x1A and zero bytes, one of them last, must all survive a byte-exact
  // round trip.
  const Bytes bytes{0x00, 0xFF, 0x0A, 0x0D, 0x1A, 0x00};
  WriteFile(dir.File("f"), bytes);
  EXPECT_EQ(ReadFile(dir.File("f")), bytes);
  WriteFile(dir.File("f"), {7});
  EXPECT_EQ(ReadFile(dir.File("f")), Bytes{7}) << "a shorter write replaces the whole file";
  // Reading a missing file yields no bytes and fails nothing.
  EXPECT_TRUE(ReadFile(dir.File("missing")).empty());
  // The parent folder does not exist, so the write must record a nonfatal failure whose message
  // contains "cannot write".
  EXPECT_NONFATAL_FAILURE(WriteFile(dir.File("missing/f"), bytes), "cannot write");
}

// Seeded, so each seed gives the same pixels every run; each value is random() % colors, so colors
// 2 gives only 0 and 1.
std::vector<std::uint8_t> Noise(std::size_t n, unsigned colors, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels(n);
  for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(random() % colors);
  return pixels;
}

// Each case builds a one-frame GIF that giflib must read back to the same
// indices, place and table.
TEST(TestSupport, BuiltGifsDecodeWithGiflib) {
  // The fields other than gif are what giflib must report for the one frame.
  struct Case {
    const char* name;
    std::uint16_t width, height, left, top;
    std::vector<std::uint8_t> pixels;
    bool local_table;
    std::size_t table_size;
    GifBuilder gif;
  };
  const std::vector<std::uint8_t> small{0, 1, 2, 3, 3, 2};
  // 256 colours of noise fill the 4096-entry code table several times over.
  const std::vector<std::uint8_t> noise = Noise(200 * 120, 256, 1);
  const std::vector<std::uint8_t> two_colors = Noise(40 * 30, 2, 2);
  std::vector<Case> cases;
  cases.push_back({"lzw, global table", 3, 2, 0, 0, small, false, 4,
                   GifBuilder(3, 2, 0x81).Table(4).Image(3, 2, small)});
  // 0x87 sets the global-table bit with size bits 7, so the table has 2^(7+1) = 256 entries,
  // matching table_size.
  cases.push_back({"lzw, full code table cleared", 200, 120, 0, 0, noise, false, 256,
                   GifBuilder(200, 120, 0x87).Table(256).Image(200, 120, noise, 0, 8)});
  // Same picture as the case above, but the descriptor and EncodeLzw output, with its last
  // argument false, are written by hand.
  cases.push_back({"lzw, full code table kept", 200, 120, 0, 0, noise, false, 256,
                   GifBuilder(200, 120, 0x87).Table(256).Descriptor(200, 120).Raw(EncodeLzw(noise, 8, false))});
  // Flags 0x81 give a local table of 2^(1+1) = 4 entries; the 3 x 2 image sits at (2, 1) on a 5 x
  // 3 screen.
  cases.push_back({"lzw, local table", 3, 2, 2, 1, small, true, 4,
                   GifBuilder(5, 3, 0x00).Image(3, 2, small, 0x81, 2, 2, 1)});
  cases.push_back({"literals, global table", 3, 2, 0, 0, small, false, 4,
                   GifBuilder(3, 2, 0x00).GlobalTable(4).LiteralImage(3, 2, 0, 0, 0, small)});
  // A global table exists, yet the frame must report its own 2-entry local table.
  cases.push_back({"literals, local table", 40, 30, 1, 1, two_colors, true, 2,
                   GifBuilder(41, 31, 0x00).GlobalTable(4).LiteralImage(40, 30, 1, 1, 2, two_colors)});
  cases.push_back({"literals, no table", 200, 120, 0, 0, noise, false, 0,
                   GifBuilder(200, 120, 0x00).LiteralImage(200, 120, 0, 0, 0, noise)});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Trailer is appended before the bytes are decoded from memory.
    const PeerGif decoded = DecodeWithGiflib(c.gif.Trailer().Data());
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.frames.size(), 1u);
    const PeerFrame& frame = decoded.frames[0];
    EXPECT_EQ(frame.left, c.left);
    EXPECT_EQ(frame.top, c.top);
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_EQ(frame.local_table, c.local_table);
    EXPECT_EQ(frame.table.size(), c.table_size);
    // Compared with == so a mismatch in 24,000 noise indices is not printed element by element.
    EXPECT_TRUE(frame.indices == c.pixels);
    // No case adds a Control block.
    EXPECT_FALSE(frame.has_control);
  }
}

TEST(TestSupport, ControlLoopingAndCommentsReadBackFromAFile) {
  GifBuilder gif(4, 3, 0x00);
  gif.GlobalTable(4).Looping(7);
  // The loop count's low byte sits three bytes before the end of the looping block, ahead of its
  // high byte and the terminator.
  const std::size_t loop_at = gif.Size() - 3;
  gif.Comment({"a", "bc"})
      .Control(GifBuilder::ControlFlags(2, true), 20, 3)
      .LiteralImage(4, 3, 0, 0, 0, std::vector<std::uint8_t>(12, 1))
      .Control(GifBuilder::ControlFlags(1, false), 5, 0)
      .Image(2, 2, {0, 1, 2, 3}, 0x00, 2, 2, 1)
      .Trailer();
  // 7 is stored low byte first: 7, then 0.
  EXPECT_EQ(gif.Data()[loop_at], 7);
  EXPECT_EQ(gif.Data()[loop_at + 1], 0);
  const TempDir dir;
  WriteFile(dir.File("a.gif"), gif.Data());
  const PeerGif decoded = DecodeWithGiflib(dir.File("a.gif"));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, 4);
  EXPECT_EQ(decoded.height, 3);
  EXPECT_EQ(decoded.global_colors.size(), 4u);
  EXPECT_EQ(decoded.global_colors[2], (std::array<std::uint8_t, 3>{6, 10, 14}));
  ASSERT_EQ(decoded.frames.size(), 2u);
  const PeerFrame& first = decoded.frames[0];
  EXPECT_TRUE(first.has_control);
  EXPECT_EQ(first.delay, 20);
  EXPECT_EQ(first.disposal, 2);
  EXPECT_EQ(first.transparent_index, 3);
  EXPECT_EQ(first.colors[0], (detail::Rgb{3, 5, 7}));
  const PeerFrame& second = decoded.frames[1];
  EXPECT_EQ(second.delay, 5);
  EXPECT_EQ(second.disposal, 1);
  // The transparency flag was false, so index 0 given to Control is not reported: -1.
  EXPECT_EQ(second.transparent_index, -1);
  EXPECT_EQ(second.indices, (std::vector<std::uint8_t>{0, 1, 2, 3}));

  EXPECT_FALSE(DecodeWithGiflib(dir.File("missing.gif")).ok);
  // A lone "GIF" signature is too short to decode.
  EXPECT_FALSE(DecodeWithGiflib(Bytes{'G', 'I', 'F'}).ok);
}

}  // namespace
}  // namespace moyuan::testing
