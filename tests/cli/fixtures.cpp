#include "tests/cli/fixtures.h"

#include "tests/cli/gif_builder.h"

namespace moyuan::clitest {

Animation MakeAnimation(const std::string& comment) {
  GifBuilder gif("GIF89a", 4, 3);
  Animation a{};
  a.global_table = gif.GlobalTable(4);
  a.loop_count = gif.Loop(5);
  a.control1 = gif.Control(10, 1, false, 0);
  gif.Comment("first");
  a.image1 = gif.Image(4, 3, 0, 0, 0, {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1});
  a.control2 = gif.Control(20, 2, true, 3);
  a.image2 = gif.Image(2, 2, 1, 1, 2, {1, 0, 0, 1});
  a.local_table2 = a.image2 + 10;
  if (!comment.empty()) gif.Comment(comment);
  gif.Trailer();
  a.bytes = gif.Data();
  return a;
}

Plain MakePlain() {
  GifBuilder gif("GIF87a", 3, 2);
  gif.GlobalTable(2);
  Plain p{};
  p.image1 = gif.Image(3, 2, 0, 0, 0, {0, 1, 0, 1, 0, 1});
  p.image2 = gif.Image(1, 1, 2, 1, 0, {1});
  gif.Trailer();
  p.bytes = gif.Data();
  return p;
}

Bytes MakeWithoutGlobalTable() {
  GifBuilder gif("GIF89a", 2, 2);
  gif.Image(2, 2, 0, 0, 4, {0, 1, 2, 3});
  gif.Trailer();
  return gif.Data();
}

Bytes MakeDamaged() {
  GifBuilder gif("GIF89a", 7, 5);
  gif.GlobalTable(2);
  gif.Image(1, 1, 0, 0, 0, {1});
  gif.Raw({0x21, 0x02, 0x01, 0x00, 0x00});
  gif.Trailer();
  return gif.Data();
}

Bytes MakeDamagedFrame() {
  GifBuilder gif("GIF89a", 2, 2);
  gif.GlobalTable(2);
  gif.Control(12, 0, false, 0);
  gif.Image(2, 2, 0, 0, 0, {0, 1, 1, 0});
  gif.Control(33, 1, false, 0);
  return gif.Data();
}

DoubleControl MakeDoubleControl() {
  GifBuilder gif("GIF89a", 2, 1);
  gif.GlobalTable(2);
  DoubleControl d{};
  d.control1 = gif.Control(5, 0, false, 0);
  d.control2 = gif.Control(10, 0, false, 0);
  d.image = gif.Image(2, 1, 0, 0, 0, {0, 1});
  gif.Trailer();
  d.bytes = gif.Data();
  return d;
}

}  // namespace moyuan::clitest
