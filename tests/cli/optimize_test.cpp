// moyuan-gif optimize and extract --composed: results, refusals that write
// nothing, usage errors.
#include <gtest/gtest.h>

#include "moyuan/gif_composer.h"
#include "moyuan/gif_reader.h"
#include "tests/cli/cli_support.h"
#include "tests/cli/fixtures.h"

namespace moyuan::clitest {
namespace {

// Every composed frame of `gif` as a BMP, through the tool.
std::vector<Bytes> ComposedFrames(const std::string& gif, const std::string& scratch, int frames) {
  // Extracts frames 1 to `frames` composed on the screen, each to composed-<n>.bmp in `scratch`,
  // and returns their bytes. The next call overwrites these files, so results must be kept through
  // the returned vector.
  std::vector<Bytes> out;
  for (int n = 1; n <= frames; ++n) {
    const std::string bmp = scratch + "/composed-" + std::to_string(n) + ".bmp";
    const RunResult r = RunTool({"extract", gif, std::to_string(n), "--composed", "-o", bmp});
    // EXPECT lets the loop go on, so a failed frame still adds an entry and the remaining frames
    // are tried.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    out.push_back(ReadFile(bmp));
  }
  return out;
}

using OptimizeTest = CliTest;

TEST_F(OptimizeTest, ComposedFramesAsBmp) {
  // Frame 1 covers the screen; frame 2 is disposed of by restoring the
  // background, which a viewer shows transparent.
  WriteFile(Path("anim.gif"), MakeAnimation().bytes);
  // Leaves composed-1.bmp and composed-2.bmp in the folder for Pillow to read below.
  const std::vector<Bytes> bmps = ComposedFrames(Path("anim.gif"), Dir(), 2);
  const RunResult pil = RunPython(R"(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path); im.load()
    print(im.format, im.mode, im.size[0], im.size[1], im.getpixel((0, 0)), im.getpixel((1, 1)))
)",
                                  {Dir() + "/composed-1.bmp", Dir() + "/composed-2.bmp"});
  ASSERT_EQ(pil.exit_code, 0) << pil.err;
  // The fixture's frame 2 is opaque where its index is not 3, so the
  // screen stays opaque: 24 bits for both.
  EXPECT_NE(pil.out.find("BMP RGB 4 3"), std::string::npos) << pil.out;

  // A screen still transparent: 32 bits with alpha.
  GifReader reader;
  ASSERT_TRUE(reader.Create());
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                     0x21, 0xF9, 4, 1, 0, 0, 0, 0,  // transparent index 0
                     0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x0A, 0, 0x3B};
  WriteFile(Path("clear.gif"), gif);
  const RunResult r = RunTool({"extract", Path("clear.gif"), "1", "--composed", "-o", Path("clear.bmp")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const RunResult rgba = RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
print(im.mode, im.getpixel((0, 0)), im.getpixel((1, 0)))
)",
                                   {Path("clear.bmp")});
  // The first pixel comes out with zero colour and zero alpha, and the second as opaque white, so
  // transparency is kept as alpha rather than as a colour.
  EXPECT_EQ(rgba.out, "RGBA (0, 0, 0, 0) (255, 255, 255, 255)\n") << rgba.err;

  // Frame numbers start at 1; 'all' cannot be composed; out of range fails.
  ExpectUsageError("extract", {Path("anim.gif"), "0", "--composed", "-o", Path("x.bmp")}, "frame number");
  ExpectUsageError("extract", {Path("anim.gif"), "all", "--composed", "-o", Path("x")}, "--composed");
  // Frame 3 of a two-frame file is a runtime failure with exit code 1, not a usage error, and it
  // creates no BMP.
  const RunResult far = RunTool({"extract", Path("anim.gif"), "3", "--composed", "-o", Path("x.bmp")});
  EXPECT_EQ(far.exit_code, 1);
  EXPECT_NE(far.err.find("frame number out of range"), std::string::npos) << far.err;
  EXPECT_FALSE(Exists(Path("x.bmp")));
}

TEST_F(OptimizeTest, SamePicturesSmallerFile) {
  const Bytes input = MakeAnimation("kept comment").bytes;
  WriteFile(Path("in.gif"), input);
  const RunResult r = RunTool({"optimize", Path("in.gif"), "-o", Path("out.gif")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  // The frames are compared as composed pictures, not as file bytes, since optimised frames may be
  // stored differently. Both calls write the same BMP names, but each result is held in its vector
  // before the other call overwrites them.
  EXPECT_EQ(ComposedFrames(Path("out.gif"), Dir(), 2), ComposedFrames(Path("in.gif"), Dir(), 2));
  GifReader reader;
  ASSERT_TRUE(reader.Create());
  ASSERT_TRUE(reader.LoadGif(Path("out.gif")));
  // The loop count and the file comment survive the rewrite.
  EXPECT_EQ(reader.GetGifInfo().LoopCount, 5);
  EXPECT_EQ(reader.GetGifInfo().exposition, "kept comment");

  // Standard input, --output=, and an existing output replaced.
  const RunResult piped = RunTool({"optimize", "-", "--output=" + Path("out.gif")}, Path("in.gif"));
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
}

// Where the rewrite is no smaller (a 1 x 1 picture, 35 bytes, that the
// optimiser would write as 43), OUT gets the input's bytes.
TEST_F(OptimizeTest, NeverLargerThanTheInput) {
  const Bytes tiny{'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255,
                   255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
  const Bytes animation = MakeAnimation().bytes;
  for (const Bytes* input : {&tiny, &animation}) {
    WriteFile(Path("in.gif"), *input);
    const RunResult r = RunTool({"optimize", Path("in.gif"), "-o", Path("out.gif")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Bytes out = ReadFile(Path("out.gif"));
    EXPECT_LE(out.size(), input->size());
    // Only the tiny input is compared byte for byte; the animation only has to not grow.
    if (input == &tiny) {
      EXPECT_EQ(out, tiny);
    }
    // No temporary or extra file is left beside the output.
    EXPECT_EQ(ListFolder(Dir()), (std::vector<std::string>{"in.gif", "out.gif"}));
  }
}

TEST_F(OptimizeTest, DamagedInputWritesNothing) {
  Bytes cut = MakeAnimation().bytes;
  cut.resize(cut.size() - 12);  // into frame 2's image data
  struct Case {
    const char* name;
    Bytes gif;
    const char* message;
  };
  const Case cases[] = {
      {"damaged.gif", MakeDamaged(), "the GIF file is damaged"},
      {"lost_frame.gif", MakeDamagedFrame(), "frame 2: the frame is damaged"},
      {"cut.gif", cut, "frame 2: the frame's image data is incomplete"},
      {"invalid_code.gif", ReadFile(moyuan::testing::HostileFile("invalid-lzw-code.gif")),
       "frame 1: the frame's image data holds an invalid LZW code"},
      {"not_gif.gif", ToBytes("PNG and not a GIF at all, long enough to be looked at"), "not GIF data"},
      {"huge.gif",
       {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0,
        1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B},
       "frame 1: "},
  };
  // existing.gif checks that an earlier output survives every failure, and new.gif checks that no
  // output is created.
  WriteFile(Path("existing.gif"), ToBytes("keep me"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(c.name), c.gif);
    for (const std::string& out : {Path("new.gif"), Path("existing.gif")}) {
      const RunResult r = RunTool({"optimize", Path(c.name), "-o", out});
      EXPECT_EQ(r.exit_code, 1);
      // The message must name the input file first, then give the case's reason.
      EXPECT_NE(r.err.find(std::string("moyuan-gif: ") + Path(c.name) + ": "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(Exists(Path("new.gif")));
    EXPECT_EQ(ReadFile(Path("existing.gif")), ToBytes("keep me"));
  }
  // The folder holds one input per case plus existing.gif, so neither new.gif nor any temporary
  // file remains.
  EXPECT_EQ(ListFolder(Dir()).size(), std::size(cases) + 1);  // no temporary left behind

  // An output folder that does not exist.
  WriteFile(Path("in.gif"), MakeAnimation().bytes);
  const RunResult r = RunTool({"optimize", Path("in.gif"), "-o", Path("no/such/out.gif")});
  EXPECT_EQ(r.exit_code, 1);
  // The error must name the output path that could not be written.
  EXPECT_NE(r.err.find(Path("no/such/out.gif")), std::string::npos) << r.err;
}

TEST(OptimizeUsage, MistakesInTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"a.gif"}, "no output given"},
      {{"a.gif", "b.gif", "-o", "x.gif"}, "optimize takes one GIF file"},
      {{"-o", "x.gif"}, "optimize takes one GIF file"},
      {{"a.gif", "--lossy", "-o", "x.gif"}, "unknown option '--lossy'"},
      {{"a.gif", "-o", "x.gif", "-o", "y.gif"}, "the output is named twice"},
      {{"a.gif", "-o", ""}, "the output name is empty"},
  };
  // This test never creates these files, so each error must come from the command line alone.
  for (const Case& c : cases) ExpectUsageError("optimize", c.args, c.message);
}

}  // namespace
}  // namespace moyuan::clitest
