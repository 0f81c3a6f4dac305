// SaveGif of the reader and GetGifData(0): the loaded bytes with every edit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "gif/util/file_io.h"
#include "moyuan/gif_reader.h"
#include "tests/support/gif_builder.h"
#include "tests/support/reader_support.h"

using moyuan::Bytes;
using moyuan::FrameInfo;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

// Two 4x4 frames with a looping extension (count 0); frame 2 has a comment "hi" between its
// control extension and its image, and a 4-entry local table.
Bytes TwoFrames() {
  GifBuilder gif(4, 4, 0x81);
  gif.Table(4).Looping(0).Control(0, 5).Image(4, 4, std::vector<std::uint8_t>(16, 2));
  gif.Control(0, 6).Comment({"hi"}).Image(4, 4, std::vector<std::uint8_t>(16, 3), 0x81).Trailer();
  return gif.Data();
}

TEST(ReaderSave, UneditedFileIsWrittenByteForByte) {
  TempDir dir;
  const Bytes bytes = TwoFrames();
  WriteFile(dir.File("in.gif"), bytes);
  GifReader reader;
  ASSERT_TRUE(reader.Create());
  // Loads from a path rather than from memory as LoadedReader does.
  ASSERT_TRUE(reader.LoadGif(dir.File("in.gif")));
  ASSERT_TRUE(reader.SaveGif(dir.File("out.gif")));
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
  EXPECT_EQ(ReadFile(dir.File("out.gif")), bytes);
}

TEST(ReaderSave, EditsReachTheSavedFileAndGetGifData) {
  TempDir dir;
  GifReader reader = LoadedReader(TwoFrames());
  FrameInfo frame = reader.GetFrameInfo(2).value();
  frame.DelayTime = 99;
  ASSERT_TRUE(reader.SetFrameInfo(frame, 2));
  ASSERT_TRUE(reader.SetPalette(2, 1, 0xABCDEF));
  ASSERT_TRUE(reader.SaveGif(dir.File("out.gif")));
  const Bytes saved = ReadFile(dir.File("out.gif"));
  // GetGifData(0) returns exactly the bytes that SaveGif wrote.
  EXPECT_EQ(saved, reader.GetGifData(0));
  EXPECT_NE(saved, TwoFrames());
  GifReader again = LoadedReader(saved);
  EXPECT_EQ(again.GetFrameInfo(2).value().DelayTime, 99);
  EXPECT_EQ(again.GetPalette(2, 1), 0xABCDEF);
  // Edits made through the queries leave frame 2's comment in place.
  EXPECT_EQ(again.GetFrameInfo(2).value().exposition, "hi");
}

TEST(ReaderSave, FailuresKeepTheObjectAndTheTarget) {
  TempDir dir;
  GifReader reader = LoadedReader(TwoFrames());
  ASSERT_TRUE(reader.SetPalette(0, 0, 0x010203));
  // A missing parent folder gives the ENOENT message, and SaveGif does not create that folder.
  EXPECT_FALSE(reader.SaveGif(dir.File("missing/out.gif")));
  EXPECT_EQ(reader.GetError(), moyuan::fileio::DescribeError(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));

  std::filesystem::create_directory(dir.File("folder.gif"));
  // A directory target gives the EISDIR message and is left as a directory.
  EXPECT_FALSE(reader.SaveGif(dir.File("folder.gif")));
  EXPECT_EQ(reader.GetError(), moyuan::fileio::DescribeError(EISDIR));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.gif")));

  // The edits are still there and a later save works.
  EXPECT_EQ(reader.GetPalette(0, 0), 0x010203);
  ASSERT_TRUE(reader.SaveGif(dir.File("out.gif")));
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
}

TEST(ReaderSave, ReplacesAnExistingFileWhole) {
  TempDir dir;
  const std::string target = dir.File("target.gif");
  // The 5000-byte file is longer than the GIF, so a save that only overwrote the start would leave
  // a tail.
  WriteFile(target, Bytes(5000, 0x55));
  ::chmod(target.c_str(), 0640);
  GifReader reader = LoadedReader(TwoFrames());
  ASSERT_TRUE(reader.SaveGif(target));
  EXPECT_EQ(ReadFile(target), TwoFrames());
  // The 0640 mode set before the save is still there afterwards.
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(ReaderSave, DamagedFileIsSavedAsLoaded) {
  TempDir dir;
  GifBuilder gif(4, 4, 0x81);
  // A comment followed by 0x21 0x02 0x00 and 0x3B; this load fails with kFileDamaged.
  gif.Table(4).Comment({"before the damage"}).Raw({0x21, 0x02, 0x00, 0x3B});
  GifReader reader;
  ASSERT_TRUE(reader.Create());
  ASSERT_FALSE(reader.LoadGif(std::nullopt, moyuan::ByteView(gif.Data())));
  ASSERT_EQ(reader.ErrorCode(), moyuan::Error::kFileDamaged);
  ASSERT_TRUE(reader.SaveGif(dir.File("out.gif")));
  // The saved bytes are exactly the bytes that were loaded.
  EXPECT_EQ(ReadFile(dir.File("out.gif")), gif.Data());
}

}  // namespace
