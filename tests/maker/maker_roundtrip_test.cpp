// Round trips with GifMaker: compose, load, read back every setting and
// pixel; edit, save, reload.
#include <gtest/gtest.h>

#include "moyuan/gif_maker.h"
#include "moyuan/gif_reader.h"
#include "tests/support/bmp_view.h"
#include "tests/support/reader_support.h"

using moyuan::AnimationInfo;
using moyuan::ByteView;
using moyuan::Bytes;
using moyuan::FrameInfo;
using moyuan::GifMaker;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

using Rgb = std::array<std::uint8_t, 3>;

struct Picture {
  std::uint32_t width, height;
  std::vector<Rgb> pixels;  // top row first
};

// A few flat colours in bands, different per seed: well under 256 colours,
// each channel a multiple of 16, so the popularity palette keeps every one of
// them exactly.
Picture MakePicture(std::uint32_t width, std::uint32_t height, int seed) {
  Picture p{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // Band runs 0 to 6 and shifts by one every 3 columns and every 2 rows, so a picture has at
      // most 7 colours; e.g. x = 4, y = 3, seed 1 gives 1 + 1 + 1 = band 3.
      const int band = static_cast<int>((x / 3 + y / 2 + static_cast<std::uint32_t>(seed)) % 7);
      // Band 3 with seed 1 gives red 7 * 16 = 112, green 240 - 96 = 144 and blue 48; green never
      // drops below 48, since band stops at 6.
      p.pixels.push_back({static_cast<std::uint8_t>((band * 2 + seed) * 16 % 256),
                          static_cast<std::uint8_t>(240 - band * 32), static_cast<std::uint8_t>(seed * 48 % 256)});
    }
  return p;
}

// A 24-bit bottom-up BMP file of the picture.
Bytes ToBmp(const Picture& p) {
  // BMP rows are padded to a multiple of 4 bytes: width 31 needs 93 bytes and gets a stride of 96.
  const std::uint32_t stride = (p.width * 3 + 3) / 4 * 4;
  // 54 header bytes are the 14-byte file header plus the 40-byte info header; the zero fill
  // supplies the row padding and the header fields left unset.
  Bytes bmp(54 + stride * p.height, 0);
  // Writes little-endian, the byte order BMP fields use.
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, p.width);
  // A positive height marks the rows as stored bottom-up, which the loop below relies on.
  put32(22, p.height);
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, stride * p.height);
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const Rgb& c = p.pixels[y * p.width + x];
      // Picture row y goes to file row height - 1 - y, because the file keeps its bottom row
      // first.
      const std::size_t at = 54 + std::size_t{p.height - 1 - y} * stride + 3 * x;
      // BMP stores each pixel as blue, green, red, the reverse of Rgb.
      bmp[at] = c[2];
      bmp[at + 1] = c[1];
      bmp[at + 2] = c[0];
    }
  return bmp;
}

// The frame's colours as the reader extracts them.
std::vector<Rgb> Colors(GifReader& reader, int frame) {
  // ReadBmp is expected to return an 8-bit image whose indices address a colour table, as
  // SmallestStillPicture checks.
  const auto bmp = ReadBmp(reader.GetGifData(frame));
  EXPECT_TRUE(bmp.has_value());
  std::vector<Rgb> colors;
  // An unreadable frame yields an empty vector, so the caller's pixel comparison fails as well.
  if (!bmp) return colors;
  for (auto index : bmp->indices) colors.push_back(bmp->colors[index]);
  return colors;
}

class MakerRoundTrip : public ::testing::Test {
 protected:
  // Composes the pictures with the given settings and saves them.
  Bytes Compose(const AnimationInfo& info, const std::vector<std::pair<FrameInfo, Picture>>& frames) {
    GifMaker maker;
    EXPECT_TRUE(maker.Create(info));
    for (const auto& [frame, picture] : frames) {
      // The BMP is kept alive in this loop body until AddFrame has returned, because AddFrame
      // receives only a view of it.
      const Bytes bmp = ToBmp(picture);
      EXPECT_TRUE(maker.AddFrame(frame, std::nullopt, ByteView(bmp))) << maker.GetError();
    }
    // Every call saves to the same file, so the bytes are read back at once; a later Compose
    // overwrites the file but not the bytes already returned.
    const std::string path = dir_.File("composed.gif");
    EXPECT_TRUE(maker.SaveGif(path)) << maker.GetError();
    return ReadFile(path);
  }

  TempDir dir_;
};

TEST_F(MakerRoundTrip, EverySettingAndPixelComesBack) {
  AnimationInfo info;
  // 65535 and a delay of 50000 would become negative if read as signed 16-bit values.
  info.LoopCount = 65535;  // 16-bit fields come back whole, never negative
  info.exposition = "abc";
  std::vector<std::pair<FrameInfo, Picture>> frames;
  for (int i = 0; i < 3; ++i) {
    FrameInfo frame;
    frame.DelayTime = static_cast<std::uint16_t>(i == 2 ? 50000 : 10 + i);
    frame.Left = static_cast<std::uint16_t>(i);
    frame.Top = static_cast<std::uint16_t>(2 * i);
    frame.DisposalMethod = static_cast<std::uint8_t>(i);
    frame.Transparency = i == 1;
    frame.TransparencyIndex = 9;  // not written: the transparent index is 0
    frame.exposition = i == 2 ? "" : "frame " + std::to_string(i + 1);
    // Frames are 31, 32 and 33 pixels wide; the screen takes the first frame's width, hence the
    // expected 31.
    frames.push_back({frame, MakePicture(static_cast<std::uint32_t>(31 + i), 17, i + 1)});
  }
  const Bytes gif = Compose(info, frames);
  GifReader reader = LoadedReader(gif);

  const AnimationInfo back = reader.GetGifInfo();
  EXPECT_EQ(back.Width, 31);
  EXPECT_EQ(back.Depth, 17);
  EXPECT_TRUE(back.LOOP);
  EXPECT_EQ(back.LoopCount, 65535);
  EXPECT_EQ(back.exposition, "abc");
  EXPECT_EQ(back.FrameCount, 3);
  // Each picture has at most 7 colours, yet every table is reported with 256 entries.
  EXPECT_EQ(back.ColorNum, 256);
  for (int i = 0; i < 3; ++i) {
    const FrameInfo& sent = frames[static_cast<std::size_t>(i)].first;
    const Picture& picture = frames[static_cast<std::size_t>(i)].second;
    const FrameInfo got = reader.GetFrameInfo(i + 1).value();
    EXPECT_EQ(got.DelayTime, sent.DelayTime);
    EXPECT_EQ(got.Left, sent.Left);
    EXPECT_EQ(got.Top, sent.Top);
    EXPECT_EQ(got.DisposalMethod, sent.DisposalMethod);
    EXPECT_EQ(got.Transparency, sent.Transparency);
    EXPECT_EQ(got.TransparencyIndex, 0);
    EXPECT_EQ(got.Width, static_cast<std::uint16_t>(picture.width));
    EXPECT_EQ(got.Depth, 17);
    EXPECT_EQ(got.exposition, sent.exposition);
    EXPECT_EQ(got.ColorNum, 256);
    EXPECT_EQ(Colors(reader, i + 1), picture.pixels) << "frame " << i + 1;
  }
}

TEST_F(MakerRoundTrip, InterlacedCompositionGivesTheSamePictures) {
  AnimationInfo plain_info, laced_info;
  laced_info.Interlace = true;
  const std::vector<std::pair<FrameInfo, Picture>> frames = {{FrameInfo{}, MakePicture(20, 19, 1)},
                                                             {FrameInfo{}, MakePicture(20, 19, 2)}};
  GifReader plain = LoadedReader(Compose(plain_info, frames));
  GifReader laced = LoadedReader(Compose(laced_info, frames));
  for (int frame = 1; frame <= 2; ++frame) {
    // The interlaced frame must decode to the same indices and table as the plain one, not just to
    // the same colours.
    EXPECT_EQ(Colors(laced, frame), frames[static_cast<std::size_t>(frame - 1)].second.pixels);
    EXPECT_EQ(laced.GetGifData(frame), plain.GetGifData(frame));
  }
}

TEST_F(MakerRoundTrip, SingleFrameIsAStillPicture) {
  AnimationInfo info;
  info.exposition = "still";
  FrameInfo frame;
  frame.Left = 4;
  frame.exposition = "not written";
  const Picture picture = MakePicture(13, 6, 3);
  GifReader reader = LoadedReader(Compose(info, {{frame, picture}}));
  EXPECT_EQ(reader.GetGifInfo().FrameCount, 1);
  EXPECT_EQ(reader.GetGifInfo().exposition, "still");
  // With one frame the loop setting is dropped, although LoopCount was left at its default.
  EXPECT_FALSE(reader.GetGifInfo().LOOP);
  // The single frame is recorded at 781: 13 bytes of header and screen descriptor, plus 768 bytes
  // for a 256-entry global table of 3-byte colours.
  EXPECT_EQ(State(reader).frame_table, (std::vector<std::uint32_t>{13 + 768}));
  const FrameInfo back = reader.GetFrameInfo(1).value();
  EXPECT_EQ(back.Left, 0);
  EXPECT_EQ(back.DelayTime, 0);
  EXPECT_EQ(back.exposition, "");
  // The frame was stored without a table of its own, so GetPalette fails and sets the error code.
  EXPECT_EQ(reader.GetPalette(1, 0), -1);
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kNoLocalPalette);
  EXPECT_EQ(Colors(reader, 1), picture.pixels);
}

TEST_F(MakerRoundTrip, EditSaveReload) {
  AnimationInfo info;
  info.LoopCount = 5;
  const Picture a = MakePicture(16, 8, 1), b = MakePicture(16, 8, 2);
  const Bytes original = Compose(info, {{FrameInfo{}, a}, {FrameInfo{}, b}});
  GifReader reader = LoadedReader(original);

  AnimationInfo animation = reader.GetGifInfo();
  animation.LoopCount = 0;
  ASSERT_TRUE(reader.SetGifInfo(animation));
  FrameInfo frame = reader.GetFrameInfo(2).value();
  frame.DelayTime = 10;
  frame.DisposalMethod = 2;
  frame.Transparency = true;
  frame.TransparencyIndex = 7;
  ASSERT_TRUE(reader.SetFrameInfo(frame, 2));
  const std::int32_t old = reader.GetPalette(1, 0);
  ASSERT_TRUE(reader.SetPalette(1, 0, 0x00FF00FF));

  const std::string path = dir_.File("edited.gif");
  ASSERT_TRUE(reader.SaveGif(path));
  const Bytes saved = ReadFile(path);
  // The edits rewrite bytes in place: the size must not change, and only a handful of bytes may
  // differ.
  ASSERT_EQ(saved.size(), original.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) changed += saved[i] != original[i];
  EXPECT_LE(changed, 2u + 3u + 3u);  // loop count, control fields, one colour

  GifReader again = LoadedReader(saved);
  EXPECT_EQ(again.GetGifInfo().LoopCount, 0);
  const FrameInfo back = again.GetFrameInfo(2).value();
  EXPECT_EQ(back.DelayTime, 10);
  EXPECT_EQ(back.DisposalMethod, 2);
  EXPECT_TRUE(back.Transparency);
  // Like the maker, the saved file ignores the requested index 7 and keeps 0 as the transparent
  // index.
  EXPECT_EQ(back.TransparencyIndex, 0);
  EXPECT_EQ(again.GetPalette(1, 0), 0x00FF00FF);
  // Checks that the palette write really changed the colour, so that the check above proves
  // something.
  EXPECT_NE(old, 0x00FF00FF);
  // Frame 2's pixels survive even though its control fields were rewritten.
  EXPECT_EQ(Colors(again, 2), b.pixels);
}

TEST_F(MakerRoundTrip, SmallestStillPicture) {
  // One 1 x 1 black frame: 799 bytes whose image data is 08 04 00 01 04 04 00.
  const Bytes gif = Compose(AnimationInfo{}, {{FrameInfo{}, Picture{1, 1, {{0, 0, 0}}}}});
  ASSERT_EQ(gif.size(), 799u);
  GifReader reader = LoadedReader(gif);
  const auto bmp = ReadBmp(reader.GetGifData(1));
  ASSERT_TRUE(bmp.has_value());
  EXPECT_EQ(bmp->bpp, 8u);
  // Pixel rows start after the 54 header bytes and a 256-entry table of 4-byte colours: 54 + 1024
  // = 1078.
  EXPECT_EQ(bmp->rows_at, 1078u);
  EXPECT_EQ(bmp->indices, (std::vector<std::uint8_t>{0}));
}

}  // namespace
