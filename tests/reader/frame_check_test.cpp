// Frames whose image data is damaged: cut off with the end of the file,
// ended early by their own terminator, or holding LZW codes the decoder
// has to guess. They still show what decodes (GetGifData, the composer);
// CheckFrame and the composer's Complete() and Damage() say what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "moyuan/gif_composer.h"
#include "moyuan/gif_reader.h"
#include "tests/support/bmp_view.h"
#include "tests/support/gif_builder.h"
#include "tests/support/reader_support.h"

using moyuan::Bytes;
using moyuan::Error;
using moyuan::GifComposer;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

// 16-colour noise that compresses badly, so that each frame's data is a few
// KB and a cut of 300 bytes ends inside the last frame.
std::vector<std::uint8_t> Noise(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> pixels(count);
  std::uint32_t state = seed;
  for (auto& p : pixels) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<std::uint8_t>(state >> 28);
  }
  return pixels;
}

// What the composer says of each frame, in order.
std::vector<Error> ComposerDamage(const GifReader& reader) {
  GifComposer composer(reader);
  std::vector<Error> damage;
  while (composer.Next()) {
    EXPECT_EQ(composer.Complete(), composer.Damage() == Error::kOk);
    damage.push_back(composer.Damage());
  }
  EXPECT_EQ(composer.ErrorCode(), Error::kOk);
  return damage;
}

// CheckFrame of every frame, as codes.
std::vector<Error> ReaderChecks(GifReader& reader) {
  std::vector<Error> checks;
  for (std::int32_t n = 1; n <= reader.GetGifInfo().FrameCount; ++n) {
    const bool whole = reader.CheckFrame(n);
    EXPECT_EQ(whole, reader.ErrorCode() == Error::kOk) << "frame " << n;
    checks.push_back(reader.ErrorCode());
  }
  return checks;
}

// A 2-frame animation with the last 300 bytes cut off: it loads (viewers
// show it), frame 1 is whole, frame 2 is reported as incomplete and still
// gives the rows its data holds.
TEST(FrameCheck, CutOffFileSaysWhichFrameIsIncomplete) {
  const auto first = Noise(64 * 64, 1);
  const auto second = Noise(64 * 64, 2);
  GifBuilder gif(64, 64, 0x83);
  gif.Table(16).Looping(0).Control(0, 10).Image(64, 64, first, 0, 4).Control(0, 10).Image(64, 64, second, 0, 4);
  const Bytes whole = gif.Trailer().Data();
  Bytes cut = whole;
  cut.resize(cut.size() - 300);

  GifReader reader = LoadedReader(cut);
  ASSERT_EQ(reader.GetGifInfo().FrameCount, 2);
  EXPECT_TRUE(reader.CheckFrame(1));
  EXPECT_EQ(reader.ErrorCode(), Error::kOk);
  EXPECT_FALSE(reader.CheckFrame(2));
  EXPECT_EQ(reader.ErrorCode(), Error::kFrameIncomplete);
  EXPECT_EQ(reader.GetError(), "帧的图像数据不完整");
  EXPECT_EQ(ComposerDamage(reader), (std::vector<Error>{Error::kOk, Error::kFrameIncomplete}));

  // The frame still comes out: its first rows as in the whole file, the
  // rows the data does not reach in colour 0.
  const Bytes bmp = reader.GetGifData(2);
  ASSERT_FALSE(bmp.empty());
  const auto view = ReadBmp(bmp);
  ASSERT_TRUE(view.has_value());
  EXPECT_TRUE(std::equal(second.begin(), second.begin() + 64 * 8, view->indices.begin()));
  EXPECT_EQ(view->indices.back(), 0);
  // The file uncut is whole.
  GifReader uncut = LoadedReader(whole);
  EXPECT_EQ(ReaderChecks(uncut), (std::vector<Error>{Error::kOk, Error::kOk}));
}

// Each kind of image data against what CheckFrame and the composer say.
TEST(FrameCheck, EachKindOfDamage) {
  struct Case {
    const char* name;
    Bytes gif;
    Error expected;
  };
  const auto picture = Noise(16, 3);
  const auto image = [](const Bytes& data, std::uint16_t width = 4, std::uint16_t height = 4) {
    return GifBuilder(4, 4, 0x83).Table(16).Descriptor(width, height).Raw(data).Trailer().Data();
  };
  GifBuilder lost(2, 2, 0x81);
  lost.Table(4).Control(0, 1).Image(2, 2, {1, 1, 1, 1}).Control(0, 1).Control(0, 1);
  const Case cases[] = {
      {"whole", image(EncodeLzw(picture, 4)), Error::kOk},
      {"full table, deferred clear",
       GifBuilder(64, 64, 0x83).Table(16).Descriptor(64, 64).Raw(EncodeLzw(Noise(4096, 4), 4, false)).Trailer().Data(),
       Error::kOk},
      {"no clear code at the start", image(PackCodes(4, {{1, 5}, {2, 5}, {3, 5}, {4, 5}, {17, 5}}), 4, 1), Error::kOk},
      {"no end code", image(PackCodes(4, {{16, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}), 4, 1), Error::kOk},
      {"zero-sized frame", image(EncodeLzw({1}, 4), 0, 4), Error::kOk},
      {"terminator before the last pixel", image(PackCodes(4, {{16, 5}, {1, 5}, {2, 5}}), 4, 1),
       Error::kFrameIncomplete},
      {"end code before the last pixel", image(PackCodes(4, {{16, 5}, {1, 5}, {17, 5}, {2, 5}}), 4, 1),
       Error::kFrameIncomplete},
      {"data cut with the file", [&] {
         Bytes b = image(EncodeLzw(picture, 4));
         b.resize(b.size() - 4);
         return b;
       }(), Error::kFrameIncomplete},
      {"largest frame, a pixel of data", image(EncodeLzw({1}, 4), 65535, 65535), Error::kFrameIncomplete},
      {"code above the next free one", image(PackCodes(4, {{16, 5}, {1, 5}, {20, 5}, {17, 5}}), 3, 1),
       Error::kFrameBadCode},
      {"undefined code right after clear", image(PackCodes(4, {{16, 5}, {18, 5}, {1, 5}, {17, 5}}), 2, 1),
       Error::kFrameBadCode},
      {"minimum code size 12", image(PackCodes(12, {{4096, 13}, {1, 13}, {4097, 13}}), 1, 1), Error::kFrameBadCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifReader reader = LoadedReader(c.gif);
    ASSERT_EQ(reader.GetGifInfo().FrameCount, 1);
    EXPECT_EQ(ReaderChecks(reader), std::vector<Error>{c.expected});
    if (c.name != std::string("largest frame, a pixel of data")) {  // too large a screen to compose
      EXPECT_EQ(ComposerDamage(reader), std::vector<Error>{c.expected});
    }
    // GetGifData keeps its own answer: kOk for a BMP, whatever the data.
    if (!reader.GetGifData(1).empty()) {
      EXPECT_EQ(reader.ErrorCode(), Error::kOk);
    }
    EXPECT_EQ(ReaderChecks(reader), std::vector<Error>{c.expected});
  }

  // Frames whose image descriptor is missing (two extensions without an image).
  GifReader reader = LoadedReader(lost.Data());
  EXPECT_EQ(ReaderChecks(reader), (std::vector<Error>{Error::kOk, Error::kFrameDamaged, Error::kFrameDamaged}));
}

// The reproducer of a code beyond the table: every frame is composed (the
// lenient reading stays for viewing), and the damaged one is named alike by
// the reader and the composer.
TEST(FrameCheck, InvalidCodeFixture) {
  const Bytes gif = ReadFile(HostileFile("invalid-lzw-code.gif"));
  ASSERT_FALSE(gif.empty());
  GifReader reader = LoadedReader(gif);
  const std::vector<Error> checks = ReaderChecks(reader);
  EXPECT_EQ(ComposerDamage(reader), checks);
  EXPECT_NE(std::find(checks.begin(), checks.end(), Error::kFrameBadCode), checks.end());
}

TEST(FrameCheck, FramesThatDoNotExist) {
  GifBuilder gif(2, 1, 0x81);
  gif.Table(4).Image(2, 1, {1, 2}).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  for (int frame : {-1, 0, 2}) {
    EXPECT_FALSE(reader.CheckFrame(frame));
    EXPECT_EQ(reader.ErrorCode(), Error::kFrameOutOfRange);
  }
  GifReader empty;
  EXPECT_FALSE(empty.CheckFrame(1));
  EXPECT_EQ(empty.ErrorCode(), Error::kNotCreated);
  ASSERT_TRUE(empty.Create());
  EXPECT_FALSE(empty.CheckFrame(1));
  EXPECT_EQ(empty.ErrorCode(), Error::kNotLoaded);
}

}  // namespace
