/*
 * Builds the GIF files the CLI tests read and edit with GifBuilder's chained calls, and records
 * where editable fields sit by reading gif.Size() just before appending each block, so each
 * recorded offset is that block's first byte. The order of those reads against the appends is what
 * makes the offsets right: a read taken after a call would point past its block. Each maker
 * returns the finished bytes from Data() together with its offsets.
 */
#include "tests/cli/fixtures.h"

#include <cstdint>
#include <vector>

#include "tests/support/gif_builder.h"

namespace moyuan::clitest {

using moyuan::testing::GifBuilder;

namespace {

// The loop count is the two bytes before the extension's terminator.
std::size_t LoopCountAt(const GifBuilder& gif) { return gif.Size() - 3; }

}  // namespace

Animation MakeAnimation(const std::string& comment) {
  GifBuilder gif(4, 3, 0x00);
  Animation a{};
  a.global_table = gif.Size();
  gif.GlobalTable(4).Looping(5);
  a.loop_count = LoopCountAt(gif);
  a.control1 = gif.Size();
  gif.Control(GifBuilder::ControlFlags(1, false), 10, 0).Comment({"first"});
  a.image1 = gif.Size();
  gif.LiteralImage(4, 3, 0, 0, 0, {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1});
  a.control2 = gif.Size();
  gif.Control(GifBuilder::ControlFlags(2, true), 20, 3);
  a.image2 = gif.Size();
  gif.LiteralImage(2, 2, 1, 1, 2, {1, 0, 0, 1});
  // The image descriptor is 10 bytes long, so frame 2's local table starts right after it.
  a.local_table2 = a.image2 + 10;
  // An empty comment leaves out the trailing comment block; nothing before it moves.
  if (!comment.empty()) gif.Comment({comment});
  gif.Trailer();
  a.bytes = gif.Data();
  return a;
}

Plain MakePlain() {
  GifBuilder gif(3, 2, 0x00, "GIF87a");
  gif.GlobalTable(2);
  Plain p{};
  p.image1 = gif.Size();
  gif.LiteralImage(3, 2, 0, 0, 0, {0, 1, 0, 1, 0, 1});
  p.image2 = gif.Size();
  gif.LiteralImage(1, 1, 2, 1, 0, {1}).Trailer();
  p.bytes = gif.Data();
  return p;
}

Bytes MakeWithoutGlobalTable() {
  return GifBuilder(2, 2, 0x00).LiteralImage(2, 2, 0, 0, 4, {0, 1, 2, 3}).Trailer().Data();
}

Bytes MakeEmptyFrame() {
  return GifBuilder(3, 2, 0x00).GlobalTable(2).LiteralImage(0, 2, 0, 0, 0, {}).Trailer().Data();
}

Bytes MakeDamaged() {
  return GifBuilder(7, 5, 0x00)
      .GlobalTable(2)
      .LiteralImage(1, 1, 0, 0, 0, {1})
      .Raw({0x21, 0x02, 0x01, 0x00, 0x00})
      .Trailer()
      .Data();
}

Bytes MakeDamagedFrame() {
  return GifBuilder(2, 2, 0x00)
      .GlobalTable(2)
      .Control(GifBuilder::ControlFlags(0, false), 12, 0)
      .LiteralImage(2, 2, 0, 0, 0, {0, 1, 1, 0})
      .Control(GifBuilder::ControlFlags(1, false), 33, 0)
      .Data();
}

CutOff MakeCutOff() {
  // A linear congruential generator seeded with 7 gives the same noise on every run; the top four
  // bits of each state (state >> 28) are indices 0 to 15, one per colour of the 16-colour table.
  std::uint32_t state = 7;
  const auto noise = [&state] {
    std::vector<std::uint8_t> pixels(64 * 64);
    for (auto& p : pixels) {
      state = state * 1664525u + 1013904223u;
      p = static_cast<std::uint8_t>(state >> 28);
    }
    return pixels;
  };
  GifBuilder gif(64, 64, 0x00);
  gif.GlobalTable(16).Looping(0);
  gif.Control(GifBuilder::ControlFlags(1, false), 10, 0).Image(64, 64, noise(), 0, 4);
  gif.Control(GifBuilder::ControlFlags(1, false), 10, 0).Image(64, 64, noise(), 0, 4).Trailer();
  CutOff c;
  c.whole = gif.Data();
  // whole keeps the uncut file, so tests can compare frames against what the complete data decodes
  // to.
  c.bytes = Bytes(c.whole.begin(), c.whole.end() - 300);
  return c;
}

DoubleControl MakeDoubleControl() {
  GifBuilder gif(2, 1, 0x00);
  gif.GlobalTable(2);
  DoubleControl d{};
  d.control1 = gif.Size();
  gif.Control(GifBuilder::ControlFlags(0, false), 5, 0);
  d.control2 = gif.Size();
  gif.Control(GifBuilder::ControlFlags(0, false), 10, 0);
  d.image = gif.Size();
  gif.LiteralImage(2, 1, 0, 0, 0, {0, 1}).Trailer();
  d.bytes = gif.Data();
  return d;
}

}  // namespace moyuan::clitest
