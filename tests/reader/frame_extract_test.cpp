// GetGifData of a frame: the BMP layout, the choice of bits per pixel and
// colour table, row order, interlacing and the size limits.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "gif/reader/frame_palette.h"
#include "gif/util/file_io.h"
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

// Fills count pixels with (i * 7 + i / 5) % modulo, so neighbours differ and every value stays
// below the table size; for i = 5 and modulo 256 that gives 36.
std::vector<std::uint8_t> Ramp(std::size_t count, unsigned modulo) {
  std::vector<std::uint8_t> pixels(count);
  for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 5) % modulo);
  return pixels;
}

// Each frame goes through the reader and then the BMP parser; on a parse failure a default BmpView
// comes back, so the caller's later EXPECTs still run and report their own mismatches instead of
// the test stopping.
BmpView FrameBmp(GifReader& reader, int frame) {
  const Bytes bmp = reader.GetGifData(frame);
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
  const auto view = ReadBmp(bmp);
  EXPECT_TRUE(view.has_value()) << "frame " << frame << " gives no consistent BMP";
  return view.value_or(BmpView{});
}

TEST(FrameExtract, EightBitFrameWithLocalTable) {
  const auto pixels = Ramp(5 * 3, 256);
  // Screen flags 0xF7 announce a 256-entry global table filled from seed 9, while descriptor flags
  // 0x87 give the frame its own 256-entry table from seed 77, so the colours show which table won.
  GifBuilder gif(5, 3, 0xF7);
  gif.Table(256, 9).Control().Descriptor(5, 3, 0x87, 2, 1).Table(256, 77).Raw(EncodeLzw(pixels, 8)).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  const Bytes bmp = reader.GetGifData(1);
  // 54 header bytes, 256 palette entries of 4 bytes each, and 3 rows whose 5 pixel bytes are
  // padded to 8.
  ASSERT_EQ(bmp.size(), 54u + 1024u + 3u * 8u);
  // The pixel offset stored at byte 10 is 54 + 1024 = 1078.
  EXPECT_EQ(Le32(bmp, 10), 1078u);
  const BmpView view = FrameBmp(reader, 1);
  EXPECT_EQ(view.width, 5u);
  EXPECT_EQ(view.height, 3u);
  EXPECT_EQ(view.bpp, 8u);
  EXPECT_EQ(view.indices, pixels);
  // The local table, not the global one, must appear in the BMP.
  const Bytes local = ColorTable(256, 77);
  for (unsigned i = 0; i < 256; ++i)
    EXPECT_EQ(view.colors[i], (std::array<std::uint8_t, 3>{local[3 * i], local[3 * i + 1], local[3 * i + 2]}));
  // Bottom row first: the first stored row is picture row 2.
  EXPECT_EQ(bmp[1078], pixels[10]);
  // The second stored row starts at 1078 + 8, and its bytes 5 to 7 are the ones checked here.
  EXPECT_EQ(Bytes(bmp.begin() + 1078 + 8 + 5, bmp.begin() + 1078 + 16), (Bytes{0, 0, 0}));  // padding
}

TEST(FrameExtract, BitsPerPixelFollowTheTableSize) {
  struct Case {
    std::uint8_t size_field;
    unsigned bpp;
  };
  // Size field n means 2^(n+1) colours: 2 colours give 1 bit, 4 to 16 give 4 bits, and 32 to 256
  // give 8 bits.
  const Case cases[] = {{0, 1}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {7, 8}};
  for (const auto& c : cases) {
    const unsigned colors = 1u << (c.size_field + 1);
    const auto pixels = Ramp(9 * 4, colors);
    GifBuilder gif(9, 4, 0x80);
    // 0x80 sets the local-table bit, and the low three bits carry the size field under test.
    gif.Table(2).Descriptor(9, 4, static_cast<std::uint8_t>(0x80 | c.size_field)).Table(colors, 5);
    // The minimum code size is never below 2, so size field 0 still encodes with 2.
    gif.Raw(EncodeLzw(pixels, std::max(2, c.size_field + 1))).Trailer();
    GifReader reader = LoadedReader(gif.Data());
    const BmpView view = FrameBmp(reader, 1);
    EXPECT_EQ(view.bpp, c.bpp) << int(c.size_field);
    EXPECT_EQ(view.indices, pixels) << int(c.size_field);
    const Bytes table = ColorTable(colors, 5);
    // The BMP table has 2^bpp entries and is black past the frame's own colours; size field 1
    // gives 4 colours, so entries 4 to 15 are 0.
    for (unsigned i = 0; i < view.colors.size(); ++i) {
      const std::array<std::uint8_t, 3> expected =
          i < colors ? std::array<std::uint8_t, 3>{table[3 * i], table[3 * i + 1], table[3 * i + 2]}
                     : std::array<std::uint8_t, 3>{0, 0, 0};
      EXPECT_EQ(view.colors[i], expected) << int(c.size_field) << " entry " << i;
    }
  }
}

TEST(FrameExtract, OneBitRowsArePackedHighBitFirst) {
  // Width 10: rows of 4 bytes, two holding pixels, bit 7 leftmost.
  const std::vector<std::uint8_t> pixels = {1, 0, 1, 1, 0, 0, 0, 1, 1, 1,  //
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  GifBuilder gif(10, 2, 0x80);
  gif.Table(2).Image(10, 2, pixels).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  const Bytes bmp = reader.GetGifData(1);
  // Two palette entries of 4 bytes, and two rows of 4 bytes, since 10 bits fill 2 bytes and rows
  // round up to 4.
  ASSERT_EQ(bmp.size(), 54u + 8u + 8u);
  const Bytes rows(bmp.begin() + 62, bmp.end());
  // Bottom row first: picture row 1 is 0000000001, so its tenth bit lands as 0x40 in the second
  // byte; row 0, 10110001 then 11, packs to 0xB1 0xC0.
  EXPECT_EQ(rows, (Bytes{0x00, 0x40, 0, 0, 0xB1, 0xC0, 0, 0}));
}

TEST(FrameExtract, FourBitRowsPadTheLastNibble) {
  const std::vector<std::uint8_t> pixels = {1, 2, 3, 0xF & 9, 5};
  GifBuilder gif(5, 1, 0x83);
  // 0x83 gives a 16-entry table, so the frame is written at 4 bits, with code size 4.
  gif.Table(16).Image(5, 1, pixels, 0, 4).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  const Bytes bmp = reader.GetGifData(1);
  // 16 palette entries take 64 bytes; 5 nibbles fill 3 bytes, padded to 4.
  ASSERT_EQ(bmp.size(), 54u + 64u + 4u);
  // Pixels pair up high nibble first: 1 and 2 make 0x12, 3 and 9 make 0x39, 5 and a zero nibble
  // make 0x50, and the last byte is row padding.
  EXPECT_EQ(Bytes(bmp.begin() + 118, bmp.end()), (Bytes{0x12, 0x39, 0x50, 0x00}));
}

TEST(FrameExtract, FramesWithoutAnyColorTable) {
  struct Case {
    std::uint8_t size_field;
    unsigned bpp;
  };
  for (const Case c : {Case{0, 1}, Case{3, 4}, Case{7, 8}}) {
    // The screen flags carry only a size field and no table bit, so no table exists, yet the size
    // still picks the bits per pixel.
    GifBuilder gif(3, 2, c.size_field);
    // The comment block pads the file past the minimum size that LoadGif checks, which a file
    // without a table would otherwise miss.
    gif.Comment({"long enough to load"}).Image(3, 2, {0, 1, 1, 0, 1, 0}).Trailer();
    GifReader reader = LoadedReader(gif.Data());
    const BmpView view = FrameBmp(reader, 1);
    ASSERT_EQ(view.bpp, c.bpp);
    EXPECT_EQ(view.indices, (std::vector<std::uint8_t>{0, 1, 1, 0, 1, 0}));
    for (unsigned i = 0; i < view.colors.size(); ++i) {
      std::array<std::uint8_t, 3> expected;
      // With no table, 1 bit gives black then white, 4 bits give a fixed 16-colour palette, and 8
      // bits give a grey ramp where entry i is (i, i, i).
      if (c.bpp == 1) {
        expected.fill(i == 0 ? 0 : 255);
      } else if (c.bpp == 4) {
        expected = moyuan::detail::kDefault16Palette[i];
      } else {
        expected.fill(static_cast<std::uint8_t>(i));
      }
      EXPECT_EQ(view.colors[i], expected) << c.bpp << " entry " << i;
    }
  }
  // These two checks pin palette values that the loop above only compares against the same table.
  EXPECT_EQ(moyuan::detail::kDefault16Palette[7], (std::array<std::uint8_t, 3>{0x80, 0x80, 0x80}));
  EXPECT_EQ(moyuan::detail::kDefault16Palette[8], (std::array<std::uint8_t, 3>{0xC0, 0xC0, 0xC0}));
}

TEST(FrameExtract, GlobalTableServesFramesWithoutTheirOwn) {
  // 0x81 gives a 4-entry global table, and neither image carries a local one.
  GifBuilder gif(2, 1, 0x81);
  gif.Table(4).Control().Image(2, 1, {0, 1}).Control().Image(2, 1, {1, 3}).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  EXPECT_EQ(FrameBmp(reader, 2).colors[3], (std::array<std::uint8_t, 3>{3, 252, 9}));
  // The colour is packed with red in the low byte, as the expected 0x12, 0x34, 0x56 below shows;
  // this changes entry 3 of the table both frames use.
  ASSERT_TRUE(reader.SetPalette(0, 3, 0x563412));
  // Both frames show the new colour, including frame 2, which was extracted once before the
  // change.
  for (int frame : {1, 2}) EXPECT_EQ(FrameBmp(reader, frame).colors[3], (std::array<std::uint8_t, 3>{0x12, 0x34, 0x56}));
}

// The rows of an interlaced frame, in the order the four passes send them.
std::vector<std::uint8_t> Interlaced(const std::vector<std::uint8_t>& pixels, std::size_t width, std::size_t height) {
  std::vector<std::uint8_t> out;
  // Each pair is a start row and a step: rows 0, 8, ...; then 4, 12, ...; then 2, 6, ...; then the
  // odd rows. Height 10 sends rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  const std::size_t passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (const auto& pass : passes)
    for (std::size_t y = pass[0]; y < height; y += pass[1])
      out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y * width),
                 pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * width));
  return out;
}

TEST(FrameExtract, InterlacedFrameGivesTheSameRows) {
  // The heights lie around the pass steps, so some passes are empty (height 1 has rows only in the
  // first) and some end partway through a step.
  for (std::uint16_t height : {1, 2, 3, 4, 5, 8, 9, 10, 17}) {
    const std::uint16_t width = 3;
    std::vector<std::uint8_t> pixels(std::size_t{width} * height);
    // Every pixel holds its row number plus 1, so a row put in the wrong place shows at once.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i / width + 1);
    GifBuilder plain(width, height, 0x84), interlaced(width, height, 0x84);
    plain.Table(32).Image(width, height, pixels, 0x00, 5).Trailer();
    // Descriptor flag 0x40 marks the frame interlaced; the data is the same rows, sent in pass
    // order.
    interlaced.Table(32).Image(width, height, Interlaced(pixels, width, height), 0x40, 5).Trailer();
    GifReader a = LoadedReader(plain.Data());
    GifReader b = LoadedReader(interlaced.Data());
    EXPECT_EQ(FrameBmp(b, 1).indices, pixels) << height;
    // The whole BMP, header and table included, must match the plain frame's byte for byte.
    EXPECT_EQ(b.GetGifData(1), a.GetGifData(1)) << height;
  }
}

TEST(FrameExtract, EveryRowLengthAndHeightInBothRowOrders) {
  // A fixed seed keeps the pixel values the same on every run.
  std::mt19937 random(17);
  // Widths 1 to 13 hit every remainder of row bits against the 4-byte row padding at 1, 4 and 8
  // bits per pixel.
  for (std::uint16_t width : {1, 2, 3, 4, 5, 7, 8, 13}) {
    for (std::uint16_t height : {1, 2, 7, 9, 16}) {
      for (std::uint8_t screen : {0x80, 0x83, 0x87}) {
        // Screen flags 0x80, 0x83 and 0x87 give 2, 16 and 256 colours, hence 1, 4 and 8 bits per
        // pixel.
        const unsigned colors = 1u << ((screen & 7) + 1);
        std::vector<std::uint8_t> pixels(std::size_t{width} * height);
        for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % colors);
        // Code sizes are 2, 4 and 8 for the three tables.
        const unsigned code_size = std::max(2u, (screen & 7u) + 1);
        GifBuilder plain(width, height, screen), laced(width, height, screen);
        plain.Table(colors).Image(width, height, pixels, 0x00, code_size).Trailer();
        laced.Table(colors).Image(width, height, Interlaced(pixels, width, height), 0x40, code_size).Trailer();
        GifReader a = LoadedReader(plain.Data());
        GifReader b = LoadedReader(laced.Data());
        EXPECT_EQ(FrameBmp(a, 1).indices, pixels) << width << "x" << height << " " << colors;
        EXPECT_EQ(FrameBmp(b, 1).indices, pixels) << width << "x" << height << " " << colors << " interlaced";
      }
    }
  }
}

TEST(FrameExtract, RowsTheDataDoesNotReachStayZero) {
  // 4-bit rows are packed from a separate buffer, 8-bit rows are decoded in
  // place: both must leave unfinished rows at 0.
  for (std::uint8_t screen : {0x81, 0x87}) {
    // 0x81 gives 4 colours, written at 4 bits, and 0x87 gives 256, written at 8 bits, so both
    // packing paths are covered.
    const unsigned colors = 1u << ((screen & 7) + 1);
    // 4 x 3 frame whose data ends after 6 pixels: row 0 complete, row 1 only
    // half done and left 0, row 2 never reached.
    GifBuilder gif(4, 3, screen);
    gif.Table(colors).Descriptor(4, 3).Raw(PackCodes(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}}));
    gif.Trailer();
    GifReader reader = LoadedReader(gif.Data());
    EXPECT_EQ(FrameBmp(reader, 1).indices, (std::vector<std::uint8_t>{1, 2, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Interlaced, 5 rows, data for 3 of them: picture rows 0, 4 and 2.
    std::vector<std::uint8_t> twelve = {5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7};
    GifBuilder laced(4, 5, screen);
    // Values 5 to 7 need code size 3; with the 4-colour table they still fit the 4-bit rows.
    laced.Table(colors).Image(4, 5, twelve, 0x40, 3).Trailer();
    GifReader other = LoadedReader(laced.Data());
    EXPECT_EQ(FrameBmp(other, 1).indices,
              (std::vector<std::uint8_t>{5, 5, 5, 5, 0, 0, 0, 0, 7, 7, 7, 7, 0, 0, 0, 0, 6, 6, 6, 6}))
        << int(screen);
  }
}

TEST(FrameExtract, SurplusPixelsAreDropped) {
  GifBuilder gif(2, 2, 0x81);
  // Nine pixels for a 2 x 2 frame: the first four fill it.
  gif.Table(4).Image(2, 2, {1, 2, 3, 1, 2, 3, 3, 3, 3}).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  EXPECT_EQ(FrameBmp(reader, 1).indices, (std::vector<std::uint8_t>{1, 2, 3, 1}));
}

// Values beyond the frame's table show black, as in the composer: the BMP's
// table is the frame's padded with black, and a frame that uses a value its
// bits cannot hold is written at 8 bits, every value kept.
TEST(FrameExtract, ValuesBeyondTheTableShowBlack) {
  using Rgb = std::array<std::uint8_t, 3>;
  // Splits a packed table into RGB triples and drops any incomplete triple at the end.
  const auto entries = [](const Bytes& table) {
    std::vector<Rgb> out;
    for (std::size_t i = 0; i + 2 < table.size(); i += 3) out.push_back(Rgb{table[i], table[i + 1], table[i + 2]});
    return out;
  };
  struct Case {
    const char* name;
    Bytes gif;
    unsigned bpp;
    std::vector<std::uint8_t> indices;
    std::vector<Rgb> table;  // the frame's entries; black after them
  };
  // Values up to 0xFF against a 2-entry table, which a 1-bit BMP could not hold.
  const std::vector<std::uint8_t> wide = {0xFF, 0x00, 0xFE, 0x03, 0x00, 0xFF, 0x10, 0x01, 0x00};
  // With 8 colours, 15 still fits 4 bits and stays there, while 17 does not fit and moves the
  // frame to 8 bits.
  const Case cases[] = {
      {"2 colours, 8-bit values", GifBuilder(9, 1, 0x80).Table(2).Image(9, 1, wide, 0, 8).Trailer().Data(), 8, wide,
       entries(ColorTable(2))},
      {"8 colours, values within 4 bits", GifBuilder(3, 1, 0x82).Table(8).Image(3, 1, {7, 8, 15}, 0, 4).Trailer().Data(),
       4, {7, 8, 15}, entries(ColorTable(8))},
      {"8 colours, a value past 4 bits", GifBuilder(3, 1, 0x82).Table(8).Image(3, 1, {7, 8, 17}, 0, 8).Trailer().Data(),
       8, {7, 8, 17}, entries(ColorTable(8))},
      {"no table, 1 bit", GifBuilder(3, 1, 0x00).Comment({"long enough to load"}).Image(3, 1, {0, 1, 3}).Trailer().Data(),
       8, {0, 1, 3}, {Rgb{0, 0, 0}, Rgb{255, 255, 255}}},
      {"the reproducer", ReadFile(HostileFile("index-beyond-2-colour-table.gif")), 8, {0, 1, 2, 3},
       {Rgb{255, 0, 0}, Rgb{0, 0, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifReader reader = LoadedReader(c.gif);
    const BmpView view = FrameBmp(reader, 1);
    EXPECT_EQ(view.bpp, c.bpp);
    EXPECT_EQ(view.indices, c.indices);
    // The BMP table must have 2^bpp entries, for example 256 at 8 bits.
    ASSERT_EQ(view.colors.size(), 1u << c.bpp);
    const Rgb black{0, 0, 0};
    for (std::size_t i = 0; i < view.colors.size(); ++i)
      EXPECT_EQ(view.colors[i], i < c.table.size() ? c.table[i] : black) << "entry " << i;
  }
}

TEST(FrameExtract, ZeroWidthOrHeightGivesABmpWithoutRows) {
  for (const auto& size : {std::pair<std::uint16_t, std::uint16_t>{0, 5}, {5, 0}, {0, 0}}) {
    GifBuilder gif(5, 5, 0x81);
    // The data holds 3 pixels that a frame with no area has no room for.
    gif.Table(4).Descriptor(size.first, size.second).Raw(EncodeLzw({1, 2, 3}, 2)).Trailer();
    GifReader reader = LoadedReader(gif.Data());
    const BmpView view = FrameBmp(reader, 1);
    EXPECT_EQ(view.width, size.first);
    EXPECT_EQ(view.height, size.second);
    // 4 colours give a 4-bit BMP: 54 header bytes and 16 entries of 4 bytes, with no pixel bytes.
    EXPECT_EQ(reader.GetGifData(1).size(), 54u + 64u);
  }
}

TEST(FrameExtract, OversizedFramesFromSmallFilesAreRefused) {
  struct Case {
    std::uint16_t width, height;
    bool refused;
  };
  // 65535 x 65535 at 8 bits is 4 GB; 20000 x 20000 fits the BMP limit but
  // could never be filled by a few bytes of data; 4096 x 4096 is allowed.
  for (const Case c : {Case{65535, 65535, true}, Case{20000, 20000, true}, Case{4096, 4096, false}}) {
    // The screen is 1 x 1; only the descriptor claims the large size.
    GifBuilder gif(1, 1, 0x87);
    // 4099 pixels: at width 4096 that is one full row plus 3 pixels of the next, the first of them
    // 2.
    std::vector<std::uint8_t> pixels(4096 + 3, 1);
    pixels[4096] = 2;
    gif.Table(256).Descriptor(c.width, c.height).Raw(EncodeLzw(pixels, 8)).Trailer();
    GifReader reader = LoadedReader(gif.Data());
    const Bytes bmp = reader.GetGifData(1);
    if (c.refused) {
      EXPECT_TRUE(bmp.empty()) << c.width;
      // The refusal is reported with the EFBIG description, the same message LoadGif gives for a
      // file too large to read.
      EXPECT_EQ(reader.GetError(), moyuan::fileio::DescribeError(EFBIG)) << c.width;
    } else {
      // 4096 bytes per row is already a multiple of 4, so the rows carry no padding.
      EXPECT_EQ(bmp.size(), 54u + 1024u + 4096u * 4096u);
      EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
      // Picture row 0 is complete, row 1 is not and stays 0.
      const std::size_t top = 54 + 1024 + 4095u * 4096u;
      EXPECT_EQ(Bytes(bmp.begin() + top, bmp.end()), Bytes(4096, 1));
      // This is the first byte of picture row 1, where the 2 would sit if the partial row were
      // kept.
      EXPECT_EQ(bmp[top - 4096], 0);
    }
    // Only the extraction is refused; the frame's info still reports its width.
    EXPECT_EQ(reader.GetFrameInfo(1).value().Width, static_cast<std::uint16_t>(c.width));  // the frame itself is fine
  }
}

TEST(FrameExtract, MinimumCodeSizeAbove11GivesAnEmptyPicture) {
  GifBuilder gif(2, 2, 0x81);
  gif.Table(4).Descriptor(2, 2).Raw(PackCodes(12, {{4096, 13}, {1, 13}, {1, 13}, {1, 13}, {1, 13}})).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  // With a minimum code size of 12, no pixel is written, so all four stay 0.
  EXPECT_EQ(FrameBmp(reader, 1).indices, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(FrameExtract, FrameNumbersOutOfRange) {
  GifBuilder gif(2, 1, 0x81);
  gif.Table(4).Image(2, 1, {1, 2}).Trailer();
  GifReader reader = LoadedReader(gif.Data());
  // Frames are numbered from 1 and this file has one, so 2 is already out of range, as is -1.
  for (int frame : {-1, 2, 1000}) {
    EXPECT_TRUE(reader.GetGifData(frame).empty());
    EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kFrameOutOfRange);
  }
  // Frame 0 gives the whole file as loaded, byte for byte.
  EXPECT_EQ(reader.GetGifData(0), gif.Data());
  // A success resets the error left by the failures above.
  EXPECT_EQ(reader.ErrorCode(), moyuan::Error::kOk);
}

}  // namespace
