#include "app/text_to_int.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace moyuan::app {
namespace {

struct Case {
  const char* text;
  std::int32_t value;
};

TEST(TextToInt, ReadsTheLeadingNumber) {
  const Case cases[] = {
      {"", 0},
      {" ", 0},
      {"abc", 0},
      {"-", 0},
      {"+", 0},
      {"- 5", 0},
      {"0", 0},
      {"120", 120},
      {"120abc", 120},
      {"  -12abc", -12},
      {"+7", 7},
      {"\t\n\v\f\r 42", 42},
      {"007", 7},
      {"3.9", 3},
      {"1 2", 1},
      {"--3", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", -2147483647 - 1},  // wraps like a 32-bit value
      {"4294967296", 0},
      {"4294967297", 1},
      {"9999999999", 1410065407},  // 9999999999 - 2 * 2^32
      {"123456789012345678901234567890", 1312754386},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(TextToInt, FullWidthFormsCountAsAscii) {
  const Case cases[] = {
      {"１０", 10},
      {"７００００", 70000},
      {"－１２", -12},
      {"＋３", 3},
      {"\u3000\u3000５", 5},   // ideographic spaces are skipped
      {"\u3000－\u3000５", 0},  // ... but only before the sign
      {"1０2", 102},           // mixed widths
      {"９ａｂｃ", 9},
      {"４５６７８９", 456789},
      {"０１２３", 123},
      {"\xEF\xBC", 0},         // a cut-off sequence is not a digit
      {"\xEF\xBC\x91\xEF", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
  }
}

// Only the full-width forms stand for ASCII: other digits and spaces stop
// the number.
TEST(TextToInt, OtherDigitLikeCharactersAreNotDigits) {
  const Case cases[] = {
      {"\u0661\u0662", 0},  // Arabic-Indic digits
      {"\u00A012", 0},       // no-break space
      {"\u200312", 0},       // em space
      {"\u22125", 0},        // minus sign
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
  }
}

// The delay box: empty means the 60 of its label; a number from 0 to 65535
// is taken whole; everything else is refused rather than read in part.
TEST(DelayFromText, TakesEmptyAsSixtyAndRefusesWhatIsNotADelay) {
  const struct {
    const char* text;
    std::optional<std::uint16_t> delay;  // none: refused
  } cases[] = {
      {"", 60},
      {"  \t", 60},
      {"\u3000", 60},
      {"0", 0},
      {"7", 7},
      {" 12 ", 12},
      {"+5", 5},
      {"007", 7},
      {"１０", 10},
      {"65535", 65535},
      {"65536", std::nullopt},
      {"70000", std::nullopt},
      {"７００００", std::nullopt},
      {"99999999999999999999", std::nullopt},  // no wrap on the way
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"+", std::nullopt},
      {"12abc", std::nullopt},
      {"  -12abc", std::nullopt},
      {"1 2", std::nullopt},
      {"3.5", std::nullopt},
      {"x", std::nullopt},
      {"\u0661", std::nullopt},  // an Arabic-Indic digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DelayFromText(c.text), c.delay) << '"' << c.text << '"';
  }
}

TEST(TextToInt, Low16KeepsTheLowBits) {
  EXPECT_EQ(Low16(TextToInt("７００００")), 4464);
  EXPECT_EQ(Low16(32767), 32767);
  EXPECT_EQ(Low16(32768), -32768);
  EXPECT_EQ(Low16(65535), -1);
  EXPECT_EQ(Low16(-1), -1);
  EXPECT_EQ(Low16(-65536), 0);
}

}  // namespace
}  // namespace moyuan::app
