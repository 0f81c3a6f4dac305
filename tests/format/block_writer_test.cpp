#include "gif/format/block_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gif/format/sub_blocks.h"

namespace {

using moyuan::Bytes;
using namespace moyuan::detail;

// The sub-blocks from `at` on, joined, and where the chain ended.
std::string Joined(const Bytes& bytes, std::size_t at, std::size_t& end) {
  std::string text;
  end = at;
  const bool terminated = SkipSubBlocks(moyuan::ByteView(bytes), end, [&](std::size_t pos, std::uint8_t length, int) {
    EXPECT_NE(length, 0);
    text.append(reinterpret_cast<const char*>(bytes.data() + pos + 1), length);
  });
  EXPECT_TRUE(terminated);
  return text;
}

// A whole comment goes in full sub-blocks of 255 and one for the rest (no
// empty one when the text fills its last sub-block); the first-sub-block
// form keeps at most 255 bytes and always writes one sub-block.
TEST(BlockWriter, CommentsKeepTheirTextInSubBlocks) {
  struct Case {
    std::size_t length;
    std::vector<std::uint8_t> whole_lengths;  // the sub-block lengths of the whole form
  };
  const Case cases[] = {{0, {}}, {1, {1}}, {255, {255}}, {256, {255, 1}}, {510, {255, 255}}, {600, {255, 255, 90}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));

    Bytes whole;
    PutComment(whole, text, CommentText::kWhole);
    ASSERT_GE(whole.size(), 3u);
    EXPECT_EQ(whole[0], 0x21);
    EXPECT_EQ(whole[1], 0xFE);
    std::size_t end = 0;
    EXPECT_EQ(Joined(whole, 2, end), text);
    EXPECT_EQ(end, whole.size());
    std::vector<std::uint8_t> lengths;
    std::size_t pos = 2;
    SkipSubBlocks(moyuan::ByteView(whole), pos, [&](std::size_t, std::uint8_t n, int) { lengths.push_back(n); });
    EXPECT_EQ(lengths, c.whole_lengths);

    if (c.length == 0) continue;  // the maker writes no empty comment
    Bytes first;
    PutComment(first, text, CommentText::kFirstSubBlock);
    const std::size_t kept = std::min<std::size_t>(c.length, 255);
    ASSERT_EQ(first.size(), 2 + 1 + kept + 1);
    EXPECT_EQ(first[2], kept);
    EXPECT_EQ(Joined(first, 2, end), text.substr(0, kept));
  }
}

// The packed fields of the logical screen and the image descriptor, as
// the maker (tables announced by their bits) and the optimiser (no table,
// or a local one) set them.
TEST(BlockWriter, PackedFieldsFollowTheTables) {
  struct ScreenCase {
    unsigned table_bits;
    std::uint8_t packed;
  };
  for (const ScreenCase& c : {ScreenCase{0, 0x00}, ScreenCase{1, 0x80}, ScreenCase{5, 0xC4}, ScreenCase{8, 0xF7}}) {
    Bytes out;
    PutHeader(out, 0x0102, 0x0304, c.table_bits);
    const Bytes want = {'G', 'I', 'F', '8', '9', 'a', 0x02, 0x01, 0x04, 0x03, c.packed, 0, 0};
    EXPECT_EQ(out, want) << c.table_bits;
  }
  struct ImageCase {
    ImagePlacement image;
    std::uint8_t packed;
  };
  const ImageCase images[] = {
      {{1, 2, 3, 4, false, false, 0}, 0x00},  // the global table
      {{1, 2, 3, 4, false, false, 4}, 0x03},  // no local table, size field still set
      {{1, 2, 3, 4, true, false, 1}, 0x80},
      {{1, 2, 3, 4, true, true, 8}, 0xC7},
  };
  for (const ImageCase& c : images) {
    Bytes out;
    PutImageDescriptor(out, c.image);
    const Bytes want = {0x2C, 1, 0, 2, 0, 3, 0, 4, 0, c.packed};
    EXPECT_EQ(out, want) << int{c.packed};
  }
  Bytes control;
  PutGraphicControl(control, 2, 0x1234, true, 7);
  EXPECT_EQ(control, (Bytes{0x21, 0xF9, 0x04, 0x09, 0x34, 0x12, 7, 0x00}));
  Bytes table;
  PutColorTable(table, std::vector<std::uint32_t>{0xFF030201u}, 1);
  EXPECT_EQ(table, (Bytes{1, 2, 3, 0, 0, 0}));  // red first, padded with black
  EXPECT_EQ(TableBits(0), 1u);
  EXPECT_EQ(TableBits(3), 2u);
  EXPECT_EQ(TableBits(256), 8u);
}

}  // namespace
