#include "gif/format/sub_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using moyuan::ByteView;
using moyuan::detail::SkipSubBlocks;

// Where the step lands, whether a terminator was met, and which sub-blocks
// were seen on the way ("at:length" each), for chains that end cleanly, run
// into the end of the file, or claim more bytes than the file holds.
TEST(SubBlocks, StepsOverTheChainAndReportsTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t start;
    bool terminated;
    std::size_t after;
    std::string seen;
  };
  const Case cases[] = {
      {"terminator only", {0x00, 0x3B}, 0, true, 1, ""},
      {"two sub-blocks", {0x02, 'a', 'b', 0x01, 'c', 0x00, 0x3B}, 0, true, 6, "0:2 3:1 "},
      {"from the middle", {0x21, 0xFE, 0x01, 'x', 0x00}, 2, true, 5, "2:1 "},
      {"terminator is the last byte", {0x01, 'a', 0x00}, 0, true, 3, "0:1 "},
      {"file ends after the data", {0x02, 'a', 'b'}, 0, false, 3, "0:2 "},
      {"length runs past the end", {0x01, 'a', 0x09, 'b'}, 0, false, 4, "0:1 2:9 "},
      {"start at the end", {0x01, 'a'}, 2, false, 2, ""},
      {"start past the end", {0x01, 'a'}, 7, false, 2, ""},
  };
  for (const Case& c : cases) {
    std::size_t pos = c.start;
    std::string seen;
    int expected_index = 0;
    const bool terminated = SkipSubBlocks(ByteView(c.bytes), pos, [&](std::size_t at, std::uint8_t length, int index) {
      EXPECT_EQ(index, expected_index++) << c.name;
      seen += std::to_string(at) + ":" + std::to_string(length) + " ";
    });
    EXPECT_EQ(terminated, c.terminated) << c.name;
    EXPECT_EQ(pos, c.after) << c.name;
    EXPECT_EQ(seen, c.seen) << c.name;
    std::size_t plain = c.start;
    EXPECT_EQ(SkipSubBlocks(ByteView(c.bytes), plain), c.terminated) << c.name;
    EXPECT_EQ(plain, c.after) << c.name;
  }
}

}  // namespace
