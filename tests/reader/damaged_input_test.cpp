// Damaged files: bytes flipped, cut off or set to extreme values. Every
// command must answer without reading or writing outside the file, and the
// answers must stay inside what the file can hold.
#include <gtest/gtest.h>

#include <random>

#include "moyuan/gif_reader.h"
#include "tests/support/bmp_view.h"
#include "tests/support/gif_builder.h"
#include "tests/support/reader_support.h"

using moyuan::ByteView;
using moyuan::Bytes;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

// A 12 x 9 file with three frames that holds most block kinds: global table, looping, comments,
// graphic control, application and plain text extensions, and a local interlaced table, so random
// damage can land in each of them.
Bytes Sample() {
  std::vector<std::uint8_t> pixels(12 * 9);
  // Index values run over 0-15 for a 4-bit code size; i = 13 gives (65 + 1) % 16 = 2.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 5 + i / 12) % 16);
  GifBuilder gif(12, 9, 0x83);
  gif.Table(16).Looping(4).Comment({"animation"});
  gif.Control(0x05, 20, 3).Comment({"one", "two"}).Image(12, 9, pixels, 0x00, 4);
  gif.Control(0x08, 30).Application("XMP DataXMP", {{1, 2, 3}}).Image(12, 9, pixels, 0xC2, 4, 1, 1);
  gif.PlainText({"text"}).Image(5, 3, std::vector<std::uint8_t>(15, 1), 0x80, 2);
  gif.Trailer();
  return gif.Data();
}

// Every query and edit is run on frames 0 through FrameCount + 1, one past each end, and results
// are checked against the file's bounds.
void Exercise(GifReader& reader, std::size_t file_size) {
  const auto info = reader.GetGifInfo();
  EXPECT_LE(info.exposition.size(), file_size);
  for (int frame = 0; frame <= info.FrameCount + 1; ++frame) {
    const auto frame_info = reader.GetFrameInfo(frame);
    // Only frames 1 to FrameCount exist; 0 and FrameCount + 1 must both give no info.
    EXPECT_EQ(frame_info.has_value(), frame >= 1 && frame <= info.FrameCount);
    if (frame_info) {
      EXPECT_LE(frame_info->exposition.size(), 255u);
    }
    for (int color : {0, 1, 3, 255}) {
      const std::int32_t value = reader.GetPalette(frame, static_cast<std::uint8_t>(color));
      // GetPalette answers -1 or a 24-bit colour, never anything wider.
      EXPECT_GE(value, -1);
      EXPECT_LE(value, 0xFFFFFF);
    }
    const Bytes data = reader.GetGifData(frame);
    // Frame 0 gives the whole file rather than a BMP, and an empty result is an allowed refusal.
    if (frame >= 1 && !data.empty()) {
      EXPECT_TRUE(ReadBmp(data).has_value()) << "frame " << frame;
    }
    // Edits also go to frames that do not exist, carrying a default FrameInfo, and these must not
    // write past the data.
    moyuan::FrameInfo edit = frame_info.value_or(moyuan::FrameInfo{});
    edit.DelayTime = 7;
    reader.SetFrameInfo(edit, frame);
    reader.SetPalette(frame, 2, 0x123456);
  }
  reader.SetGifInfo(info);
  EXPECT_EQ(reader.GetGifData(0).size(), file_size);  // edits never change the length
}

TEST(DamagedInput, FlippedBytesAndCuts) {
  const Bytes sample = Sample();
  {
    GifReader reader = LoadedReader(sample);
    ASSERT_EQ(reader.GetGifInfo().FrameCount, 3);
  }
  std::mt19937 random(2024);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = sample;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      // The 6-byte signature is never touched.
      const std::size_t at = 6 + random() % (bytes.size() - 6);
      // Beside 0, 255 and a random byte, the choices are the image separator, extension
      // introducer, trailer and the application block length, which redirect parsing.
      const std::uint8_t values[] = {0x00, 0xFF, 0x2C, 0x21, 0x3B, 0x0B, static_cast<std::uint8_t>(random())};
      bytes[at] = values[random() % 7];
    }
    // In a third of the rounds the file is also cut to between 34 bytes and one byte short of its
    // length.
    if (random() % 3 == 0) bytes.resize(34 + random() % (bytes.size() - 34));
    GifReader reader;
    ASSERT_TRUE(reader.Create());
    // The result of LoadGif is ignored: a damaged file may fail to load, and every command must
    // still answer.
    reader.LoadGif(std::nullopt, ByteView(bytes));
    Exercise(reader, bytes.size());
  }
}

TEST(DamagedInput, ExtremeDescriptorsAndTables) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"global table past the end", GifBuilder(1, 1, 0xF7).Raw(Bytes(30, 0)).Data()},
      {"local table past the end", GifBuilder(1, 1, 0x00).Raw({0x21, 0xFE, 3, 'a', 'b', 'c', 0}).Descriptor(9, 9, 0x87).Raw(Bytes(20, 0)).Data()},
      {"largest frame, no data", GifBuilder(1, 1, 0x00).Raw(Bytes(20, 0)).Descriptor(65535, 65535, 0).Raw({8}).Data()},
      {"sub-block lengths past the end", GifBuilder(1, 1, 0x00).Raw(Bytes(20, 0)).Descriptor(2, 2, 0).Raw({2, 255, 1, 2}).Data()},
      {"many control extensions", [] {
         GifBuilder g(1, 1, 0x00);
         // Two hundred graphic control extensions precede a single image.
         for (int i = 0; i < 200; ++i) g.Raw({0x21, 0xF9, 4, 0, 0, 0, 0, 4, 1, 2, 3, 4, 0});
         return g.Image(1, 1, {0}).Data();
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GifReader reader;
    ASSERT_TRUE(reader.Create());
    reader.LoadGif(std::nullopt, ByteView(c.bytes));
    Exercise(reader, c.bytes.size());
  }
}

}  // namespace
