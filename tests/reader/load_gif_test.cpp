// LoadGif: the acceptance tests in their order, and which failures keep the
// file loaded before.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "gif/util/file_io.h"
#include "moyuan/gif_reader.h"
#include "tests/support/gif_builder.h"
#include "tests/support/reader_support.h"

using moyuan::ByteView;
using moyuan::Bytes;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

// 35 bytes: header, 1 x 1 screen with a 2-entry global table, one image.
Bytes Minimal(const std::string& signature = "GIF89a") {
  GifBuilder gif(1, 1, 0x80, signature);
  gif.Table(2).Image(1, 1, {1}).Trailer();
  return gif.Data();
}

// File A: three frames.
Bytes ThreeFrames() {
  GifBuilder gif(4, 4, 0x81);
  gif.Table(4);
  // Each frame gets a control block and a 4 x 4 image filled with its own index, 0, 1 or 2, so the
  // three frames differ.
  for (int i = 0; i < 3; ++i) gif.Control(0, 10).Image(4, 4, std::vector<std::uint8_t>(16, std::uint8_t(i)));
  gif.Trailer();
  return gif.Data();
}

// Overwrites the start of the minimal file with head, then pads with zeros or cuts to size; size
// 33 keeps all but the last 2 of the 35 bytes. Growing first leaves room for the head even when
// size is small.
Bytes WithHead(const std::string& head, std::size_t size) {
  Bytes bytes = Minimal();
  bytes.resize(std::max(size, bytes.size()), 0);
  std::copy(head.begin(), head.end(), bytes.begin());
  bytes.resize(size);
  return bytes;
}

// One input and the error code LoadGif must leave behind; kOk means accepted.
struct AcceptCase {
  const char* name;
  Bytes bytes;
  moyuan::Error code;  // kOk: accepted
};

// The checks run in the order size, signature, version: 34 bytes pass, a short PNG fails on size
// before its signature is seen, and JIF88b fails on the signature although its version is also
// wrong.
TEST(LoadGif, AcceptanceTestsInTheirOrder) {
  ASSERT_EQ(Minimal().size(), 35u);
  const AcceptCase cases[] = {
      {"minimal GIF89a", Minimal(), moyuan::Error::kOk},
      {"GIF87a", Minimal("GIF87a"), moyuan::Error::kOk},
      {"letter case ignored", Minimal("gif89A"), moyuan::Error::kOk},
      {"34 bytes", WithHead("GIF89a", 34), moyuan::Error::kOk},
      {"33 bytes", WithHead("GIF89a", 33), moyuan::Error::kTooShort},
      {"short before signature", WithHead("\x89PNG\r\n", 20), moyuan::Error::kTooShort},
      {"PNG signature", WithHead("\x89PNG\r\n", 40), moyuan::Error::kNotGif},
      {"signature before version", WithHead("JIF88b", 40), moyuan::Error::kNotGif},
      {"GIF88a", WithHead("GIF88a", 40), moyuan::Error::kBadVersion},
      {"GIF89b", WithHead("GIF89b", 40), moyuan::Error::kBadVersion},
  };
  // Each case gets a freshly created reader, so no earlier load affects it.
  for (const auto& c : cases) {
    GifReader reader;
    ASSERT_TRUE(reader.Create());
    const bool ok = reader.LoadGif(std::nullopt, ByteView(c.bytes));
    EXPECT_EQ(ok, c.code == moyuan::Error::kOk) << c.name;
    EXPECT_EQ(reader.ErrorCode(), c.code) << c.name;
  }
  // An accepted minimal file reports its single frame.
  GifReader reader = LoadedReader(Minimal());
  EXPECT_EQ(reader.GetGifInfo().FrameCount, 1);
}

TEST(LoadGif, FailingDataKeepsTheEarlierFile) {
  const Bytes file_a = ThreeFrames();
  // One data failure from each stage: too short, not GIF, and bad version.
  const Bytes bad[] = {WithHead("GIF89a", 33), WithHead("\x89PNG\r\n", 40), WithHead("GIF88a", 40)};
  for (const Bytes& data : bad) {
    GifReader reader = LoadedReader(file_a);
    EXPECT_FALSE(reader.LoadGif(std::nullopt, ByteView(data)));
    EXPECT_EQ(reader.GetGifInfo().FrameCount, 3);
    // The kept file is still served byte for byte.
    EXPECT_EQ(reader.GetGifData(0), file_a);
  }
}

// An empty path reports the same ENOENT message as a missing file, and a directory reports EISDIR.
TEST(LoadGif, FailingPathKeepsOrDropsTheEarlierFile) {
  TempDir dir;
  const Bytes file_a = ThreeFrames();
  WriteFile(dir.File("short.gif"), WithHead("GIF89a", 33));
  WriteFile(dir.File("png.gif"), WithHead("\x89PNG\r\n", 40));
  WriteFile(dir.File("v88.gif"), WithHead("GIF88a", 40));
  // A directory with a .gif name, for the EISDIR case.
  std::filesystem::create_directory(dir.File("folder.gif"));
  struct Case {
    std::string path;
    std::string message;
    bool keeps_earlier;
  };
  const Case cases[] = {
      {dir.File("missing.gif"), moyuan::fileio::DescribeError(ENOENT), true},
      {"", moyuan::fileio::DescribeError(ENOENT), true},
      {dir.File("folder.gif"), moyuan::fileio::DescribeError(EISDIR), true},
      {dir.File("short.gif"), "不是有效的GIF图片数据", true},
      // Read in before the tests: the earlier file is gone.
      {dir.File("png.gif"), "不是GIF图片数据", false},
      {dir.File("v88.gif"), "GIF图片版本号不正确", false},
  };
  for (const auto& c : cases) {
    GifReader reader = LoadedReader(file_a);
    EXPECT_FALSE(reader.LoadGif(c.path)) << c.path;
    EXPECT_EQ(reader.GetError(), c.message) << c.path;
    if (c.keeps_earlier) {
      EXPECT_EQ(reader.GetGifData(0), file_a) << c.path;
      EXPECT_EQ(reader.GetGifInfo().FrameCount, 3) << c.path;
    } else {
      EXPECT_TRUE(reader.GetGifData(0).empty()) << c.path;
      // With the earlier file gone, the reader falls back to kNotLoaded.
      EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kNotLoaded) << c.path;
    }
  }
}

TEST(LoadGif, FilesOf4GiBAreRefusedBeforeReading) {
  // Offsets are kept in 32 bits. A sparse file takes no room on disk.
  TempDir dir;
  const std::string path = dir.File("huge.gif");
  WriteFile(path, Minimal());
  std::error_code error;
  // Grows the file to exactly 2^32 bytes.
  std::filesystem::resize_file(path, std::uintmax_t{1} << 32, error);
  // A file system that cannot hold a sparse 4 GiB file leaves this machine
  // unable to run the test; nothing of the code under test is involved.
  if (error) GTEST_SKIP() << "no sparse file: " << error.message();
  GifReader reader = LoadedReader(ThreeFrames());
  EXPECT_FALSE(reader.LoadGif(path));
  // Refused with the EFBIG description, while the three-frame file stays loaded.
  EXPECT_EQ(reader.GetError(), moyuan::fileio::DescribeError(EFBIG));
  EXPECT_EQ(reader.GetGifInfo().FrameCount, 3);
}

TEST(LoadGif, NeitherPathNorDataKeepsTheEarlierFile) {
  GifReader reader = LoadedReader(ThreeFrames());
  // Neither a path nor data is its own error, kNoPictureSource, and the earlier file stays.
  EXPECT_FALSE(reader.LoadGif());
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kNoPictureSource);
  EXPECT_EQ(reader.GetGifInfo().FrameCount, 3);
}

TEST(LoadGif, PathWinsOverData) {
  TempDir dir;
  const Bytes good = ThreeFrames();
  GifReader reader;
  ASSERT_TRUE(reader.Create());
  // When a path is given it alone is used: the missing file fails even though the data is a good
  // GIF.
  EXPECT_FALSE(reader.LoadGif(dir.File("missing.gif"), ByteView(good)));
  EXPECT_EQ(reader.GetError(), moyuan::fileio::DescribeError(ENOENT));
  WriteFile(dir.File("one.gif"), Minimal());
  // Now the path loads its single frame, and the three-frame data is ignored.
  EXPECT_TRUE(reader.LoadGif(dir.File("one.gif"), ByteView(good)));
  EXPECT_EQ(reader.GetGifInfo().FrameCount, 1);
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
}

TEST(LoadGif, FileAndDataGiveTheSameCopy) {
  TempDir dir;
  const Bytes bytes = ThreeFrames();
  WriteFile(dir.File("a.gif"), bytes);
  GifReader from_path;
  ASSERT_TRUE(from_path.Create());
  ASSERT_TRUE(from_path.LoadGif(dir.File("a.gif")));
  GifReader from_data = LoadedReader(bytes);
  EXPECT_EQ(from_path.GetGifData(0), bytes);
  EXPECT_EQ(from_data.GetGifData(0), bytes);
  // Both sources give the same stored bytes and the same frame table.
  EXPECT_EQ(State(from_path).frame_table, State(from_data).frame_table);
}

TEST(LoadGif, ReloadingFromItsOwnBytesIsSafe) {
  // The data view points into the reader's own copy, which a load replaces.
  GifReader reader = LoadedReader(ThreeFrames());
  // A reference into the reader's stored copy; the load below reads from it while replacing it.
  const Bytes& own = State(reader).gif_bytes;
  ASSERT_TRUE(reader.LoadGif(std::nullopt, ByteView(own)));
  EXPECT_EQ(reader.GetGifData(0), ThreeFrames());
  EXPECT_EQ(reader.GetGifInfo().FrameCount, 3);
}

TEST(LoadGif, SuccessClearsAnEarlierMessage) {
  GifReader reader;
  ASSERT_TRUE(reader.Create());
  // Fails with kNoPictureSource, leaving an error behind.
  EXPECT_FALSE(reader.LoadGif());
  const Bytes bytes = Minimal();
  EXPECT_TRUE(reader.LoadGif(std::nullopt, ByteView(bytes)));
  // The success replaces that error with kOk.
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
}

}  // namespace
