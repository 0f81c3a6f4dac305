// What ends up in the saved GIF, read back with GifReader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "moyuan/gif_reader.h"
#include "tests/app/recorder_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace moyuan::app::testing {
namespace {

using moyuan::testing::ReadFile;

// A screen of 16 x 16 blocks of few colours, so that every colour of a
// frame gets its own palette entry.
Rgb Blocks(std::int32_t x, std::int32_t y) {
  const int block = (x / 16 + 3 * (y / 16)) % 50;
  return {static_cast<std::uint8_t>(block * 5), static_cast<std::uint8_t>(255 - block * 3), 90};
}

class ComposedAnimation : public RecorderTest {
 protected:
  void SetUp() override {
    platform_.pixel = Blocks;
    recorder_.OnMainWindowCreated();
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Record(int ticks) {
    StartAfresh(recorder_, platform_);
    for (int i = 0; i < ticks; ++i) {
      platform_.pointer = {150 + 10 * i, 120};
      recorder_.CaptureFrame();
    }
  }
  bool Save(const std::string& name) {
    platform_.save_answers.push_back(Path(name));
    const std::size_t before = platform_.messages.size();
    recorder_.StopAndSave();
    return platform_.messages.size() == before;
  }
  // Frame count, or -1 when the file is no GIF the reader can load.
  int FrameCount(const std::string& name, GifReader& reader) {
    if (!reader.Create() || !reader.LoadGif(Path(name))) return -1;
    return reader.GetGifInfo().FrameCount;
  }

  moyuan::testing::TempDir dir_;
};

TEST_F(ComposedAnimation, SavedFileIsALoopingGifOfTheFrameSize) {
  SetRect(100, 100, 420, 340);
  platform_.boxes[EditBox::kDelay] = "10";
  Record(3);
  ASSERT_TRUE(Save("a.gif"));
  const Bytes gif = ReadFile(Path("a.gif"));
  ASSERT_GE(gif.size(), 13u);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  EXPECT_EQ(gif[6] | gif[7] << 8, 320);
  EXPECT_EQ(gif[8] | gif[9] << 8, 240);
  EXPECT_NE(std::string(gif.begin(), gif.end()).find("NETSCAPE2.0"), std::string::npos);

  GifReader reader;
  const int frames = FrameCount("a.gif", reader);
  ASSERT_GE(frames, 0) << reader.GetError();
  EXPECT_EQ(frames, 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(reader.GetFrameInfo(i).value().DelayTime, 10) << "frame " << i;
  // The last frame decodes to the last picture handed over, each colour
  // cut to the 4 bits a component that the frame's palette keeps.
  const Bytes last = reader.GetGifData(3);
  const auto cut = [](Rgb c) {
    return Rgb{static_cast<std::uint8_t>(c.r & 0xF0), static_cast<std::uint8_t>(c.g & 0xF0),
               static_cast<std::uint8_t>(c.b & 0xF0)};
  };
  for (std::int32_t y = 0; y < 240; ++y) {
    for (std::int32_t x = 0; x < 320; ++x) {
      ASSERT_EQ(BmpPixel(last, x, y), cut(BmpPixel(Frame(), x, y))) << x << "," << y;
    }
  }
}

TEST_F(ComposedAnimation, OnlyFramesAfterTheLastStartAreKept) {
  SetRect(0, 0, 64, 48);
  Record(4);
  Record(2);
  ASSERT_TRUE(Save("b.gif"));
  GifReader reader;
  const int frames = FrameCount("b.gif", reader);
  ASSERT_GE(frames, 0) << reader.GetError();
  EXPECT_EQ(frames, 2);
}

TEST_F(ComposedAnimation, CancelOrFailureKeepsTheAnimationForAnotherSave) {
  SetRect(0, 0, 64, 48);
  Record(3);
  platform_.save_answers = {std::nullopt};
  recorder_.StopAndSave();
  EXPECT_FALSE(Save("missing-folder/c.gif"));
  ASSERT_EQ(platform_.messages.size(), 1u);
  EXPECT_EQ(platform_.messages[0].second.rfind("保存失败：", 0), 0u);
  EXPECT_GT(platform_.messages[0].second.size(), std::string("保存失败：").size());
  ASSERT_TRUE(Save("c.gif"));
  ASSERT_TRUE(Save("c2.gif"));  // saved frames stay too
  EXPECT_EQ(ReadFile(Path("c.gif")), ReadFile(Path("c2.gif")));
  GifReader reader;
  const int frames = FrameCount("c.gif", reader);
  ASSERT_GE(frames, 0) << reader.GetError();
  EXPECT_EQ(frames, 3);
}

TEST_F(ComposedAnimation, StopWithoutRecordingWritesNoFile) {
  EXPECT_FALSE(Save("d.gif"));
  EXPECT_FALSE(std::filesystem::exists(Path("d.gif")));
}

}  // namespace
}  // namespace moyuan::app::testing
