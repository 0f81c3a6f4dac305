// The fine colour reduction (FrameInfo::FineColors): exact colours where 256
// suffice, close ones where they do not, one palette kept over frames that
// it serves, the same index for a pixel that did not change, and the same
// file whether frames are added in turn or prepared on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/alloc_fault.h"
#include "gif/color/fine_colors.h"
#include "gif/color/nearest_search.h"
#include "gif/maker/maker_object.h"
#include "gif/util/object_access.h"
#include "gif/picture/picture.h"
#include "moyuan/gif_maker.h"
#include "tests/support/maker_support.h"

namespace moyuan {
namespace {

using gif_test::PeerGif;
using gif_test::Rgb;
using gif_test::TempDir;

// A picture both as BMP bytes and as its colours (image row 0 first).
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<Rgb> colors;
  Bytes bmp;
};

Picture MakePicture(std::uint32_t width, std::uint32_t height, const gif_test::PixelFunction& pixel) {
  Picture p{width, height, {}, gif_test::MakeBmp(width, height, pixel)};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) p.colors.push_back(pixel(x, y));
  return p;
}

// `count` distinct colours spread over the whole 8-bit cube (no two share
// their upper nibbles' key only by chance: they are simply random).
std::vector<Rgb> DistinctColors(std::size_t count, std::uint32_t seed) {
  std::vector<Rgb> colors;
  std::uint32_t state = seed;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(state >> 16);
  };
  while (colors.size() < count) {
    const Rgb c{next(), next(), next()};
    if (std::find(colors.begin(), colors.end(), c) == colors.end()) colors.push_back(c);
  }
  return colors;
}

// Every colour of `palette` at least once, the rest scattered.
Picture FromPalette(std::uint32_t width, std::uint32_t height, const std::vector<Rgb>& palette) {
  return MakePicture(width, height, [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t i = y * width + x;
    return palette[(i < palette.size() ? i : i * 2654435761u >> 7) % palette.size()];
  });
}

// A smooth picture of many thousands of colours with a little grain, as a
// photograph or video shows them.
Picture Smooth(std::uint32_t width, std::uint32_t height, int shift = 0) {
  return MakePicture(width, height, [=](std::uint32_t x, std::uint32_t y) {
    const int grain = static_cast<int>((x * 7 + y * 13 + (x * y) % 5) % 7) - 3;
    auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    return Rgb{clamp(static_cast<int>(x + shift) * 255 / width + grain), clamp(static_cast<int>(y) * 255 / height),
               clamp(128 + 60 * static_cast<int>((x + y) % 64 < 32) + grain)};
  });
}

FrameInfo Fine() {
  FrameInfo frame;
  frame.FineColors = true;
  frame.DelayTime = 10;
  return frame;
}

Bytes MakeGif(const std::vector<const Picture*>& pictures, const FrameInfo& frame, const std::string& path) {
  GifMaker maker;
  EXPECT_TRUE(maker.Create({}));
  for (const Picture* p : pictures) EXPECT_TRUE(maker.AddFrame(frame, std::nullopt, ByteView(p->bmp))) << maker.GetError();
  EXPECT_TRUE(maker.SaveGif(path)) << maker.GetError();
  return gif_test::ReadFile(path);
}

double Psnr(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  EXPECT_EQ(a.size(), b.size());
  double squares = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const double dr = a[i].red - b[i].red, dg = a[i].green - b[i].green, db = a[i].blue - b[i].blue;
    squares += dr * dr + dg * dg + db * db;
  }
  if (squares == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 * 3.0 * static_cast<double>(a.size()) / squares);
}

// The frames of `path` as giflib and as Pillow decode them.
struct BothDecoders {
  PeerGif giflib;
  std::vector<std::vector<Rgb>> pillow;
};
BothDecoders Decode(const std::string& path) {
  BothDecoders d;
  d.giflib = gif_test::DecodeWithGiflib(gif_test::ReadFile(path));
  EXPECT_TRUE(d.giflib.ok) << d.giflib.error;
  std::vector<std::vector<gif_test::PillowFrame>> frames;
  std::string error;
  EXPECT_TRUE(gif_test::DecodeWithPillow({path}, frames, error)) << error;
  if (!frames.empty())
    for (const gif_test::PillowFrame& f : frames[0]) d.pillow.push_back(f.colors);
  return d;
}

TEST(FineColors, AtMost256ColorsComeBackExactInGiflibAndPillow) {
  TempDir dir;
  const std::vector<Rgb> many = DistinctColors(256 + 120, 7);
  const std::vector<Rgb> first(many.begin(), many.begin() + 256);
  // 100 of the first frame's colours and 120 new ones: the palette must
  // give the new colours entries that the picture does not use.
  std::vector<Rgb> second(many.begin() + 100, many.begin() + 200);
  second.insert(second.end(), many.begin() + 256, many.end());
  const std::vector<Picture> pictures = {
      FromPalette(40, 30, {{200, 100, 50}}),         // one colour, not on any 4-bit level
      FromPalette(37, 23, {{255, 255, 255}, {1, 2, 3}}),  // odd width
      FromPalette(64, 48, first),                    // exactly 256
      FromPalette(64, 48, second),                   // changes many colours at once
      FromPalette(64, 48, first),                    // and back
  };
  std::vector<const Picture*> order;
  for (const Picture& p : pictures) order.push_back(&p);
  const std::string path = dir.File("exact.gif");
  MakeGif(order, Fine(), path);
  const BothDecoders d = Decode(path);
  ASSERT_EQ(d.giflib.frames.size(), pictures.size());
  ASSERT_EQ(d.pillow.size(), pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(d.giflib.frames[i].colors == pictures[i].colors);
    // Pillow composes frames of different sizes on the logical screen.
    if (pictures[i].width == pictures[0].width && pictures[i].height == pictures[0].height) {
      EXPECT_TRUE(d.pillow[i] == pictures[i].colors);
    }
  }
  // The popularity palette would not have kept them.
  MakeGif({&pictures[2]}, FrameInfo{}, dir.File("popularity.gif"));
  EXPECT_FALSE(gif_test::DecodeWithGiflib(gif_test::ReadFile(dir.File("popularity.gif"))).frames[0].colors ==
               pictures[2].colors);
}

TEST(FineColors, MoreThan256ColorsStayAboveAPsnrFloor) {
  TempDir dir;
  struct Case {
    const char* name;
    Picture picture;
    double floor;  // dB, through both decoders
  };
  const std::vector<Case> cases = {
      // One colour too many: at most one pair of close colours is merged.
      {"257 colours", FromPalette(80, 60, DistinctColors(257, 3)), 40.0},
      // 30000 colours over a plane of the cube: 256 entries lie about 16
      // apart, which ordered dithering turns into fine grain.
      {"thousands", Smooth(200, 150), 34.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("floor.gif");
    MakeGif({&c.picture}, Fine(), path);
    const BothDecoders d = Decode(path);
    ASSERT_EQ(d.giflib.frames.size(), 1u);
    ASSERT_EQ(d.pillow.size(), 1u);
    const double giflib = Psnr(d.giflib.frames[0].colors, c.picture.colors);
    EXPECT_GE(giflib, c.floor);
    EXPECT_GE(Psnr(d.pillow[0], c.picture.colors), c.floor);
    // Well above what the 4-bit popularity palette gives the same picture.
    MakeGif({&c.picture}, FrameInfo{}, dir.File("popularity.gif"));
    const PeerGif popularity = gif_test::DecodeWithGiflib(gif_test::ReadFile(dir.File("popularity.gif")));
    EXPECT_GT(giflib, Psnr(popularity.frames[0].colors, c.picture.colors) + 6.0);
  }
}

// A pixel within three steps of the palette is drawn without dithering, so
// it must come out as an entry nearest to its colour. Checked against every
// entry of the frame's table, this catches a nearest-entry search that
// leaves out a candidate or reads back a wrong one.
TEST(FineColors, APixelCloseToThePaletteComesOutAsItsNearestEntry) {
  TempDir dir;
  struct Case {
    const char* name;
    Picture picture;
  };
  // 400 colours all over the cube, each with a few close neighbours.
  std::vector<Rgb> clusters;
  for (const Rgb& c : DistinctColors(400, 11))
    for (int k = 0; k < 6; ++k) {
      auto step = [&](std::uint8_t v, int by) { return static_cast<std::uint8_t>(std::clamp(v + by, 0, 255)); };
      const Rgb near{step(c.red, k % 3 - 1), step(c.green, k / 3 * 2 - 1), step(c.blue, k % 2 * 2)};
      if (std::find(clusters.begin(), clusters.end(), near) == clusters.end()) clusters.push_back(near);
    }
  const std::vector<Case> cases = {
      {"smooth with grain", Smooth(200, 150)},
      {"clusters all over the cube", FromPalette(120, 90, clusters)},
      {"one colour too many", FromPalette(64, 48, DistinctColors(257, 5))},
  };
  auto distance = [](const Rgb& a, const Rgb& b) {
    const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("nearest.gif");
    const Bytes gif = MakeGif({&c.picture}, Fine(), path);
    std::vector<gif_test::GifBlock> blocks;
    std::string error;
    ASSERT_TRUE(gif_test::WalkGif(gif, blocks, error)) << error;
    std::vector<Rgb> table;  // the frame's, whether global or local
    for (const gif_test::GifBlock& block : blocks) {
      const Bytes& bytes = block.kind == gif_test::GifBlock::kGlobalTable ? block.bytes : block.table;
      for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) table.push_back(Rgb{bytes[i], bytes[i + 1], bytes[i + 2]});
    }
    ASSERT_EQ(table.size(), 256u);
    const PeerGif decoded = gif_test::DecodeWithGiflib(gif);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.frames.size(), 1u);
    const std::vector<Rgb>& shown = decoded.frames[0].colors;
    ASSERT_EQ(shown.size(), c.picture.colors.size());
    std::size_t checked = 0, wrong = 0;
    for (std::size_t p = 0; p < shown.size(); ++p) {
      const Rgb& source = c.picture.colors[p];
      int nearest = 1 << 30;
      for (const Rgb& entry : table) nearest = std::min(nearest, distance(entry, source));
      if (nearest > 27) continue;  // may be dithered
      ++checked;
      if (distance(shown[p], source) != nearest && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << p << " is " << distance(shown[p], source) << " from its colour; the nearest entry "
                      << nearest;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(checked, shown.size() / 10) << "too few pixels close to the palette to show anything";
  }
}

// Two frames alike but for a small area: the second keeps the first's
// palette and every index outside the area.
TEST(FineColors, AChangeInOneSmallAreaKeepsEveryOtherIndex) {
  TempDir dir;
  const std::uint32_t w = 160, h = 120;
  const std::uint32_t ax = 50, ay = 40, aw = 12, ah = 9;
  auto inside = [&](std::uint32_t x, std::uint32_t y) { return x >= ax && x < ax + aw && y >= ay && y < ay + ah; };
  const std::vector<Rgb> few = DistinctColors(250, 11);
  const Picture smooth = Smooth(w, h);
  const Picture flat = FromPalette(w, h, few);
  struct Case {
    const char* name;
    const Picture* base;
  };
  for (const Case& c : {Case{"thousands of colours", &smooth}, Case{"250 colours", &flat}}) {
    SCOPED_TRACE(c.name);
    // The area shows what the picture shows elsewhere (as a moved pointer or
    // typed text would), with six colours added to the 250-colour picture:
    // it then needs new entries yet stays within 256.
    const Picture changed = MakePicture(w, h, [&](std::uint32_t x, std::uint32_t y) {
      if (!inside(x, y)) return c.base->colors[y * w + x];
      if (c.base == &flat && x < ax + 3) return Rgb{static_cast<std::uint8_t>(17 + (y % 6) * 40), 250, 3};
      return c.base->colors[(h - 1 - y) * w + (w - 1 - x)];
    });
    const std::string path = dir.File("area.gif");
    MakeGif({c.base, &changed}, Fine(), path);
    const PeerGif d = gif_test::DecodeWithGiflib(gif_test::ReadFile(path));
    ASSERT_EQ(d.frames.size(), 2u);
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        if (!inside(x, y) && d.frames[0].indices[y * w + x] != d.frames[1].indices[y * w + x]) ++differing;
    EXPECT_EQ(differing, 0u);
  }
}

// New colours far from every entry in a small area of a picture of many
// colours (a window opening): the palette gives them its least used entries
// and keeps all others, so the rest of the picture keeps nearly all its
// indices, and the new colours come out close.
TEST(FineColors, NewColorsInASmallAreaTakeOverFewEntries) {
  TempDir dir;
  const std::uint32_t w = 160, h = 120;
  const Picture base = Smooth(w, h);
  auto inside = [](std::uint32_t x, std::uint32_t y) { return x >= 40 && x < 64 && y >= 30 && y < 48; };
  const Picture changed = MakePicture(w, h, [&](std::uint32_t x, std::uint32_t y) {
    if (inside(x, y)) return Rgb{static_cast<std::uint8_t>(x % 2 ? 250 : 10), 250, static_cast<std::uint8_t>(5 + (y % 3) * 100)};
    return base.colors[y * w + x];
  });
  const std::string path = dir.File("new.gif");
  MakeGif({&base, &changed}, Fine(), path);
  const PeerGif d = gif_test::DecodeWithGiflib(gif_test::ReadFile(path));
  ASSERT_EQ(d.frames.size(), 2u);
  std::size_t outside = 0, differing = 0;
  std::vector<Rgb> area_source, area_shown;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t i = y * w + x;
      if (inside(x, y)) {
        area_source.push_back(changed.colors[i]);
        area_shown.push_back(d.frames[1].colors[i]);
      } else {
        ++outside;
        if (d.frames[0].indices[i] != d.frames[1].indices[i]) ++differing;
      }
    }
  }
  // Only pixels that were drawn with the few replaced entries move: the
  // area's six colours take six entries of 256, each drawing about 1/256 of
  // the picture (alone or dithered with a neighbour); a palette made anew
  // would move nearly all.
  EXPECT_LE(differing, outside / 20);
  EXPECT_GE(Psnr(area_shown, area_source), 40.0);
}

// A still screen: every frame has the same colour table and the same indices.
TEST(FineColors, AStillScreenGivesIdenticalFrames) {
  TempDir dir;
  const Picture smooth = Smooth(120, 90);
  const Picture flat = FromPalette(120, 90, DistinctColors(100, 5));
  for (const Picture* p : {&smooth, &flat}) {
    const Bytes gif = MakeGif({p, p, p, p}, Fine(), dir.File("still.gif"));
    std::vector<gif_test::GifBlock> blocks;
    std::string error;
    ASSERT_TRUE(gif_test::WalkGif(gif, blocks, error)) << error;
    std::vector<const gif_test::GifBlock*> images;
    for (const gif_test::GifBlock& block : blocks)
      if (block.kind == gif_test::GifBlock::kImage) images.push_back(&block);
    ASSERT_EQ(images.size(), 4u);
    for (const gif_test::GifBlock* image : images) {
      EXPECT_TRUE(image->table == images[0]->table);
      EXPECT_TRUE(image->data == images[0]->data);
    }
  }
}

// A recording whose picture drifts slowly keeps one palette over several
// frames, and takes a new one when the picture changes completely.
TEST(FineColors, APaletteIsKeptWhileItServes) {
  TempDir dir;
  std::vector<Picture> pictures;
  for (int i = 0; i < 4; ++i) pictures.push_back(Smooth(160, 120, i));
  pictures.push_back(FromPalette(160, 120, DistinctColors(2000, 13)));
  std::vector<const Picture*> order;
  for (const Picture& p : pictures) order.push_back(&p);
  const Bytes gif = MakeGif(order, Fine(), dir.File("drift.gif"));
  std::vector<gif_test::GifBlock> blocks;
  std::string error;
  ASSERT_TRUE(gif_test::WalkGif(gif, blocks, error)) << error;
  std::vector<Bytes> tables;
  for (const gif_test::GifBlock& block : blocks)
    if (block.kind == gif_test::GifBlock::kImage) tables.push_back(block.table);
  ASSERT_EQ(tables.size(), 5u);
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(tables[i] == tables[0]) << i;
  EXPECT_FALSE(tables[4] == tables[0]);
}

// Frames prepared on two threads through a ColorSequence, and fine frames
// prepared without one, make the file that AddFrame in turn makes; frames of
// the other reductions in between start the palette afresh.
TEST(FineColors, PreparedFramesMakeTheFileAddFrameMakes) {
  TempDir dir;
  std::vector<Picture> pictures;
  std::vector<FrameInfo> frames;
  for (int i = 0; i < 10; ++i) {
    if (i % 3 == 2) {
      pictures.push_back(FromPalette(90, 70, DistinctColors(50 + 30 * i, 40 + i)));
    } else {
      pictures.push_back(Smooth(90, 70, i * (i % 4)));
    }
    FrameInfo frame = Fine();
    if (i == 5) frame.FineColors = false;                      // popularity
    if (i == 7) frame = FrameInfo{}, frame.Dither = true;      // cube
    frames.push_back(frame);
  }
  GifMaker sequential;
  ASSERT_TRUE(sequential.Create({}));
  for (std::size_t i = 0; i < pictures.size(); ++i)
    ASSERT_TRUE(sequential.AddFrame(frames[i], std::nullopt, ByteView(pictures[i].bmp)));
  ASSERT_TRUE(sequential.SaveGif(dir.File("sequential.gif")));
  const Bytes expected = gif_test::ReadFile(dir.File("sequential.gif"));

  for (bool with_sequence : {true, false}) {
    SCOPED_TRACE(with_sequence ? "sequence" : "no sequence");
    std::vector<PreparedFrame> prepared(pictures.size());
    ColorSequence sequence;
    auto work = [&](std::size_t first) {
      for (std::size_t i = first; i < pictures.size(); i += 2) {
        std::string error;
        const bool ok = with_sequence ? GifMaker::PrepareFrame(frames[i], std::nullopt, ByteView(pictures[i].bmp),
                                                               prepared[i], error, sequence, i)
                                      : GifMaker::PrepareFrame(frames[i], std::nullopt, ByteView(pictures[i].bmp),
                                                               prepared[i], error);
        EXPECT_TRUE(ok) << error;
        GifMaker::EncodeAhead(prepared[i], false);
      }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    GifMaker maker;
    ASSERT_TRUE(maker.Create({}));
    for (PreparedFrame& frame : prepared) ASSERT_TRUE(maker.AddPreparedFrame(std::move(frame))) << maker.GetError();
    ASSERT_TRUE(maker.SaveGif(dir.File("prepared.gif")));
    EXPECT_TRUE(gif_test::ReadFile(dir.File("prepared.gif")) == expected);
  }
}

// A number that fails or is skipped does not hold up the frames after it,
// which follow the frame before it.
TEST(FineColors, ASequenceGoesOnPastRefusedAndSkippedFrames) {
  const Picture a = Smooth(60, 40), b = Smooth(60, 40, 1);
  const Bytes garbage(60, 0x55);
  ColorSequence sequence;
  PreparedFrame first, refused, after;
  std::string error;
  sequence.Skip(1);
  ASSERT_TRUE(GifMaker::PrepareFrame(Fine(), std::nullopt, ByteView(a.bmp), first, error, sequence, 0));
  EXPECT_FALSE(GifMaker::PrepareFrame(Fine(), std::nullopt, ByteView(garbage), refused, error, sequence, 2));
  EXPECT_EQ(error, "读入图片文件失败");
  ASSERT_TRUE(GifMaker::PrepareFrame(Fine(), std::nullopt, ByteView(b.bmp), after, error, sequence, 3));

  GifMaker maker, sequential;
  ASSERT_TRUE(maker.Create({}));
  ASSERT_TRUE(sequential.Create({}));
  ASSERT_TRUE(maker.AddPreparedFrame(std::move(first)));
  ASSERT_TRUE(maker.AddPreparedFrame(std::move(after)));
  ASSERT_TRUE(sequential.AddFrame(Fine(), std::nullopt, ByteView(a.bmp)));
  ASSERT_TRUE(sequential.AddFrame(Fine(), std::nullopt, ByteView(b.bmp)));
  TempDir dir;
  ASSERT_TRUE(maker.SaveGif(dir.File("a.gif")));
  ASSERT_TRUE(sequential.SaveGif(dir.File("b.gif")));
  EXPECT_TRUE(gif_test::ReadFile(dir.File("a.gif")) == gif_test::ReadFile(dir.File("b.gif")));
}

// A thread keeps the memory of the pixels' colour numbers it let go, for the
// next picture: that block serves a request it is large enough for, a larger
// one gets new memory (which is then the one kept), and what a picture
// analyses does not depend on what the thread analysed before.
TEST(FineColors, ColorNumbersReuseTheThreadsMemoryOnlyWhereItIsLargeEnough) {
  using detail::PixelNumbers;
  std::thread([] {  // a thread of its own, that has kept nothing yet
    const std::uint32_t* first = nullptr;
    {
      PixelNumbers a;
      a.Make(1000 * 1000);
      first = a.data();
      std::fill_n(a.data(), 1000 * 1000, 7u);
    }
    PixelNumbers b;
    b.Make(500 * 500);
    EXPECT_EQ(b.data(), first);
    b = PixelNumbers();  // gives it back
    PixelNumbers c;
    c.Make(3000 * 1000);
    EXPECT_NE(c.data(), first);
    c.data()[3000 * 1000 - 1] = 1;  // all of it is there
    const std::uint32_t* larger = c.data();
    PixelNumbers moved(std::move(c));
    EXPECT_EQ(moved.data(), larger);
    EXPECT_EQ(c.data(), nullptr);
    moved = PixelNumbers();
    PixelNumbers d;
    d.Make(1000 * 1000);
    EXPECT_EQ(d.data(), larger);
  }).join();

  const Picture big = Smooth(400, 300), small = Smooth(120, 90, 5), odd = FromPalette(37, 11, DistinctColors(40, 3));
  auto analyse = [](const Picture& p, detail::FineAnalysis& out) {
    picture::TrueColorImage image;
    ASSERT_EQ(picture::DecodePicture(ByteView(p.bmp), image), picture::DecodeStatus::kOk);
    detail::AnalyzeFine(image, out);
  };
  auto same = [](const detail::FineAnalysis& a, const detail::FineAnalysis& b) {
    return a.width == b.width && a.height == b.height && a.colors == b.colors && a.counts == b.counts &&
           a.repeats == b.repeats &&
           std::equal(a.slots.data(), a.slots.data() + std::size_t{a.width} * a.height, b.slots.data());
  };
  for (const Picture* p : {&small, &odd, &big}) {
    detail::FineAnalysis fresh, after;
    std::thread([&] { analyse(*p, fresh); }).join();
    std::thread([&] {
      for (const Picture* before : {&big, &odd, &small}) {
        detail::FineAnalysis other;
        analyse(*before, other);
      }
      analyse(*p, after);
    }).join();
    EXPECT_TRUE(same(fresh, after)) << p->width << "x" << p->height;
  }
}

// Memory that runs out in any step of the fine reduction refuses the frame
// with AddFrame's message and leaves the animation as it was; the next frame
// goes in, also through a sequence whose earlier number failed.
TEST(FineColors, RunningOutOfMemoryRefusesTheFrameAndChangesNothing) {
  const Picture first = Smooth(100, 80), second = Smooth(100, 80, 3);
  struct Case {
    const char* step;
    std::size_t size;
  };
  const Case cases[] = {
      {"the pixels' colour numbers", 100 * 80 * sizeof(std::uint32_t)},
      {"a search while a palette is made", 32 * 32 * 32 * sizeof(void*)},
      {"the search of the palette chosen", 64 * 64 * 64 * sizeof(void*)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    GifMaker maker;
    ASSERT_TRUE(maker.Create({}));
    // Each failing step runs on a thread of its own: a thread keeps the
    // memory of the last colour numbers it made, which would serve here.
    std::thread([&] {
      alloc_fault::Scope fault(c.size);
      EXPECT_FALSE(maker.AddFrame(Fine(), std::nullopt, ByteView(first.bmp)));
      EXPECT_TRUE(fault.Triggered());
    }).join();
    EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNoMemoryForBitmap);
    EXPECT_EQ(moyuan::detail::ObjectOf(maker)->FrameCount(), 0u);
    EXPECT_TRUE(maker.AddFrame(Fine(), std::nullopt, ByteView(second.bmp))) << maker.GetError();

    ColorSequence sequence;
    PreparedFrame refused, next;
    std::string error;
    std::thread([&] {
      alloc_fault::Scope fault(c.size);
      EXPECT_FALSE(GifMaker::PrepareFrame(Fine(), std::nullopt, ByteView(first.bmp), refused, error, sequence, 0));
      EXPECT_TRUE(fault.Triggered());
    }).join();
    EXPECT_EQ(error, "为位图分配内存失败");
    EXPECT_TRUE(refused.Empty());
    EXPECT_TRUE(GifMaker::PrepareFrame(Fine(), std::nullopt, ByteView(second.bmp), next, error, sequence, 1)) << error;
  }
}

// A palette's search that runs out of memory while it is built is not kept
// half made: the caller hears of it, and the next callers (on other threads,
// at once) build it again and share the one search, which finds every entry.
TEST(FineColors, ASearchThatRanOutOfMemoryIsBuiltAgainByTheNextCaller) {
  const std::vector<Rgb> distinct = DistinctColors(256, 11);
  detail::Palette colors{};
  for (std::size_t e = 0; e < colors.size(); ++e) colors[e] = {distinct[e].red, distinct[e].green, distinct[e].blue};
  const detail::FinePalette palette(colors);
  std::thread([&] {
    alloc_fault::Scope fault(64 * 64 * 64 * sizeof(std::uint64_t));  // the cells of 4^3 colours
    EXPECT_THROW(palette.Search(), std::bad_alloc);
    EXPECT_TRUE(fault.Triggered());
  }).join();

  const detail::NearestSearch* found[2] = {};
  std::thread first([&] { found[0] = &palette.Search(); });
  std::thread second([&] { found[1] = &palette.Search(); });
  first.join();
  second.join();
  ASSERT_NE(found[0], nullptr);
  EXPECT_EQ(found[0], found[1]);
  EXPECT_EQ(found[0], &palette.Search());
  for (std::size_t e = 0; e < colors.size(); ++e) {
    const std::uint32_t color = std::uint32_t{colors[e].red} << 16 | std::uint32_t{colors[e].green} << 8 | colors[e].blue;
    EXPECT_EQ(found[0]->Nearest(color).entry, e) << e;
  }
}

}  // namespace
}  // namespace moyuan
