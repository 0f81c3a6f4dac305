// moyuan-gif extract: single frames as BMP, the GIF's own bytes, every frame
// into a folder; failures that must write nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "moyuan/gif_reader.h"
#include "tests/cli/cli_support.h"
#include "tests/cli/fixtures.h"

namespace moyuan::clitest {
namespace {

class ExtractTest : public CliTest {
 protected:
  // What the library itself gives for frame n of `gif`.
  static Bytes Expected(const Bytes& gif, int n) {
    GifReader reader;
    EXPECT_TRUE(reader.Create());
    EXPECT_TRUE(reader.LoadGif(std::nullopt, ByteView(gif)));
    return reader.GetGifData(n);
  }
};

TEST_F(ExtractTest, FramesAndWholeFile) {
  const Bytes gif = MakeAnimation().bytes;
  WriteFile(Path("anim.gif"), gif);
  struct Case {
    std::string n;
    std::string size;  // as Pillow reports it; empty for the GIF itself
  };
  const Case cases[] = {{"1", "BMP 4 3"}, {"2", "BMP 2 2"}, {"0", "GIF 4 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const std::string out = Path("out-" + c.n + (c.n == "0" ? ".gif" : ".bmp"));
    const RunResult r = RunTool({"extract", Path("anim.gif"), c.n, "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const Bytes bytes = ReadFile(out);
    EXPECT_EQ(bytes, c.n == "0" ? gif : Expected(gif, std::stoi(c.n)));
    const RunResult pil = RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
print(im.format, im.size[0], im.size[1])
)",
                                    {out});
    EXPECT_EQ(pil.out, c.size + "\n") << pil.err;
  }
  // Standard input works as the file too.
  const RunResult piped = RunTool({"extract", "-", "2", "--output", Path("piped.bmp")}, Path("anim.gif"));
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(ReadFile(Path("piped.bmp")), Expected(gif, 2));
}

// A frame as PNG: the same picture as its BMP (Pillow reads both to the
// same pixels), in any case of the extension; composed screens too.
TEST_F(ExtractTest, PngFollowsTheExtension) {
  const Bytes gif = MakeAnimation().bytes;
  WriteFile(Path("anim.gif"), gif);
  struct Case {
    std::vector<std::string> how;  // frame number and options
    std::string png, bmp;
  };
  const Case cases[] = {
      {{"1"}, "f1.png", "f1.bmp"},
      {{"2"}, "f2.PNG", "f2.BMP"},
      {{"2", "--composed"}, "c2.png", "c2.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    for (const std::string& out : {c.png, c.bmp}) {
      std::vector<std::string> args{"extract", Path("anim.gif")};
      args.insert(args.end(), c.how.begin(), c.how.end());
      args.insert(args.end(), {"-o", Path(out)});
      const RunResult r = RunTool(args);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out + r.err, "");
    }
    const RunResult pil = RunPython(R"(
import sys
from PIL import Image
png, bmp = (Image.open(p) for p in sys.argv[1:])
print(png.format, bmp.format, png.size == bmp.size, png.convert("RGBA").tobytes() == bmp.convert("RGBA").tobytes())
)",
                                    {Path(c.png), Path(c.bmp)});
    EXPECT_EQ(pil.out, "PNG BMP True True\n") << pil.err;
  }
  // A frame of no pixels fits a BMP, not a PNG: refused, nothing written.
  WriteFile(Path("empty.gif"), MakeEmptyFrame());
  const RunResult empty = RunTool({"extract", Path("empty.gif"), "1", "-o", Path("empty.png")});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_NE(empty.err.find("has no pixels"), std::string::npos) << empty.err;
  EXPECT_FALSE(Exists(Path("empty.png")));
}

// -o - writes the GIF itself to standard output (and nothing else there).
TEST_F(ExtractTest, WholeFileToStandardOutput) {
  const Bytes gif = MakeAnimation().bytes;
  WriteFile(Path("anim.gif"), gif);
  for (const std::string& input : {Path("anim.gif"), std::string("-")}) {
    SCOPED_TRACE(input);
    const RunResult r = RunTool({"extract", input, "0", "-o", "-"}, Path("anim.gif"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ToBytes(r.out) == gif);
  }
  EXPECT_EQ(ListFolder(Dir()), std::vector<std::string>{"anim.gif"});
}

TEST_F(ExtractTest, AllFramesIntoANewFolder) {
  const Bytes gif = MakeAnimation().bytes;
  WriteFile(Path("anim.gif"), gif);
  const std::string dir = Path("new/nested");
  const RunResult r = RunTool({"extract", Path("anim.gif"), "all", "-o", dir});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ListFolder(dir), (std::vector<std::string>{"frame-0001.bmp", "frame-0002.bmp"}));
  EXPECT_EQ(ReadFile(dir + "/frame-0001.bmp"), Expected(gif, 1));
  EXPECT_EQ(ReadFile(dir + "/frame-0002.bmp"), Expected(gif, 2));

  // Into a folder that holds frames of an earlier extraction (one more than
  // the new file has): refused, so that the frames of two files never mix;
  // with --force every earlier frame goes, and other files stay.
  WriteFile(dir + "/frame-0002.bmp", ToBytes("old"));
  WriteFile(dir + "/frame-0003.bmp", ToBytes("old"));
  WriteFile(dir + "/notes.txt", ToBytes("mine"));
  WriteFile(Path("plain.gif"), MakePlain().bytes);
  const RunResult refused = RunTool({"extract", Path("plain.gif"), "all", "-o", dir});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("already holds 3 frame file(s)"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(dir + "/frame-0002.bmp"), ToBytes("old"));
  const RunResult forced = RunTool({"extract", Path("plain.gif"), "all", "--force", "-o", dir});
  ASSERT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(ListFolder(dir), (std::vector<std::string>{"frame-0001.bmp", "frame-0002.bmp", "notes.txt"}));
  EXPECT_EQ(ReadFile(dir + "/frame-0002.bmp"), Expected(MakePlain().bytes, 2));
  EXPECT_EQ(ReadFile(dir + "/notes.txt"), ToBytes("mine"));
}

// A cut-off file: every frame is written as far as it decodes, the frame
// whose data ends early is named, and the exit status is 1; so for one
// frame and for the composed screen.
TEST_F(ExtractTest, CutOffFileWritesWhatDecodesAndSaysSo) {
  const CutOff gif = MakeCutOff();
  WriteFile(Path("cut.gif"), gif.bytes);
  const std::string named = "moyuan-gif: " + Path("cut.gif") + ": frame 2: the frame's image data is incomplete\n";

  const RunResult all = RunTool({"extract", Path("cut.gif"), "all", "-o", Path("frames")});
  EXPECT_EQ(all.exit_code, 1);
  EXPECT_EQ(all.err, named);
  EXPECT_EQ(ListFolder(Path("frames")), (std::vector<std::string>{"frame-0001.bmp", "frame-0002.bmp"}));
  EXPECT_EQ(ReadFile(Path("frames/frame-0001.bmp")), Expected(gif.whole, 1));
  const Bytes second = Expected(gif.bytes, 2);
  EXPECT_EQ(ReadFile(Path("frames/frame-0002.bmp")), second);
  EXPECT_NE(second, Expected(gif.whole, 2));  // rows are missing

  const RunResult one = RunTool({"extract", Path("cut.gif"), "2", "-o", Path("two.bmp")});
  EXPECT_EQ(one.exit_code, 1);
  EXPECT_EQ(one.err, named);
  EXPECT_EQ(ReadFile(Path("two.bmp")), second);

  const RunResult first = RunTool({"extract", Path("cut.gif"), "1", "-o", Path("one.bmp")});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.err, "");

  const RunResult composed = RunTool({"extract", Path("cut.gif"), "2", "--composed", "-o", Path("screen.bmp")});
  EXPECT_EQ(composed.exit_code, 1);
  EXPECT_EQ(composed.err, named);
  EXPECT_TRUE(Exists(Path("screen.bmp")));
}

TEST_F(ExtractTest, FailuresWriteNothing) {
  WriteFile(Path("anim.gif"), MakeAnimation().bytes);
  WriteFile(Path("damaged.gif"), MakeDamaged());
  WriteFile(Path("frame.gif"), MakeDamagedFrame());
  struct Case {
    std::string file, n, message;
  };
  const Case cases[] = {
      {Path("anim.gif"), "3", "frame 3: frame number out of range"},
      {Path("frame.gif"), "2", "frame 2: the frame's image descriptor is missing"},
      {Path("frame.gif"), "all", "frame 2: the frame's image descriptor is missing"},
      {Path("damaged.gif"), "0", "the GIF file is damaged"},
      {Path("damaged.gif"), "all", "the GIF file is damaged"},
      {Path("missing.gif"), "1", "No such file or directory"},
  };
  const Bytes keep = ToBytes("keep");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.n);
    for (bool existed : {true, false}) {
      const std::string out = Path(existed ? "existing" : "absent") + (c.n == "all" ? "" : c.n == "0" ? ".gif" : ".bmp");
      if (existed) {
        if (c.n == "all") {
          ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
          WriteFile(out + "/frame-0001.bmp", keep);
        } else {
          WriteFile(out, keep);
        }
      }
      // With --force too, the earlier frames stay when the new ones fail.
      std::vector<std::string> args{"extract", c.file, c.n, "-o", out};
      if (c.n == "all") args.push_back("--force");
      const RunResult r = RunTool(args);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, "moyuan-gif: " + c.file + ": " + c.message + "\n");
      EXPECT_EQ(Exists(out), existed);
      if (existed && c.n == "all") {
        EXPECT_EQ(ListFolder(out), std::vector<std::string>{"frame-0001.bmp"});
        EXPECT_EQ(ReadFile(out + "/frame-0001.bmp"), keep);
        std::filesystem::remove_all(out);
      } else if (existed) {
        EXPECT_EQ(ReadFile(out), keep);
        std::remove(out.c_str());
      }
    }
  }
  EXPECT_EQ(ListFolder(Dir()), (std::vector<std::string>{"anim.gif", "damaged.gif", "frame.gif"}));
}

TEST_F(ExtractTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"a.gif", "1"}, "no output given"},
      {{"a.gif", "-o", "x"}, "extract takes a file and a frame number"},
      {{"a.gif", "1", "2", "-o", "x"}, "extract takes a file and a frame number"},
      {{"a.gif", "first", "-o", "x"}, "frame number: 'first' is not a number"},
      {{"a.gif", "-1", "-o", "x"}, "unknown option '-1'"},
      {{"a.gif", "-o", "x", "--", "-1"}, "frame number: -1 is out of range"},
      {{"a.gif", "2147483648", "-o", "x"}, "frame number: 2147483648 is out of range"},
      {{"a.gif", "1", "--force", "-o", "x"}, "--force goes with 'all'"},
      // The format follows the output's extension.
      {{"a.gif", "1", "-o", "x"}, "'x': a frame is written as .bmp or .png, the format its extension names"},
      {{"a.gif", "1", "-o", "x.jpg"}, "'x.jpg': a frame is written as .bmp or .png"},
      {{"a.gif", "1", "--composed", "-o", "x.gif"}, "'x.gif': a frame is written as .bmp or .png"},
      {{"a.gif", "1", "-o", ".png"}, "'.png': a frame is written as .bmp or .png"},
      {{"a.gif", "0", "-o", "x.bmp"}, "frame 0 is the GIF itself: name a .gif file or - (standard output), not 'x.bmp'"},
      {{"a.gif", "1", "-o", "-"}, "-o - takes frame 0, the GIF itself"},
      {{"a.gif", "all", "-o", "-"}, "'all' writes files into a folder; -o - takes frame 0"},
  };
  for (const Case& c : cases) ExpectUsageError("extract", c.args, c.message);
}

}  // namespace
}  // namespace moyuan::clitest
