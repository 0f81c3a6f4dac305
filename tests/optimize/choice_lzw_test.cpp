// The LZW compressor with a choice per pixel: whatever it picks, a decoder
// must get, at every pixel, one of the two values offered there; and with
// no choice at all it must give exactly the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "gif/optimize/choice_lzw.h"
#include "gif/format/lzw_decoder.h"
#include "tests/support/gif_builder.h"

namespace {

std::vector<std::uint8_t> Decode(const moyuan::Bytes& data, std::size_t count) {
  std::vector<std::uint8_t> out(count + moyuan::detail::kLzwSlack);
  const std::size_t produced = moyuan::detail::DecodeLzw(moyuan::ByteView(data), out.data(), count);
  out.resize(produced);
  return out;
}

// The same compression followed literally, one map lookup per pixel, its
// codes packed by the test support's packer: what the fast compressor must
// match byte for byte, whatever shortcuts it takes.
moyuan::Bytes ReferenceChoices(const std::uint8_t* first, const std::uint8_t* second, std::size_t count,
                               unsigned code_size, bool keep_full) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> strings;
  const std::uint32_t clear = 1u << code_size;
  std::uint32_t next = clear + 2, width = code_size + 1;
  std::vector<moyuan::testing::Code> codes;
  auto put = [&](std::uint32_t code, std::uint32_t w) { codes.push_back({code, w}); };
  auto find = [&](std::uint32_t prefix, std::uint32_t pixel) -> int {
    const auto it = strings.find({prefix, pixel});
    return it == strings.end() ? -1 : static_cast<int>(it->second);
  };
  auto extend = [&](std::size_t at, std::uint32_t& code) {
    for (; at < count; ++at) {
      int found = find(code, first[at]);
      if (found < 0) found = find(code, second[at]);
      if (found < 0) break;
      code = static_cast<std::uint32_t>(found);
    }
    return at;
  };
  // Of the two ways to write the first pixel, the one matching further
  // (the first on a tie).
  auto start = [&](std::size_t at, std::uint32_t& code, std::uint32_t& pixel) {
    pixel = first[at];
    code = pixel;
    std::size_t end = extend(at + 1, code);
    std::uint32_t other = second[at];
    const std::size_t reach = extend(at + 1, other);
    if (reach > end) {
      pixel = second[at];
      code = other;
      end = reach;
    }
    return end;
  };
  put(clear, width);
  if (count != 0) {
    // A full table is kept while every 128 codes cover at least 1.7 times
    // the pixels per code that filling it reached.
    std::size_t built = 0, built_codes = 0, check_from = 0;
    std::uint32_t check_codes = 0;
    double built_rate = 0;
    bool full = false;
    std::uint32_t prefix = 0, pixel = 0;
    std::size_t i = start(0, prefix, pixel);
    while (i < count) {
      put(prefix, width);
      ++built_codes;
      if (next == 4096) {
        bool keep = keep_full;
        if (keep && !full) {
          full = true;
          built_rate = static_cast<double>(i - built) / static_cast<double>(built_codes);
          check_from = i;
          check_codes = 0;
        } else if (keep && ++check_codes == 128) {
          keep = static_cast<double>(i - check_from) >= 1.7 * built_rate * 128;
          check_from = i;
          check_codes = 0;
        }
        if (!keep) {
          put(clear, 12);
          strings.clear();
          next = clear + 2;
          width = code_size + 1;
          full = false;
          built = i;
          built_codes = 0;
        }
        i = start(i, prefix, pixel);
        continue;
      }
      std::uint32_t code = 0;
      const std::size_t end = start(i, code, pixel);
      strings[{prefix, pixel}] = next;
      if (next == (1u << width)) ++width;
      ++next;
      i = extend(end, code);
      prefix = code;
    }
    put(prefix, width);
  }
  put(clear + 1, width);
  return moyuan::testing::PackCodes(code_size, codes);
}

// Pixels as an optimised frame offers them: rows of colour runs of random
// lengths, some changed (no choice), the rest unchanged (their colour or
// the transparent value, either way round), runs of `transparent` alone
// as long as `longest`; with `choices` false both ways are the same.
struct Offered {
  std::vector<std::uint8_t> first, second;
};

Offered ScreenLike(std::size_t count, unsigned code_size, std::size_t longest, bool choices, std::uint32_t seed) {
  std::mt19937 random(seed);
  const std::uint32_t values = 1u << code_size;
  const auto transparent = static_cast<std::uint8_t>(values - 1);
  Offered o;
  while (o.first.size() < count) {
    const std::size_t n = std::min<std::size_t>(count - o.first.size(), 1 + random() % longest);
    const auto color = static_cast<std::uint8_t>(random() % values);
    const unsigned kind = random() % 4;  // 0 changed, 1 unchanged as transparent first, 2 colour first, 3 clear
    for (std::size_t k = 0; k < n; ++k) {
      std::uint8_t one = kind == 3 ? transparent : color, two = one;
      if (choices && kind == 1) two = std::exchange(one, transparent);
      if (choices && kind == 2) two = transparent;
      if (random() % 64 == 0) one = two = static_cast<std::uint8_t>(random() % values);  // a speck
      o.first.push_back(one);
      o.second.push_back(two);
    }
  }
  return o;
}

TEST(ChoiceLzw, SameBytesAsTheLiteralProcedure) {
  struct Case {
    const char* what;
    unsigned code_size;
    std::size_t count, longest;
    bool choices;
  };
  const Case cases[] = {
      {"short runs with choices", 8, 300000, 40, true},
      {"long runs with choices", 8, 300000, 3000, true},
      {"runs longer than the table", 4, 400000, 60000, true},
      {"plain runs", 8, 300000, 500, false},
      {"two values, tiny runs", 2, 200000, 3, true},
      {"one run", 3, 50000, 50000, false},
      {"plain specks and short runs", 8, 400000, 4, false},
      {"plain runs, four values", 2, 300000, 200, false},
  };
  std::uint32_t seed = 11;
  for (const Case& c : cases) {
    const Offered o = ScreenLike(c.count, c.code_size, c.longest, c.choices, ++seed);
    for (const bool keep : {true, false}) {
      moyuan::Bytes fast;
      moyuan::detail::EncodeWithChoices(o.first.data(), o.second.data(), c.count, c.code_size, fast, keep);
      const moyuan::Bytes reference =
          ReferenceChoices(o.first.data(), o.second.data(), c.count, c.code_size, keep);
      EXPECT_EQ(fast, reference) << c.what << (keep ? ", full table kept" : ", cleared when full");
      if (!c.choices) {
        // The same array twice: the plain compressor takes over.
        moyuan::Bytes plain;
        moyuan::detail::EncodeWithChoices(o.first.data(), o.first.data(), c.count, c.code_size, plain, keep);
        EXPECT_EQ(plain, reference) << c.what << ", one array" << (keep ? ", full table kept" : ", cleared when full");
      }
      const std::vector<std::uint8_t> decoded = Decode(fast, c.count);
      ASSERT_EQ(decoded.size(), c.count) << c.what;
      for (std::size_t i = 0; i < c.count; ++i)
        ASSERT_TRUE(decoded[i] == o.first[i] || decoded[i] == o.second[i]) << c.what << " at " << i;
    }
  }
}

TEST(ChoiceLzw, EveryPixelIsOneOfItsTwoValues) {
  std::mt19937 random(3);
  for (unsigned code_size = 2; code_size <= 8; ++code_size) {
    // Long enough to fill the table several times; runs, noise and choices.
    const std::size_t count = 200000;
    std::vector<std::uint8_t> first(count), second(count);
    const unsigned values = 1u << code_size;
    for (std::size_t i = 0; i < count; ++i) {
      first[i] = static_cast<std::uint8_t>((i / 37) % 3 == 0 ? random() % values : (i / 500) % values);
      second[i] = random() % 4 == 0 ? static_cast<std::uint8_t>(values - 1) : first[i];
    }
    moyuan::Bytes data;
    moyuan::detail::EncodeWithChoices(first.data(), second.data(), count, code_size, data);
    ASSERT_EQ(data.front(), code_size);
    ASSERT_EQ(data.back(), 0);
    const std::vector<std::uint8_t> decoded = Decode(data, count);
    ASSERT_EQ(decoded.size(), count) << code_size;
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_TRUE(decoded[i] == first[i] || decoded[i] == second[i]) << code_size << " at " << i;

    moyuan::Bytes plain;
    moyuan::detail::EncodeWithChoices(first.data(), first.data(), count, code_size, plain);
    EXPECT_EQ(Decode(plain, count), first) << code_size;
  }
  // One pixel, and none.
  const std::uint8_t one = 3;
  moyuan::Bytes data;
  moyuan::detail::EncodeWithChoices(&one, &one, 1, 2, data);
  EXPECT_EQ(Decode(data, 1), std::vector<std::uint8_t>{3});
  data.clear();
  moyuan::detail::EncodeWithChoices(&one, &one, 0, 2, data);
  EXPECT_EQ(Decode(data, 1).size(), 0u);
}

// Once all 4096 codes are in use the compressor may go on with the full
// table and no clear code, and clear later when it stops paying: a picture
// that repeats what filled the table, then turns to new noise, then
// repeats again goes through every one of those states. Whichever it
// takes, a decoder must get the pixels back.
TEST(ChoiceLzw, FullTableKeptOrClearedDecodes) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> noise(3000);
  for (std::uint8_t& v : noise) v = static_cast<std::uint8_t>(random() % 16);
  std::vector<std::uint8_t> pixels;
  for (int part = 0; part < 3; ++part) {
    for (int copy = 0; copy < 40; ++copy) pixels.insert(pixels.end(), noise.begin(), noise.end());
    for (int i = 0; i < 30000; ++i) pixels.push_back(static_cast<std::uint8_t>(random() % 16));
  }
  for (const bool keep : {true, false}) {
    moyuan::Bytes data;
    moyuan::detail::EncodeWithChoices(pixels.data(), pixels.data(), pixels.size(), 4, data, keep);
    EXPECT_EQ(Decode(data, pixels.size()), pixels) << keep;
    EXPECT_EQ(data, ReferenceChoices(pixels.data(), pixels.data(), pixels.size(), 4, keep)) << keep;
  }
}

// A compression may stop once what it wrote plus `extra` reaches the
// limit: never when its whole data stays below it (the optimiser's choice
// between two fills rests on that), and then it gives the same bytes as
// without a limit, also the plain compressor, which takes its pixels in
// stretches then. Limits at and around the full size, and far below it.
TEST(ChoiceLzw, GivingUpIsExact) {
  struct Case {
    const char* what;
    unsigned code_size;
    std::size_t count, longest;
    bool choices;
  };
  const Case cases[] = {
      {"choices", 8, 120000, 40, true},
      {"plain, many stretches", 8, 200000, 300, false},
      {"plain, one stretch", 4, 9000, 20, false},
  };
  std::uint32_t seed = 40;
  for (const Case& c : cases) {
    const Offered o = ScreenLike(c.count, c.code_size, c.longest, c.choices, ++seed);
    const std::uint8_t* second = c.choices ? o.second.data() : o.first.data();
    moyuan::Bytes whole;
    ASSERT_TRUE(moyuan::detail::EncodeWithChoices(o.first.data(), second, c.count, c.code_size, whole));
    const std::size_t extra = 96;
    const std::size_t full = whole.size() + extra;
    for (const std::size_t limit : {std::size_t{0}, full / 2, full - 300, full - 1, full, full + 1, SIZE_MAX}) {
      for (const bool wins_ties : {false, true}) {
        const std::atomic<std::size_t> at{limit};
        moyuan::Bytes data;
        const bool done = moyuan::detail::EncodeWithChoices(o.first.data(), second, c.count, c.code_size, data, true,
                                                            moyuan::detail::GiveUp{&at, extra, wins_ties});
        // It never stops when the whole data stays below the limit (or
        // equals it, winning a tie), and stops well before the end when
        // half of it reaches the limit.
        if (full < limit || (wins_ties && full == limit)) {
          EXPECT_TRUE(done) << c.what << ", limit " << limit << " of " << full << (wins_ties ? ", wins ties" : "");
        }
        if (limit <= full / 2) {
          EXPECT_FALSE(done) << c.what << ", limit " << limit << " of " << full;
        }
        if (done) {
          EXPECT_EQ(data, whole) << c.what << ", limit " << limit;
        }
      }
    }
  }
}

}  // namespace
