// GifMaker with optimised saving: for the same pictures and settings, the
// optimised file must show what the plain file shows at every moment, as
// giflib (with a small compositor) and Pillow see both, and be no larger
// than the plain file optimised afterwards. Its images wait in the spool
// as they are made, so a recording that dies is recovered from there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gif/format/byte_output.h"
#include "moyuan/gif_maker.h"
#include "moyuan/gif_optimize.h"
#include "gif/optimize/optimize_gif.h"
#include "moyuan/gif_composer.h"
#include "tests/support/giflib_decode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/peer_composition.h"
#include "tests/support/reader_support.h"

using moyuan::AnimationInfo;
using moyuan::Bytes;
using moyuan::FrameInfo;
using moyuan::GifMaker;
using moyuan::GifReader;
using namespace readertest;
using namespace moyuan::testing;

namespace {

struct Picture {
  FrameInfo frame;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // opaque, red | green << 8 | blue << 16
};

class Canvas {
 public:
  Canvas(std::uint32_t w, std::uint32_t h) : w_(w), h_(h), pixels_(std::size_t{w} * h, moyuan::kOpaque) {}
  void Fill(std::uint32_t l, std::uint32_t t, std::uint32_t r, std::uint32_t b, std::uint32_t color) {
    for (std::uint32_t y = t; y < b && y < h_; ++y)
      for (std::uint32_t x = l; x < r && x < w_; ++x) pixels_[y * w_ + x] = moyuan::kOpaque | color;
  }
  void Set(std::uint32_t x, std::uint32_t y, std::uint32_t color) { pixels_[y * w_ + x] = moyuan::kOpaque | color; }
  Picture Take(const FrameInfo& frame) const { return Picture{frame, w_, h_, pixels_}; }

 private:
  std::uint32_t w_, h_;
  std::vector<std::uint32_t> pixels_;
};

// Adds the pictures to `maker` (created, perhaps optimised or spooled).
void AddAll(GifMaker& maker, const std::vector<Picture>& pictures) {
  for (const Picture& p : pictures) {
    const Bytes bmp = moyuan::ComposedBmp(p.pixels.data(), p.width, p.height);
    ASSERT_TRUE(maker.AddFrame(p.frame, std::nullopt, moyuan::ByteView(bmp))) << maker.GetError();
  }
}

Bytes Make(const AnimationInfo& animation, const std::vector<Picture>& pictures, bool optimize,
           const std::string& spool = "") {
  GifMaker maker;
  EXPECT_TRUE(maker.Create(animation));
  if (optimize) {
    EXPECT_TRUE(maker.Optimize()) << maker.GetError();
  }
  if (!spool.empty()) {
    EXPECT_TRUE(maker.SpoolTo(spool)) << maker.GetError();
  }
  AddAll(maker, pictures);
  TempDir scratch;
  const std::string path = scratch.File("made.gif");
  EXPECT_TRUE(maker.SaveGif(path)) << maker.GetError();
  return ReadFile(path);
}

Bytes OptimizeAfterwards(const Bytes& gif) {
  GifReader reader = LoadedReader(gif);
  moyuan::detail::MemoryOutput out;
  std::string error;
  EXPECT_TRUE(moyuan::detail::WriteOptimized(reader, out, error)) << error;
  return out.bytes;
}

Timeline Giflib(const std::string& path) {
  const PeerGif peer = DecodeWithGiflib(path);
  EXPECT_TRUE(peer.ok) << path << ": " << peer.error;
  return ComposeGiflib(peer);
}

// Both files through giflib and (when `pillow`) Pillow: the same pictures
// for the same time.
void ExpectShowsTheSame(const Bytes& plain, const Bytes& optimized, bool pillow, const std::string& what) {
  TempDir scratch;
  const std::string a = scratch.File("plain.gif"), b = scratch.File("optimized.gif");
  WriteFile(a, plain);
  WriteFile(b, optimized);
  ExpectSameTimeline(Giflib(a), Giflib(b), what + " (giflib)");
  if (pillow) {
    const std::string before = PillowTimeline(a);
    ASSERT_FALSE(before.empty()) << what << ": Pillow cannot read the plain file";
    EXPECT_EQ(PillowTimeline(b), before) << what << " (Pillow)";
  }
}

// A screen recording: a window with text being typed, a pointer moving, a
// clock; frames repeat, one differs in a single pixel, the last equals the
// one before it.
std::vector<Picture> Recording(bool fine, std::uint16_t delay = 10) {
  constexpr std::uint32_t kW = 120, kH = 80;
  std::vector<Picture> out;
  const int steps[] = {0, 1, 2, 2, 2, 3, 4, 5, 5, 5, 6, 6};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const int s = steps[i];
    Canvas c(kW, kH);
    c.Fill(0, 0, kW, kH, 0x5F3A1E);
    // A gradient behind the window: many colours, so reductions differ.
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 100; x < kW; ++x) c.Set(x, y, (x * 11) | (y * 3) << 8 | ((x + y) * 2 % 256) << 16);
    c.Fill(8, 6, 88, 56, 0xF3F3F3);
    c.Fill(8, 6, 88, 12, 0xB46E3C);
    for (int k = 0; k < s; ++k) c.Fill(12 + 6 * k, 20, 16 + 6 * k, 26, 0x202020);
    c.Fill(70, 58, 70 + s, 62, 0xFFFFFF);
    c.Fill(20 + 7 * s, 30 + 2 * s, 26 + 7 * s, 38 + 2 * s, 0x000000);
    if (i == 9) c.Set(90, 5, 0x010203);
    FrameInfo frame;
    frame.DelayTime = static_cast<std::uint16_t>(delay);
    frame.FineColors = fine;
    out.push_back(c.Take(frame));
  }
  return out;
}

TEST(OptimizedMake, ShowsWhatThePlainFileShows) {
  struct Case {
    std::string name;
    AnimationInfo animation;
    std::vector<Picture> pictures;
    // Pillow paints the background colour where a frame is restored to the
    // background without a transparent index; viewers show the page.
    bool pillow = true;
  };
  std::vector<Case> cases;
  cases.push_back({"recording", AnimationInfo{}, Recording(false)});
  cases.push_back({"recording, cube", AnimationInfo{}, Recording(false)});
  for (Picture& p : cases.back().pictures) p.frame.Dither = true;
  cases.push_back({"recording, fine colours", AnimationInfo{}, Recording(true)});
  {
    // Frames smaller than a larger screen, at offsets, with index 0
    // transparent, restored to the background and to what was before.
    Case c{"offsets, transparency, disposal", AnimationInfo{}, {}, false};
    c.animation.Width = 40;
    c.animation.Depth = 30;
    c.animation.LoopCount = 3;
    const struct {
      std::uint32_t w, h;
      std::uint16_t left, top;
      std::uint8_t disposal;
      bool transparent;
      std::uint32_t color;
    } frames[] = {
        {40, 30, 0, 0, 1, false, 0x336699}, {10, 8, 5, 4, 2, true, 0xCC2200},  {12, 12, 20, 10, 3, false, 0x00AA00},
        {8, 8, 30, 25, 0, true, 0xEEEEEE},  {40, 2, 0, 14, 3, false, 0x101010}, {6, 6, 0, 0, 1, false, 0xABCDEF},
    };
    for (const auto& f : frames) {
      Canvas canvas(f.w, f.h);
      canvas.Fill(0, 0, f.w, f.h, f.color);
      canvas.Fill(1, 1, f.w / 2, f.h / 2, 0x000000 + f.color / 2);  // a second colour
      FrameInfo frame;
      frame.DelayTime = 7;
      frame.Left = f.left;
      frame.Top = f.top;
      frame.DisposalMethod = f.disposal;
      frame.Transparency = f.transparent;
      c.pictures.push_back(canvas.Take(frame));
    }
    cases.push_back(std::move(c));
  }
  {
    // Frames that cover the screen one after another while their tables
    // change: the same colours under other indices (a colour that grows
    // becomes the most popular), a frame that changes nothing, one shown
    // after a frame restored to the background, one after a frame with
    // transparent pixels.
    Case c{"covering frames, tables that change", AnimationInfo{}, {}};
    const struct {
      std::uint32_t grow;  // width of the growing blue area
      std::uint8_t disposal;
      bool transparent;
      std::uint32_t spot;  // colour of a small spot
    } frames[] = {
        {2, 1, false, 0xFFFFFF}, {30, 1, false, 0xFFFFFF}, {30, 1, false, 0xFFFFFF}, {31, 2, false, 0x00FFFF},
        {5, 1, false, 0x00FFFF}, {5, 0, true, 0x000000},   {6, 1, false, 0xFFFFFF},  {6, 3, false, 0x808080},
        {7, 1, false, 0x808080},
    };
    for (const auto& f : frames) {
      Canvas canvas(40, 12);
      canvas.Fill(0, 0, 40, 12, 0x0000CC);
      canvas.Fill(0, 6, 40, 12, 0x00CC00);
      canvas.Fill(0, 0, f.grow, 12, 0xCC0000);
      canvas.Fill(33, 2, 35, 4, f.spot);
      FrameInfo frame;
      frame.DelayTime = 5;
      frame.DisposalMethod = f.disposal;
      frame.Transparency = f.transparent;
      c.pictures.push_back(canvas.Take(frame));
    }
    c.pillow = false;  // a frame restored to the background without transparency
    cases.push_back(std::move(c));
  }
  {
    // Comments on frames that merge, delays that add up past 65535, no loop.
    Case c{"comments and long delays", AnimationInfo{}, {}};
    c.animation.LOOP = false;
    c.animation.exposition = "the whole animation";
    const std::uint32_t colors[] = {0x112233, 0x112233, 0x112233, 0x445566, 0x445566};
    const std::uint16_t delays[] = {30000, 30000, 30000, 5, 6};
    const char* comments[] = {"one", "", "three", "", "five"};
    for (std::size_t i = 0; i < std::size(colors); ++i) {
      Canvas canvas(3, 2);
      canvas.Fill(0, 0, 3, 2, colors[i]);
      FrameInfo frame;
      frame.DelayTime = delays[i];
      frame.exposition = comments[i];
      c.pictures.push_back(canvas.Take(frame));
    }
    cases.push_back(std::move(c));
  }
  {
    // One frame alone: stored at the corner, opaque, whatever it asks.
    Case c{"single frame", AnimationInfo{}, {}};
    Canvas canvas(5, 4);
    canvas.Fill(0, 0, 5, 4, 0x223344);
    canvas.Fill(1, 1, 3, 3, 0xFFFFFF);
    FrameInfo frame;
    frame.Left = 2;
    frame.Transparency = true;
    frame.DisposalMethod = 2;
    c.pictures.push_back(canvas.Take(frame));
    cases.push_back(std::move(c));
  }
  {
    Case c{"1 x 1", AnimationInfo{}, {}};
    for (std::uint32_t color : {0x000000u, 0xFFFFFFu, 0xFFFFFFu, 0x808080u}) {
      Canvas canvas(1, 1);
      canvas.Fill(0, 0, 1, 1, color);
      FrameInfo frame;
      frame.DelayTime = 4;
      c.pictures.push_back(canvas.Take(frame));
    }
    cases.push_back(std::move(c));
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes plain = Make(c.animation, c.pictures, false);
    const Bytes optimized = Make(c.animation, c.pictures, true);
    ASSERT_FALSE(optimized.empty());
    ExpectShowsTheSame(plain, optimized, c.pillow, c.name);
    EXPECT_LE(optimized.size(), OptimizeAfterwards(plain).size());

    // Settings and comments as the plain file has them.
    GifReader p = LoadedReader(plain), o = LoadedReader(optimized);
    EXPECT_EQ(o.GetGifInfo().LOOP, p.GetGifInfo().LOOP);
    EXPECT_EQ(o.GetGifInfo().LoopCount, p.GetGifInfo().LoopCount);
    moyuan::GifComposer pc(p), oc(o);
    std::vector<std::string> p_comments, o_comments;
    while (pc.Next()) p_comments.insert(p_comments.end(), pc.Comments().begin(), pc.Comments().end());
    while (oc.Next()) o_comments.insert(o_comments.end(), oc.Comments().begin(), oc.Comments().end());
    EXPECT_EQ(o_comments, p_comments);
    EXPECT_EQ(oc.TrailingComments(), pc.TrailingComments());

    // A spool synced at the end holds the whole animation: recovered, it
    // shows the same. (A single frame waits for a second in memory.)
    if (c.pictures.size() < 2) continue;
    TempDir scratch;
    const std::string spool = scratch.File("synced.spool");
    {
      GifMaker maker;
      ASSERT_TRUE(maker.Create(c.animation));
      ASSERT_TRUE(maker.Optimize());
      ASSERT_TRUE(maker.SpoolTo(spool));
      AddAll(maker, c.pictures);
      ASSERT_TRUE(maker.SyncSpool()) << maker.GetError();
      maker.KeepSpoolFile();
    }
    moyuan::SpoolInfo info;
    std::string error;
    ASSERT_TRUE(moyuan::RecoverSpool(spool, scratch.File("recovered.gif"), info, error)) << error;
    EXPECT_FALSE(info.damaged);
    EXPECT_EQ(info.frames, c.pictures.size());
    ExpectShowsTheSame(plain, ReadFile(scratch.File("recovered.gif")), c.pillow, c.name + ", recovered");
  }
}

TEST(OptimizedMake, RecordingComesOutSmallInOneTable) {
  const std::vector<Picture> pictures = Recording(false);
  const Bytes plain = Make(AnimationInfo{}, pictures, false);
  const Bytes optimized = Make(AnimationInfo{}, pictures, true);
  EXPECT_LT(optimized.size() * 3, plain.size());
  TempDir scratch;
  WriteFile(scratch.File("o.gif"), optimized);
  const PeerGif peer = DecodeWithGiflib(scratch.File("o.gif"));
  ASSERT_TRUE(peer.ok) << peer.error;
  EXPECT_FALSE(peer.global_colors.empty());
  EXPECT_EQ(peer.frames.size(), 8u);  // 12 frames, four of them repeats
  EXPECT_EQ(peer.frames.back().delay, 20);
}

// Pictures of `colors` random pixels each, the first `first` of one set of
// colours, the rest of another: each later frame changes most pixels, and
// each is stored with the same colours.
std::vector<Picture> PaletteChangesOnce(std::size_t first, std::size_t frames, std::size_t colors) {
  std::mt19937 random(7);
  const auto palette = [&] {
    std::vector<std::uint32_t> p;
    while (p.size() < colors) p.push_back(static_cast<std::uint32_t>(random()) & 0xFFFFFF);
    return p;
  };
  const std::vector<std::uint32_t> before = palette(), after = palette();
  std::vector<Picture> out;
  for (std::size_t i = 0; i < frames; ++i) {
    const std::vector<std::uint32_t>& p = i < first ? before : after;
    Canvas c(48, 32);
    for (std::uint32_t y = 0; y < 32; ++y)
      for (std::uint32_t x = 0; x < 48; ++x) c.Set(x, y, p[random() % p.size()]);
    FrameInfo frame;
    frame.DelayTime = 10;
    frame.FineColors = true;  // exact: no more colours than a table holds
    out.push_back(c.Take(frame));
  }
  return out;
}

// The colours change once and then stay: whichever way the file is made,
// the later colours are stored once, as the global table, and only the
// frames before the change carry tables of their own.
TEST(OptimizedMake, ATableThatChangesOnceIsStoredOnce) {
  const std::vector<Picture> pictures = PaletteChangesOnce(3, 10, 200);
  const Bytes plain = Make(AnimationInfo{}, pictures, false);
  TempDir scratch;
  const std::string spool = scratch.File("kept.spool");
  {
    GifMaker maker;
    ASSERT_TRUE(maker.Create(AnimationInfo{}));
    ASSERT_TRUE(maker.Optimize());
    ASSERT_TRUE(maker.SpoolTo(spool));
    AddAll(maker, pictures);
    ASSERT_TRUE(maker.SyncSpool()) << maker.GetError();
    maker.KeepSpoolFile();
  }
  moyuan::SpoolInfo info;
  std::string error;
  ASSERT_TRUE(moyuan::RecoverSpool(spool, scratch.File("recovered.gif"), info, error)) << error;
  const struct {
    const char* name;
    Bytes gif;
  } cases[] = {
      {"optimize afterwards", OptimizeAfterwards(plain)},
      {"made optimised in memory", Make(AnimationInfo{}, pictures, true)},
      {"made optimised through a spool", Make(AnimationInfo{}, pictures, true, scratch.File("made.spool"))},
      {"recovered from a spool", ReadFile(scratch.File("recovered.gif"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectShowsTheSame(plain, c.gif, true, c.name);
    const PeerGif peer = DecodeWithGiflib(c.gif);
    ASSERT_TRUE(peer.ok) << peer.error;
    std::size_t locals = 0;
    for (const PeerFrame& f : peer.frames) locals += f.local_table ? 1 : 0;
    EXPECT_EQ(locals, 3u);
    ASSERT_EQ(peer.frames.size(), 10u);
    EXPECT_FALSE(peer.frames[3].local_table);
    EXPECT_FALSE(peer.frames.back().local_table);
  }
}

// The switches given to Create are the calls made after it: optimised and
// spooled through MakerOptions, the file is the one Optimize and SpoolTo
// make; and the public OptimizeGif writes what the optimiser writes.
TEST(OptimizedMake, CreateOptionsAndOptimizeGifMatchTheCalls) {
  const std::vector<Picture> pictures = Recording(false);
  TempDir scratch;
  const Bytes called = Make(AnimationInfo{}, pictures, true, scratch.File("called.spool"));

  GifMaker maker;
  moyuan::MakerOptions options;
  options.optimize = true;
  options.spool_path = scratch.File("options.spool");
  ASSERT_TRUE(maker.Create(AnimationInfo{}, options)) << maker.GetError();
  EXPECT_TRUE(maker.IsOptimized());
  EXPECT_EQ(maker.SpoolPath(), options.spool_path);
  AddAll(maker, pictures);
  ASSERT_TRUE(maker.SaveGif(scratch.File("options.gif"))) << maker.GetError();
  EXPECT_EQ(ReadFile(scratch.File("options.gif")), called);

  // A switch that cannot be applied fails Create and says why.
  WriteFile(scratch.File("taken.spool"), Bytes{1});
  options.spool_path = scratch.File("taken.spool");  // a spool is never made over a file
  EXPECT_FALSE(maker.Create(AnimationInfo{}, options));
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kSystem);
  EXPECT_FALSE(maker.IsSpooled());

  const Bytes plain = Make(AnimationInfo{}, pictures, false);
  GifReader reader = LoadedReader(plain);
  std::size_t reported = 0;
  moyuan::OptimizeOptions optimize;
  optimize.progress = [&reported](std::size_t done, std::size_t total) {
    EXPECT_EQ(done, reported + 1);
    EXPECT_EQ(total, 12u);
    reported = done;
  };
  std::string error;
  ASSERT_EQ(moyuan::OptimizeGif(reader, scratch.File("public.gif"), optimize, &error), moyuan::Error::kOk) << error;
  EXPECT_EQ(reported, 12u);
  EXPECT_EQ(ReadFile(scratch.File("public.gif")), OptimizeAfterwards(plain));
  EXPECT_EQ(moyuan::OptimizeGif(reader, scratch.File("no/such/folder.gif"), {}, &error), moyuan::Error::kSystem);
  EXPECT_FALSE(error.empty());
}

TEST(OptimizedMake, SpoolKeepsTheImagesAndRecovers) {
  const std::vector<Picture> pictures = Recording(true);
  const Bytes in_memory = Make(AnimationInfo{}, pictures, true);
  TempDir scratch;
  EXPECT_EQ(Make(AnimationInfo{}, pictures, true, scratch.File("kept.spool")), in_memory);
  EXPECT_NE(::access(scratch.File("kept.spool").c_str(), F_OK), 0) << "the spool goes with its maker";

  // A recording that dies after 10 frames: the spool holds the images made
  // so far, which show the frames up to the last change before the end.
  const std::string spool = scratch.File("died.spool");
  {
    GifMaker maker;
    ASSERT_TRUE(maker.Create(AnimationInfo{}));
    ASSERT_TRUE(maker.Optimize());
    ASSERT_TRUE(maker.SpoolTo(spool));
    AddAll(maker, std::vector<Picture>(pictures.begin(), pictures.begin() + 10));
    EXPECT_EQ(maker.FrameCount(), 10u);
    maker.KeepSpoolFile();
  }
  struct stat st {};
  ASSERT_EQ(::stat(spool.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  moyuan::SpoolInfo info;
  std::string error;
  ASSERT_TRUE(moyuan::InspectSpool(spool, info, error)) << error;
  EXPECT_FALSE(info.damaged);
  EXPECT_EQ(info.width, 0);
  // The last frame (one pixel changed) waits for the next: 9 were written.
  EXPECT_EQ(info.frames, 9u);
  const std::string recovered = scratch.File("recovered.gif");
  ASSERT_TRUE(moyuan::RecoverSpool(spool, recovered, info, error)) << error;
  const Bytes plain_prefix = Make(AnimationInfo{}, std::vector<Picture>(pictures.begin(), pictures.begin() + 9), false);
  WriteFile(scratch.File("prefix.gif"), plain_prefix);
  ExpectSameTimeline(Giflib(scratch.File("prefix.gif")), Giflib(recovered), "recovered");
  EXPECT_EQ(PillowTimeline(recovered), PillowTimeline(scratch.File("prefix.gif")));

  // A still screen reaches a spool that can be recovered too: the frame
  // held back is written once it has waited 2 seconds.
  {
    const std::string still = scratch.File("still.spool");
    const std::vector<Picture> same(25, pictures[3]);
    GifMaker maker;
    ASSERT_TRUE(maker.Create(AnimationInfo{}));
    ASSERT_TRUE(maker.Optimize());
    ASSERT_TRUE(maker.SpoolTo(still));
    AddAll(maker, same);
    maker.KeepSpoolFile();
    maker.Clear();
    ASSERT_TRUE(moyuan::RecoverSpool(still, scratch.File("still.gif"), info, error)) << error;
    EXPECT_EQ(info.frames, 21u);
    const Timeline t = Giflib(scratch.File("still.gif"));
    ASSERT_EQ(t.pictures.size(), 1u);
    EXPECT_EQ(t.delays[0], 210u);
  }

  // A plain frame's entry after optimised ones is damage, not a frame.
  const Bytes whole = ReadFile(spool);
  GifMaker plain;
  ASSERT_TRUE(plain.Create(AnimationInfo{}));
  ASSERT_TRUE(plain.SpoolTo(scratch.File("plain.spool")));
  AddAll(plain, std::vector<Picture>(pictures.begin(), pictures.begin() + 1));
  plain.KeepSpoolFile();
  plain.Clear();
  const Bytes plain_spool = ReadFile(scratch.File("plain.spool"));
  const std::size_t header_length = plain_spool[10] | plain_spool[11] << 8;
  Bytes mixed = whole;
  mixed.insert(mixed.end(), plain_spool.begin() + static_cast<std::ptrdiff_t>(header_length), plain_spool.end());
  WriteFile(spool, mixed);
  ASSERT_TRUE(moyuan::InspectSpool(spool, info, error)) << error;
  EXPECT_TRUE(info.damaged);
  EXPECT_EQ(info.frames, 9u);

  // Cut short in its last entry: the images before it still make a file.
  Bytes cut = whole;
  cut.resize(cut.size() - 5);
  WriteFile(spool, cut);
  ASSERT_TRUE(moyuan::InspectSpool(spool, info, error)) << error;
  EXPECT_TRUE(info.damaged);
  EXPECT_GE(info.frames, 2u);
  EXPECT_LT(info.frames, 9u);
  ASSERT_TRUE(moyuan::RecoverSpool(spool, recovered, info, error)) << error;
  const Bytes shorter =
      Make(AnimationInfo{}, std::vector<Picture>(pictures.begin(), pictures.begin() + info.frames), false);
  WriteFile(scratch.File("shorter.gif"), shorter);
  ExpectSameTimeline(Giflib(scratch.File("shorter.gif")), Giflib(recovered), "recovered after damage");
}

TEST(OptimizedMake, SavingTwiceAndAddingAfterASave) {
  const std::vector<Picture> pictures = Recording(false);
  GifMaker maker;
  ASSERT_TRUE(maker.Create(AnimationInfo{}));
  ASSERT_TRUE(maker.Optimize());
  EXPECT_TRUE(maker.IsOptimized());
  TempDir scratch;
  // A save with one frame, then more frames, a save, and a save again.
  AddAll(maker, std::vector<Picture>(pictures.begin(), pictures.begin() + 1));
  ASSERT_TRUE(maker.SaveGif(scratch.File("one.gif"))) << maker.GetError();
  AddAll(maker, std::vector<Picture>(pictures.begin() + 1, pictures.begin() + 9));
  ASSERT_TRUE(maker.SaveGif(scratch.File("nine.gif"))) << maker.GetError();
  AddAll(maker, std::vector<Picture>(pictures.begin() + 9, pictures.end()));
  ASSERT_TRUE(maker.SaveGif(scratch.File("all.gif"))) << maker.GetError();
  ASSERT_TRUE(maker.SaveGif(scratch.File("again.gif"))) << maker.GetError();
  EXPECT_EQ(ReadFile(scratch.File("again.gif")), ReadFile(scratch.File("all.gif")));
  EXPECT_EQ(maker.FrameCount(), pictures.size());

  const struct {
    const char* file;
    std::size_t frames;
  } saves[] = {{"one.gif", 1}, {"nine.gif", 9}, {"all.gif", pictures.size()}};
  for (const auto& s : saves) {
    SCOPED_TRACE(s.file);
    const Bytes plain =
        Make(AnimationInfo{}, std::vector<Picture>(pictures.begin(), pictures.begin() + s.frames), false);
    ExpectShowsTheSame(plain, ReadFile(scratch.File(s.file)), true, s.file);
  }

  // Too late once frames are in; Create turns it off again.
  EXPECT_FALSE(maker.Optimize());
  EXPECT_FALSE(maker.GetError().empty());
  ASSERT_TRUE(maker.Create(AnimationInfo{}));
  EXPECT_FALSE(maker.IsOptimized());
  GifMaker empty;
  EXPECT_FALSE(empty.Optimize());
  ASSERT_TRUE(empty.Create(AnimationInfo{}));
  ASSERT_TRUE(empty.Optimize());
  EXPECT_FALSE(empty.SaveGif(scratch.File("none.gif")));
  EXPECT_NE(::access(scratch.File("none.gif").c_str(), F_OK), 0);
}

}  // namespace
