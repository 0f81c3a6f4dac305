// The handle's lifecycle and what every command does before a file is loaded.
#include <gtest/gtest.h>

#include <filesystem>

#include "gif/reader/reader_object.h"
#include "moyuan/gif_reader.h"
#include "tests/support/gif_builder.h"
#include "tests/support/reader_support.h"

using moyuan::AnimationInfo;
using moyuan::FrameInfo;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

// Every field of an AnimationInfo from a reader with nothing loaded must be zero, empty or false.
void ExpectZeroAnimation(const AnimationInfo& info) {
  EXPECT_EQ(info.Width, 0);
  EXPECT_EQ(info.Depth, 0);
  EXPECT_FALSE(info.LOOP);
  EXPECT_EQ(info.LoopCount, 0);
  EXPECT_EQ(info.BgColorIndex, 0);
  EXPECT_EQ(info.exposition, "");
  EXPECT_EQ(info.FrameCount, 0);
  EXPECT_EQ(info.ColorNum, 0);
  EXPECT_FALSE(info.Interlace);
}

// A 2 x 2 frame with a 2-entry global table, rebuilt on each call so tests can compare against
// fresh bytes.
moyuan::Bytes SmallGif() {
  GifBuilder gif(2, 2, 0x80);
  gif.Table(2).Image(2, 2, {0, 1, 1, 0}).Trailer();
  return gif.Data();
}

// A new reader reports kNotCreated until Create, and Clear returns it to that state.
TEST(ReaderHandle, GetErrorFollowsTheLifecycle) {
  GifReader reader;
  EXPECT_FALSE(reader.IsCreated());
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kNotCreated);
  ASSERT_TRUE(reader.Create());
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
  reader.Clear();
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kNotCreated);
  reader.Clear();  // twice: nothing happens
  EXPECT_FALSE(reader.IsCreated());
}

// Without Create, each command fails with its empty answer, writes no file, and the code stays
// kNotCreated.
TEST(ReaderHandle, EmptyHandleAnswersFailureAndKeepsNoMessage) {
  TempDir dir;
  GifReader reader;
  const auto gif = SmallGif();
  // Even valid GIF data is refused by a reader that was never created.
  EXPECT_FALSE(reader.LoadGif(std::nullopt, moyuan::ByteView(gif)));
  ExpectZeroAnimation(reader.GetGifInfo());
  EXPECT_FALSE(reader.SetGifInfo(AnimationInfo{}));
  EXPECT_FALSE(reader.GetFrameInfo(1).has_value());
  EXPECT_FALSE(reader.SetFrameInfo(FrameInfo{}, 1));
  // GetPalette answers -1 for failure.
  EXPECT_EQ(reader.GetPalette(0, 0), -1);
  EXPECT_FALSE(reader.SetPalette(0, 0, 0));
  EXPECT_TRUE(reader.GetGifData(0).empty());
  EXPECT_FALSE(reader.SaveGif(dir.File("out.gif")));
  // A failing SaveGif must leave no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.gif")));
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kNotCreated);
}

// After Create but before any load, each command must fail with kNotLoaded.
TEST(ReaderHandle, EveryCommandNeedsALoadedFile) {
  TempDir dir;
  GifReader reader;
  ASSERT_TRUE(reader.Create());
  const auto expect_not_loaded = [&](const char* what) {
    EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kNotLoaded) << what;
    reader.Create();  // fresh object, empty LastError, for the next command
  };
  ExpectZeroAnimation(reader.GetGifInfo());
  expect_not_loaded("GetGifInfo");
  EXPECT_FALSE(reader.SetGifInfo(AnimationInfo{}));
  expect_not_loaded("SetGifInfo");
  EXPECT_FALSE(reader.GetFrameInfo(1).has_value());
  expect_not_loaded("GetFrameInfo");
  EXPECT_FALSE(reader.SetFrameInfo(FrameInfo{}, 1));
  expect_not_loaded("SetFrameInfo");
  EXPECT_EQ(reader.GetPalette(0, 0), -1);
  expect_not_loaded("GetPalette");
  EXPECT_FALSE(reader.SetPalette(0, 0, 0));
  expect_not_loaded("SetPalette");
  EXPECT_TRUE(reader.GetGifData(0).empty());
  expect_not_loaded("GetGifData");
  EXPECT_FALSE(reader.SaveGif(dir.File("out.gif")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.gif")));
  expect_not_loaded("SaveGif");
}

TEST(ReaderHandle, CreateOnALoadedReaderStartsEmpty) {
  GifReader reader = LoadedReader(SmallGif());
  ASSERT_EQ(reader.GetGifInfo().FrameCount, 1);
  ASSERT_TRUE(reader.Create());
  // Create drops the loaded file: the internal state is unloaded and the frame table is empty.
  EXPECT_FALSE(State(reader).loaded);
  EXPECT_TRUE(State(reader).frame_table.empty());
  EXPECT_TRUE(reader.GetGifData(0).empty());
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kNotLoaded);
}

TEST(ReaderHandle, MovedHandleKeepsTheLoadedFile) {
  GifReader first = LoadedReader(SmallGif());
  // The moved-to handle answers from the same loaded file.
  GifReader second = std::move(first);
  EXPECT_EQ(second.GetGifInfo().FrameCount, 1);
  EXPECT_EQ(second.GetGifData(0), SmallGif());
}

}  // namespace
