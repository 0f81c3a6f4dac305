// moyuan-gif make: pictures of each kind in, checked GIF out; options; and
// failures that must leave the output file alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "moyuan/gif_reader.h"
#include "tests/cli/cli_support.h"

namespace moyuan::clitest {
namespace {

class MakeTest : public CliTest {};

// Failures to create or load are recorded as non-fatal expectations, so the reader is returned
// either way and the caller's later checks report what is missing.
GifReader Load(const std::string& path) {
  GifReader reader;
  EXPECT_TRUE(reader.Create());
  EXPECT_TRUE(reader.LoadGif(path)) << reader.GetError();
  return reader;
}

// Whether Pillow decodes `bmp` to the pixels of picture `source` as the
// popularity palette keeps them: the upper 4 bits of each component.
bool SamePixels(const std::string& bmp, const std::string& source) {
  // Both files are read as lists of RGB pixels, and only the source's components are cut to their
  // upper 4 bits. A decoded frame therefore matches when each component equals the source's
  // rounded down to a multiple of 16: a source value of 0x9C must come back as 0x90.
  const RunResult r = RunPython(R"(
import sys
from PIL import Image
a, b = (list(Image.open(p).convert("RGB").getdata()) for p in sys.argv[1:3])
b = [tuple(c & 0xF0 for c in px) for px in b]
sys.exit(0 if a == b else 1)
)",
                                {bmp, source});
  // Python exits 0 only when the lists are equal. A file that cannot be opened raises and exits
  // non-zero, so it also counts as a mismatch.
  return r.exit_code == 0;
}

TEST_F(MakeTest, ComposesFromEveryPictureKindAndStandardInput) {
  MakePictures({{Path("a.bmp"), 40, 30, 1},
                {Path("b.png"), 50, 20, 2},
                {Path("c.jpg"), 30, 30, 3},
                {Path("d.png"), 20, 10, 4}});
  // Options before a picture apply to it and to every later picture until changed. --delay 15 and
  // the comment '一' reach a.bmp. --delay=25, the position, disposal 2 and --transparent carry on
  // to b.png. --opaque turns transparency off from c.jpg on. '-' reads d.png, which is given as
  // standard input, with disposal 1.
  const RunResult r = RunTool(
      {"make", "--comment", "动画 comment", "--loop-count", "3", "--delay", "15", "--frame-comment",
       "一", Path("a.bmp"), "--delay=25", "--left", "5", "--top", "6", "--disposal", "2",
       "--transparent", "--frame-comment", "", Path("b.png"), "--opaque", Path("c.jpg"),
       "--disposal", "1", "-", "-o", Path("out.gif")},
      Path("d.png"));
  // ASSERT, so that on failure the tool's error text is shown and no output file is read.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  GifReader reader = Load(Path("out.gif"));
  const AnimationInfo a = reader.GetGifInfo();
  // The screen takes the first picture's size, 40 x 30, even though b.png is 50 wide.
  EXPECT_EQ(a.Width, 40);
  EXPECT_EQ(a.Depth, 30);
  EXPECT_TRUE(a.LOOP);
  EXPECT_EQ(a.LoopCount, 3);
  EXPECT_EQ(a.exposition, "动画 comment");
  // ASSERT, because the loop below reads frames 1 to 4 by number.
  ASSERT_EQ(a.FrameCount, 4);

  struct Expected {
    int delay, left, top, disposal;
    bool transparent;
    std::string comment;
    int width, height;
  };
  // The empty --frame-comment stops '一' from carrying on, so frames 2 to 4 have no comment. Each
  // frame keeps its own picture size rather than the screen's.
  const Expected expected[] = {{15, 0, 0, 0, false, "一", 40, 30},
                               {25, 5, 6, 2, true, "", 50, 20},
                               {25, 5, 6, 2, false, "", 30, 30},
                               {25, 5, 6, 1, false, "", 20, 10}};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const Expected& e = expected[n - 1];
    const FrameInfo f = reader.GetFrameInfo(n).value();
    EXPECT_EQ(f.DelayTime, e.delay);
    EXPECT_EQ(f.Left, e.left);
    EXPECT_EQ(f.Top, e.top);
    EXPECT_EQ(f.DisposalMethod, e.disposal);
    EXPECT_EQ(f.Transparency, e.transparent);
    EXPECT_EQ(f.exposition, e.comment);
    EXPECT_EQ(f.Width, e.width);
    EXPECT_EQ(f.Depth, e.height);
  }
  // The few-colour lossless pictures come back pixel for pixel, upright.
  const std::pair<int, std::string> lossless[] = {{1, "a.bmp"}, {2, "b.png"}, {4, "d.png"}};
  for (const auto& [n, source] : lossless) {
    const std::string bmp = Path("frame" + std::to_string(n) + ".bmp");
    // The frame's data is written under a .bmp name so that Pillow decodes it in SamePixels.
    WriteFile(bmp, reader.GetGifData(n));
    EXPECT_TRUE(SamePixels(bmp, Path(source))) << source;
  }
  // An independent decoder agrees on the structure.
  const RunResult pil = RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.n_frames, im.size[0], im.size[1])
for i in range(im.n_frames):
    im.seek(i); im.load()
)",
                                  {Path("out.gif")});
  // Seeking to and loading each frame makes Pillow decode all of them. Damaged image data would
  // raise and give a non-zero exit before the size line could be checked.
  EXPECT_EQ(pil.exit_code, 0) << pil.err;
  EXPECT_EQ(pil.out, "4 40 30\n");
}

// The packed byte of the image descriptor after the first graphic control
// extension (frames without a frame comment).
// Adds picture `path` with `frame` to `maker` and to the command line
// `args`, through standard input when `from_stdin`.
void AddInTurn(GifMaker& maker, const FrameInfo& frame, std::vector<std::string>& args, const std::string& path,
               bool from_stdin) {
  // Both branches add the same settings to `maker` and the same list position to `args`, so the
  // tool's file and the maker's can be compared byte for byte. The standard-input branch hands
  // over only bytes with no path, as the tool would see them.
  if (from_stdin) {
    args.push_back("-");
    const Bytes data = ReadFile(path);
    // A fatal failure here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_TRUE(maker.AddFrame(frame, std::nullopt, ByteView(data))) << maker.GetError();
  } else {
    args.push_back(path);
    ASSERT_TRUE(maker.AddFrame(frame, path)) << maker.GetError();
  }
}

// Finds the first graphic control extension (0x21 0xF9, block size 4), which is 8 bytes long with
// its terminator, so an image descriptor starting with 0x2C should follow at +8. The packed field
// is the descriptor's 10th byte, after the separator and the left, top, width and height fields.
// Returns -1 when there is no extension, when the descriptor does not follow directly, or when the
// data is too short.
int FirstFramePacked(const Bytes& gif) {
  const Bytes gce{0x21, 0xF9, 0x04};
  const auto it = std::search(gif.begin(), gif.end(), gce.begin(), gce.end());
  const std::size_t at = static_cast<std::size_t>(it - gif.begin()) + 8;
  // The end check comes first so gif[at] is never read for a missing extension. The size check
  // leaves room for the byte read at at + 9.
  if (it == gif.end() || at + 9 >= gif.size() || gif[at] != 0x2C) return -1;
  return gif[at + 9];
}

TEST_F(MakeTest, AnimationOptionsReachTheFile) {
  MakePictures({{Path("a.png"), 16, 12, 1}, {Path("b.png"), 16, 12, 2}});
  struct Case {
    std::vector<std::string> options;
    bool loop;
    int loop_count, width, height;
    bool interlaced;
  };
  // By default the animation loops with count 0 on the first picture's 16 x 12 screen. A height of
  // 0 keeps the picture's 12, while an explicit width replaces it even at 40000, far beyond any
  // picture.
  const Case cases[] = {
      {{}, true, 0, 16, 12, false},
      {{"--no-loop"}, false, 0, 16, 12, false},
      {{"--loop-count", "65535"}, true, 65535, 16, 12, false},
      {{"--width", "300", "--height=0"}, true, 0, 300, 12, false},
      {{"--width", "40000", "--height", "2"}, true, 0, 40000, 2, false},
      {{"--interlace"}, true, 0, 16, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args{"make"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {Path("a.png"), Path("b.png"), "-o", Path("out.gif")});
    const RunResult r = RunTool(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    GifReader reader = Load(Path("out.gif"));
    const AnimationInfo a = reader.GetGifInfo();
    EXPECT_EQ(a.LOOP, c.loop);
    // The casts compare the 16-bit values a GIF stores, so 65535 and 40000 match whatever integer
    // type the fields use.
    EXPECT_EQ(static_cast<std::uint16_t>(a.LoopCount), c.loop_count);
    EXPECT_EQ(static_cast<std::uint16_t>(a.Width), c.width);
    EXPECT_EQ(static_cast<std::uint16_t>(a.Depth), c.height);
    // Interlacing is read from the raw bytes: in a GIF image descriptor, bit 0x40 of the packed
    // field marks an interlaced frame.
    const int packed = FirstFramePacked(ReadFile(Path("out.gif")));
    ASSERT_GE(packed, 0);
    EXPECT_EQ((packed & 0x40) != 0, c.interlaced);
  }
}

TEST_F(MakeTest, FrameOptionsHoldUntilChanged) {
  MakePictures({{Path("a.png"), 8, 8, 1}, {Path("b.png"), 8, 8, 2}, {Path("c.png"), 8, 8, 3}});
  // --dither and --delay 7 hold for both a.png and b.png; --no-dither and --delay 9 take over from
  // c.png.
  const RunResult r = RunTool({"make", "--dither", "--delay", "7", Path("a.png"), Path("b.png"),
                               "--no-dither", "--delay", "9", Path("c.png"), "-o", Path("out.gif")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GifReader reader = Load(Path("out.gif"));
  EXPECT_EQ(reader.GetFrameInfo(1).value().DelayTime, 7);
  EXPECT_EQ(reader.GetFrameInfo(2).value().DelayTime, 7);
  EXPECT_EQ(reader.GetFrameInfo(3).value().DelayTime, 9);
  // Dithered frames carry the fixed colour cube: entry 1 is (64, 64, 96),
  // entry 215 (224, 224, 224); the undithered frame has its own colours.
  const std::int32_t cube1 = 64 | 64 << 8 | 96 << 16, cube215 = 224 | 224 << 8 | 224 << 16;
  for (int n : {1, 2}) {
    EXPECT_EQ(reader.GetPalette(n, 1), cube1) << n;
    EXPECT_EQ(reader.GetPalette(n, 215), cube215) << n;
  }
  EXPECT_NE(reader.GetPalette(3, 215), cube215);
}

TEST_F(MakeTest, UsageErrorsWriteNothing) {
  // The file holds no picture at all. Every case must fail before it is read, so its content never
  // matters.
  WriteFile(Path("a.bmp"), ToBytes("not needed: usage is checked first"));
  const std::string out = Path("out.gif");
  const std::string a = Path("a.bmp");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Messages are matched as substrings, so some cases check only part of the text. For example,
  // 'out of range' covers a loop count too large for any integer.
  const Case cases[] = {
      {{"--delay", "65536", a, "-o", out}, "--delay: 65536 is out of range (0 to 65535)"},
      {{"--delay", "-1", a, "-o", out}, "--delay: -1 is out of range"},
      {{"--delay", "1.5", a, "-o", out}, "--delay: '1.5' is not a number"},
      {{"--delay", "", a, "-o", out}, "is not a number"},
      {{"--width", "+3", a, "-o", out}, "--width: '+3' is not a number"},
      {{"--disposal", "8", a, "-o", out}, "--disposal: 8 is out of range (0 to 7)"},
      {{"--loop-count", "99999999999999999999", a, "-o", out}, "out of range"},
      {{a, "-o", out, "--delay"}, "option --delay needs a value"},
      {{"--frobnicate", a, "-o", out}, "unknown option '--frobnicate'"},
      {{"--no-loop=yes", a, "-o", out}, "option --no-loop takes no value"},
      {{"--no-loop", "--loop-count", "2", a, "-o", out}, "contradict"},
      {{"--comment", std::string(256, 'c'), a, "-o", out}, "256 bytes long"},
      {{"--frame-comment", std::string(300, 'c'), a, "-o", out}, "at most 255 bytes"},
      {{a}, "no output given"},
      {{"-o", out}, "no picture given"},
      {{a, "-o", out, "-o", out}, "the output is named twice"},
      {{a, "-o", ""}, "the output name is empty"},
      {{"-", "-", "-o", out}, "standard input ('-') can be named only once"},
      {{"--colors", "exact", a, "-o", out}, "--colors takes popularity, cube or fine, not 'exact'"},
      {{a, "-o", out, "--colors"}, "option --colors needs a value"},
      {{"--optimize", "--interlace", a, "-o", out}, "--interlace and --optimize contradict each other"},
      {{"--optimize=1", a, "-o", out}, "option --optimize takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args{"make"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunTool(args);
    // Exit code 2 marks a usage error, as opposed to the 1 that picture and output failures give
    // in the later tests.
    EXPECT_EQ(r.exit_code, 2);
    // rfind from position 0 only matches at the start, so the message must begin with the
    // program's prefix.
    EXPECT_EQ(r.err.rfind("moyuan-gif: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("see moyuan-gif make --help"), std::string::npos) << r.err;
    // No case creates the output, not even an empty one.
    EXPECT_FALSE(Exists(out));
  }
}

TEST_F(MakeTest, RefusedPictureLeavesOutputAsItWas) {
  MakePictures({{Path("good.png"), 10, 10, 1}});
  // These files are refused as pictures in different ways. The 100 bytes of 'x' give 'cannot
  // read', and so does the empty .bmp. The 10 bytes, sent through standard input, give 'not valid
  // picture data'.
  WriteFile(Path("bad.png"), Bytes(100, 'x'));
  WriteFile(Path("short.bin"), Bytes(10, 0x42));
  WriteFile(Path("empty.bmp"), {});
  struct Case {
    std::vector<std::string> pictures;
    std::string stdin_file;
    std::string message;
  };
  const Case cases[] = {
      {{Path("good.png"), Path("bad.png")}, "", Path("bad.png") + ": cannot read the picture file"},
      {{Path("empty.bmp")}, "", Path("empty.bmp") + ": cannot read the picture file"},
      {{Path("good.png"), Path("missing.png")}, "", Path("missing.png") + ": No such file or directory"},
      {{Path("good.png"), "-"}, Path("short.bin"), "<stdin>: not valid picture data"},
      {{"-", Path("good.png")}, Path("bad.png"), "<stdin>: cannot read the picture file"},
  };
  const Bytes keep = ToBytes("an earlier file that must survive");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pictures));
    // Each case runs twice: once over an earlier output, which must keep its bytes, and once with
    // none, which must stay absent.
    for (bool existed : {true, false}) {
      const std::string out = Path("out.gif");
      // Removing the output first gives each round a known start, whatever the previous round left
      // behind.
      std::remove(out.c_str());
      if (existed) WriteFile(out, keep);
      std::vector<std::string> args{"make"};
      args.insert(args.end(), c.pictures.begin(), c.pictures.end());
      args.insert(args.end(), {"-o", out});
      const RunResult r = RunTool(args, c.stdin_file);
      EXPECT_EQ(r.exit_code, 1);
      // Full equality means the error is exactly one line naming the picture, or <stdin>, with its
      // reason.
      EXPECT_EQ(r.err, "moyuan-gif: " + c.message + "\n");
      EXPECT_EQ(Exists(out), existed);
      if (existed) {
        EXPECT_EQ(ReadFile(out), keep);
      }
    }
  }
  // Nothing but the inputs is left in the folder: no half-written output.
  EXPECT_EQ(ListFolder(Dir()), (std::vector<std::string>{"bad.png", "empty.bmp", "good.png", "short.bin"}));
}

// Many pictures are worked on several at a time; the file must still be the
// one that adding them in turn makes, and the first refused picture in the
// list is the one named, whatever follows it.
TEST_F(MakeTest, ManyPicturesMakeTheFileOfAddingThemInTurn) {
  std::vector<PictureSpec> specs;
  const char* kinds[] = {"png", "bmp", "jpg", "gif"};
  for (int i = 0; i < 14; ++i) {
    // Widths grow by 7 and heights cycle through five values, so for example i = 5 gives p5.bmp at
    // 65 x 20.
    specs.push_back({Path("p" + std::to_string(i) + "." + kinds[i % 4]), 30 + 7 * i, 20 + 3 * (i % 5), i + 1});
  }
  MakePictures(specs);
  for (bool interlace : {false, true}) {
    SCOPED_TRACE(interlace);
    std::vector<std::string> args{"make", "--comment", "many"};
    if (interlace) args.push_back("--interlace");
    // The maker is set up as the command line asks, so its file is the one that adding the
    // pictures in turn produces.
    AnimationInfo info;
    info.exposition = "many";
    info.Interlace = interlace;
    GifMaker maker;
    ASSERT_TRUE(maker.Create(info));
    // One FrameInfo is reused for every picture, matching the tool's options that hold until
    // changed.
    FrameInfo frame;
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const std::string delay = std::to_string(3 * i);
      args.insert(args.end(), {"--delay", delay});
      frame.DelayTime = static_cast<std::uint16_t>(3 * i);
      // Dither changes only at i = 1, 4, 7, 10 and 13: it is on at 4 and 10 and off at 1, 7 and
      // 13. Each change goes into both the arguments and the frame settings.
      if (i % 3 == 1) {
        args.push_back(i % 2 == 0 ? "--dither" : "--no-dither");
        frame.Dither = i % 2 == 0;
      }
      ASSERT_NO_FATAL_FAILURE(AddInTurn(maker, frame, args, specs[i].path, i == 9));  // 9 from standard input
    }
    ASSERT_TRUE(maker.SaveGif(Path("in-turn.gif"))) << maker.GetError();
    args.insert(args.end(), {"-o", Path("out.gif")});
    // specs[9].path feeds standard input for the '-' that AddInTurn put at list position 9.
    const RunResult r = RunTool(args, specs[9].path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Byte equality shows that working on several pictures at a time changes nothing in the
    // written file.
    EXPECT_TRUE(ReadFile(Path("out.gif")) == ReadFile(Path("in-turn.gif")));
    // The frames waited in a spool beside the output, and it is gone.
    for (const auto& entry : std::filesystem::directory_iterator(Path("")))
      EXPECT_EQ(entry.path().filename().string().find(".moyuan-make-"), std::string::npos) << entry.path();
  }

  WriteFile(Path("bad.png"), Bytes(100, 'x'));
  WriteFile(Path("short.bin"), Bytes(10, 0x42));
  std::vector<std::string> pictures;
  for (const PictureSpec& spec : specs) pictures.push_back(spec.path);
  struct Case {
    std::vector<std::pair<std::size_t, std::string>> replaced;  // list position, picture
    std::string stdin_file;
    std::string message;
  };
  // The first refused picture in list order is named even when a later one could fail sooner.
  // Missing at 6 wins over bad at 7, bad at 4 wins over the short standard input at 5, and
  // standard input at 5 wins over bad at 8.
  const Case cases[] = {
      {{{11, Path("bad.png")}}, "", Path("bad.png") + ": cannot read the picture file"},
      {{{6, Path("missing.png")}, {7, Path("bad.png")}}, "", Path("missing.png") + ": No such file or directory"},
      {{{4, Path("bad.png")}, {5, "-"}}, Path("short.bin"), Path("bad.png") + ": cannot read the picture file"},
      {{{5, "-"}, {8, Path("bad.png")}}, Path("short.bin"), "<stdin>: not valid picture data"},
      {{{13, Path("missing.png")}}, "", Path("missing.png") + ": No such file or directory"},
  };
  const Bytes keep = ToBytes("an earlier file that must survive");
  for (const Case& c : cases) {
    std::vector<std::string> args{"make"};
    std::vector<std::string> list = pictures;
    // Replacements overwrite positions in a copy, so each case starts again from all 14 good
    // pictures.
    for (const auto& [at, picture] : c.replaced) list[at] = picture;
    args.insert(args.end(), list.begin(), list.end());
    args.insert(args.end(), {"-o", Path("out.gif")});
    SCOPED_TRACE(c.message);
    // The output is rewritten before each case, because every case must fail and leave exactly
    // these bytes.
    WriteFile(Path("out.gif"), keep);
    const RunResult r = RunTool(args, c.stdin_file);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "moyuan-gif: " + c.message + "\n");
    EXPECT_TRUE(ReadFile(Path("out.gif")) == keep);
  }
}

// --optimize on several threads (and standard input) writes the file that
// an optimising GifMaker makes of the pictures added in turn, no larger
// than `optimize` makes of the plain file, showing the same frames.
TEST_F(MakeTest, OptimizeWritesTheOptimizedFileDirectly) {
  std::vector<PictureSpec> specs;
  const char* kinds[] = {"png", "bmp", "jpg", "gif"};
  for (int i = 0; i < 9; ++i) specs.push_back({Path("p" + std::to_string(i) + "." + kinds[i % 4]), 40, 30, i % 3});
  MakePictures(specs);
  // --optimize goes right after 'make' so that erasing element 1 later gives the same command
  // without it.
  std::vector<std::string> args{"make", "--optimize", "--loop-count", "2", "--delay", "5"};
  AnimationInfo info;
  info.LoopCount = 2;
  GifMaker maker;
  ASSERT_TRUE(maker.Create(info));
  // The maker is set to optimise before any frame is added, matching --optimize placed before the
  // pictures.
  ASSERT_TRUE(maker.Optimize());
  FrameInfo frame;
  frame.DelayTime = 5;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // From picture 5 on, the command line and the maker both switch to fine colours with a frame
    // comment, and these hold to the end.
    if (i == 5) {
      args.insert(args.end(), {"--colors", "fine", "--frame-comment", "fine from here"});
      frame.FineColors = true;
      frame.exposition = "fine from here";
    }
    ASSERT_NO_FATAL_FAILURE(AddInTurn(maker, frame, args, specs[i].path, i == 4));
  }
  ASSERT_TRUE(maker.SaveGif(Path("in-turn.gif"))) << maker.GetError();
  std::vector<std::string> plain = args;
  // Element 1 is '--optimize', so `plain` is the same command line that only makes the file.
  plain.erase(plain.begin() + 1);
  args.insert(args.end(), {"-o", Path("out.gif")});
  plain.insert(plain.end(), {"-o", Path("plain.gif")});
  // specs[4].path feeds the '-' that AddInTurn put at position 4.
  const RunResult r = RunTool(args, specs[4].path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(ReadFile(Path("out.gif")) == ReadFile(Path("in-turn.gif")));
  for (const auto& entry : std::filesystem::directory_iterator(Path("")))
    EXPECT_EQ(entry.path().filename().string().find(".moyuan-make-"), std::string::npos) << entry.path();

  ASSERT_EQ(RunTool(plain, specs[4].path).exit_code, 0);
  // The plain file is run through the optimize command so that its size can be compared with
  // optimising during make.
  ASSERT_EQ(RunTool({"optimize", Path("plain.gif"), "-o", Path("afterwards.gif")}).exit_code, 0);
  // Optimising while making must be no larger than optimising afterwards, and strictly smaller
  // than not optimising at all.
  EXPECT_LE(ReadFile(Path("out.gif")).size(), ReadFile(Path("afterwards.gif")).size());
  EXPECT_LT(ReadFile(Path("out.gif")).size(), ReadFile(Path("plain.gif")).size());
  for (std::size_t n = 1; n <= specs.size(); ++n) {
    SCOPED_TRACE(n);
    for (const char* file : {"plain", "out"}) {
      // Each frame is composed on the screen of both files, so frames stored differently must
      // still look the same.
      const RunResult e = RunTool({"extract", Path(std::string(file) + ".gif"), std::to_string(n), "--composed", "-o",
                                   Path(std::string(file) + ".bmp")});
      ASSERT_EQ(e.exit_code, 0) << e.err;
    }
    EXPECT_TRUE(ReadFile(Path("out.bmp")) == ReadFile(Path("plain.bmp")));
  }
}

TEST_F(MakeTest, UnwritableOutputIsReported) {
  MakePictures({{Path("a.png"), 4, 4, 1}});
  const std::string out = Path("no-such-folder/out.gif");
  // 'no-such-folder' is never created, so the output cannot be opened.
  const RunResult r = RunTool({"make", Path("a.png"), "-o", out});
  EXPECT_EQ(r.exit_code, 1);
  // The message must begin with the prefix and the output path followed by ': ', with the reason
  // after it.
  EXPECT_EQ(r.err.rfind("moyuan-gif: " + out + ": ", 0), 0u) << r.err;
  EXPECT_FALSE(Exists(Path("no-such-folder")));
}

}  // namespace

// --colors chooses each frame's reduction (--dither and --no-dither are
// its old spellings); the pictures go through the threads that prepare them
// ahead, and the file is the one of adding them in turn. A refused picture
// among fine frames stops the command as it does among the others.
TEST_F(MakeTest, ColorsChoosesEachFramesReduction) {
  std::vector<PictureSpec> specs;
  // Eight PNGs, each 3 pixels wider than the last: c0.png is 40 x 30 and c7.png is 61 x 30.
  for (int i = 0; i < 8; ++i) specs.push_back({Path("c" + std::to_string(i) + ".png"), 40 + 3 * i, 30, 50 + i});
  MakePictures(specs);
  struct Mode {
    std::vector<std::string> args;
    bool dither, fine;
  };
  // Each mode pairs its arguments with the FrameInfo flags they must match. popularity and
  // --no-dither set neither flag, cube and --dither set Dither, and fine sets FineColors only.
  const Mode popularity{{"--colors", "popularity"}, false, false}, no_dither{{"--no-dither"}, false, false},
      cube{{"--colors=cube"}, true, false}, dither{{"--dither"}, true, false}, fine{{"--colors", "fine"}, false, true};
  // Modes before pictures 0, 3 and 6.
  const std::vector<std::vector<const Mode*>> runs = {
      {&fine, &fine, &fine}, {&popularity, &fine, &cube}, {&fine, &dither, &no_dither}, {&cube, &fine, &popularity}};
  for (const auto& run : runs) {
    std::vector<std::string> args{"make"};
    GifMaker maker;
    // Default animation settings match a command line with no animation options.
    ASSERT_TRUE(maker.Create({}));
    FrameInfo frame;
    for (std::size_t i = 0; i < specs.size(); ++i) {
      // A mode is applied before pictures 0, 3 and 6, chosen by i / 3. It holds for the next three
      // pictures, or two for the last mode.
      if (i % 3 == 0) {
        const Mode& mode = *run[i / 3];
        args.insert(args.end(), mode.args.begin(), mode.args.end());
        frame.Dither = mode.dither;
        frame.FineColors = mode.fine;
      }
      args.push_back(specs[i].path);
      ASSERT_TRUE(maker.AddFrame(frame, specs[i].path)) << maker.GetError();
    }
    SCOPED_TRACE(::testing::PrintToString(args));
    ASSERT_TRUE(maker.SaveGif(Path("in-turn.gif")));
    args.insert(args.end(), {"-o", Path("out.gif")});
    const RunResult r = RunTool(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(ReadFile(Path("out.gif")) == ReadFile(Path("in-turn.gif")));
  }
  // The spellings agree; fine differs from both.
  auto made = [&](const std::vector<std::string>& mode) {
    std::vector<std::string> args{"make"};
    args.insert(args.end(), mode.begin(), mode.end());
    args.insert(args.end(), {specs[0].path, specs[1].path, "-o", Path("one.gif")});
    EXPECT_EQ(RunTool(args).exit_code, 0);
    return ReadFile(Path("one.gif"));
  };
  // Giving no mode produces the same file as popularity.
  EXPECT_TRUE(made({}) == made(popularity.args));
  EXPECT_TRUE(made(no_dither.args) == made(popularity.args));
  EXPECT_TRUE(made(dither.args) == made(cube.args));
  EXPECT_FALSE(made(fine.args) == made(popularity.args));
  EXPECT_FALSE(made(fine.args) == made(cube.args));

  // Refused pictures, also from standard input, with fine frames after them.
  WriteFile(Path("bad.png"), Bytes(100, 'x'));
  WriteFile(Path("short.bin"), Bytes(10, 0x42));
  struct Case {
    std::size_t at;
    std::string picture, stdin_file, message;
  };
  // The refusals are at positions 0, 5 and 2, all under --colors fine, so every picture around the
  // refused one is a fine frame.
  const Case cases[] = {
      {0, Path("bad.png"), "", Path("bad.png") + ": cannot read the picture file"},
      {5, Path("bad.png"), "", Path("bad.png") + ": cannot read the picture file"},
      {2, "-", Path("short.bin"), "<stdin>: not valid picture data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args{"make", "--colors", "fine"};
    for (std::size_t i = 0; i < specs.size(); ++i) args.push_back(i == c.at ? c.picture : specs[i].path);
    args.insert(args.end(), {"-o", Path("refused.gif")});
    const RunResult r = RunTool(args, c.stdin_file);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "moyuan-gif: " + c.message + "\n");
    // refused.gif is never created, whatever position the refusal is at.
    EXPECT_FALSE(Exists(Path("refused.gif")));
  }
}

}  // namespace moyuan::clitest
