// A GIF handed to AddFrame is decoded straight into true colour. It must
// give exactly the picture of its first frame as GifReader extracts it (the
// frame's BMP, its transparent entry painted black), whatever the frame's
// depth, table, interlacing or damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gif/picture/picture.h"
#include "moyuan/gif_reader.h"
#include "tests/support/gif_builder.h"

namespace {

using moyuan::Bytes;
using moyuan::picture::DecodePicture;
using moyuan::picture::DecodeStatus;
using moyuan::picture::TrueColorImage;
using moyuan::testing::GifBuilder;

// The picture the way it used to be made: frame 1 as a BMP, decoded again.
DecodeStatus ThroughBmp(const Bytes& gif, TrueColorImage& out, Bytes& bmp) {
  moyuan::GifReader reader;
  if (!reader.Create() || !reader.LoadGif(std::nullopt, gif)) return DecodeStatus::kNotAPicture;
  if (reader.GetGifInfo().FrameCount < 1) return DecodeStatus::kNotAPicture;
  const moyuan::FrameInfo frame = reader.GetFrameInfo(1).value();
  bmp = reader.GetGifData(1);
  if (bmp.empty()) return DecodeStatus::kNotAPicture;
  if (frame.Transparency) {
    const std::uint32_t rows_at = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16) | (std::uint32_t{bmp[13]} << 24);
    const std::size_t entry = 54 + 4 * std::size_t{frame.TransparencyIndex};
    if (entry + 4 <= rows_at) bmp[entry] = bmp[entry + 1] = bmp[entry + 2] = 0;
  }
  return DecodePicture(bmp, out);
}

std::vector<std::uint8_t> Pattern(std::size_t count, unsigned modulo, unsigned seed = 0) {
  std::vector<std::uint8_t> pixels(count);
  for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + seed + i / 5) % modulo);
  return pixels;
}

Bytes Cut(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

TEST(GifPicture, SameAsTheExtractedFrame) {
  struct Case {
    std::string name;
    Bytes gif;
    DecodeStatus status = DecodeStatus::kOk;
  };
  const Bytes eight_bit = GifBuilder(7, 3, 0xF7).Table(256).Image(7, 3, Pattern(21, 256), 0, 8).Trailer().Data();
  const Bytes interlaced = GifBuilder(5, 11, 0x81)
                               .Table(4)
                               .Control(0x01, 0, 2)
                               .Image(5, 11, Pattern(55, 16), 0xC3, 4)
                               .Trailer()
                               .Data();
  // Files that fail for their frame, not for being shorter than any GIF.
  const std::string k_pad = "long enough to be a GIF";
  const Case cases[] = {
      {"8 bits, global table, padded rows", eight_bit},
      {"1 bit, 9 wide",
       GifBuilder(9, 2, 0x80).Table(2).Image(9, 2, Pattern(18, 2)).Trailer().Data()},
      {"interlaced, local 16 over global 4, transparent 2", interlaced},
      {"no table anywhere, 4 bits: default colours",
       GifBuilder(6, 2, 0x03).Image(6, 2, Pattern(12, 16), 0, 4).Trailer().Data()},
      {"no table anywhere, 1 bit",
       GifBuilder(9, 5, 0x00).Image(9, 5, Pattern(45, 2)).Trailer().Data()},
      {"no table anywhere, 8 bits: grey ramp",
       GifBuilder(4, 4, 0x07).Image(4, 4, Pattern(16, 256), 0, 8).Trailer().Data()},
      {"indices past an 8-colour table",
       GifBuilder(5, 5, 0x82).Table(8).Image(5, 5, Pattern(25, 256), 0, 8).Trailer().Data()},
      {"transparent index past the table",
       GifBuilder(4, 2, 0x81).Table(4).Control(0x01, 0, 200).Image(4, 2, Pattern(8, 4)).Trailer().Data()},
      {"transparent flag off",
       GifBuilder(4, 2, 0x81).Table(4).Control(0x00, 0, 1).Image(4, 2, Pattern(8, 4)).Trailer().Data()},
      {"data cut short: unfinished rows",
       Cut(eight_bit, eight_bit.size() - 12)},
      {"frame smaller than the screen, offset",
       GifBuilder(20, 20, 0x81).Table(4).Image(3, 2, Pattern(6, 4), 0, 2, 5, 7).Trailer().Data()},
      {"second frame ignored",
       GifBuilder(2, 2, 0x81).Table(4).Image(2, 2, {1, 2, 3, 0}).Image(2, 2, {3, 3, 3, 3}).Trailer().Data()},
      {"zero-sized frame",
       GifBuilder(2, 2, 0x81).Table(4).Comment({k_pad}).Descriptor(0, 2).Raw({0x02, 0x00}).Trailer().Data(),
       DecodeStatus::kNotAPicture},
      {"descriptor cut off",
       Cut(GifBuilder(2, 2, 0x81).Table(4).Comment({k_pad}).Descriptor(2, 2).Data(), 13 + 12 + 4 + k_pad.size() + 6),
       DecodeStatus::kNotAPicture},
      {"no frames",
       GifBuilder(2, 2, 0x81).Table(4).Comment({k_pad}).Trailer().Data(),
       DecodeStatus::kNotAPicture},
      {"damaged block",
       GifBuilder(2, 2, 0x81).Table(4).Comment({k_pad}).Raw({0x77}).Image(2, 2, {1, 2, 3, 0}).Trailer().Data(),
       DecodeStatus::kNotAPicture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrueColorImage direct, expected;
    Bytes bmp;
    const DecodeStatus status = DecodePicture(c.gif, direct);
    EXPECT_EQ(status, c.status);
    ASSERT_EQ(status, ThroughBmp(c.gif, expected, bmp));
    if (status != DecodeStatus::kOk) continue;
    ASSERT_EQ(direct.width, expected.width);
    ASSERT_EQ(direct.height, expected.height);
    for (std::uint32_t y = 0; y < direct.height; ++y) {
      const std::vector<std::uint8_t> got(direct.Row(y), direct.Row(y) + 3 * direct.width);
      const std::vector<std::uint8_t> want(expected.Row(y), expected.Row(y) + 3 * expected.width);
      EXPECT_EQ(got, want) << "row " << y << " from the bottom";
    }
  }
}

// An index beyond the frame's table is black in the picture, as the
// composer and the frame's BMP show it (never another entry of the table).
TEST(GifPicture, IndicesBeyondTheTableAreBlack) {
  // Table: red, blue; pixels 0, 1, 2, 3.
  const Bytes gif = GifBuilder(4, 1, 0x80).Raw({255, 0, 0, 0, 0, 255}).Image(4, 1, {0, 1, 2, 3}).Trailer().Data();
  TrueColorImage out;
  ASSERT_EQ(DecodePicture(gif, out), DecodeStatus::kOk);
  ASSERT_EQ(out.width, 4u);
  const std::vector<std::uint8_t> row(out.Row(0), out.Row(0) + 12);  // blue, green, red
  EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The statuses a caller turns into messages: a frame too large for a GIF
// picture is refused before its pixels are made.
TEST(GifPicture, RefusesWhatCannotBeAFrame) {
  TrueColorImage out;
  EXPECT_EQ(DecodePicture(GifBuilder(2, 2, 0x81).Table(4).Trailer().Data(), out), DecodeStatus::kNotAPicture);
  // 65535 x 65535 from a few bytes of data.
  const Bytes huge = GifBuilder(1, 1, 0x81).Table(4).Image(65535, 65535, {0}).Trailer().Data();
  EXPECT_EQ(DecodePicture(huge, out), DecodeStatus::kTooLarge);
}

}  // namespace
