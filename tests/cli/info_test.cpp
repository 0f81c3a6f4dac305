// moyuan-gif info: the readable summary, the JSON object (checked with
// Python's parser), texts that are not UTF-8, and damaged input.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/cli/cli_support.h"
#include "tests/cli/fixtures.h"

namespace moyuan::clitest {
namespace {

class InfoTest : public CliTest {};

// Two lowercase hex digits per byte, e.g. "a\xff" gives "61ff", the same form as Python's
// bytes.hex() in Flatten, so expected texts compare byte for byte.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[3];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// Parses the JSON with Python and lists every leaf as path=value: texts as
// s:HEX of their bytes (surrogate escapes turned back into bytes), empty
// lists as [], everything else as JSON.
std::string Flatten(const std::string& json_text, const std::string& scratch) {
  WriteFile(scratch, ToBytes(json_text));
  // Python dicts keep the order of the keys as parsed, so the lines follow the order the tool
  // writes its fields in, and the expected strings depend on that order.
  const RunResult r = RunPython(R"(
import json, sys
def walk(path, v):
    if isinstance(v, dict):
        for k, x in v.items(): walk(path + "." + k if path else k, x)
    elif isinstance(v, list):
        if not v: print(path + "=[]")
        for i, x in enumerate(v): walk("%s[%d]" % (path, i), x)
    elif isinstance(v, str):
        print(path + "=s:" + v.encode("utf-8", "surrogateescape").hex())
    else:
        print(path + "=" + json.dumps(v))
with open(sys.argv[1], "rb") as f:
    walk("", json.loads(f.read().decode("utf-8")))
)",
                                {scratch});
  // A non-zero exit means the output did not parse as JSON; the raw text is printed to show why.
  EXPECT_EQ(r.exit_code, 0) << r.err << "\n" << json_text;
  return r.out;
}

// Expected lines for one entry of frames, in the tool's field order; an empty error stands for
// null, and Depth carries the height.
std::string FrameLines(int i, int delay, int left, int top, int disposal, bool transparent,
                       int transparent_index, int width, int height, const std::string& comment,
                       int colors, const std::string& error) {
  const std::string p = "frames[" + std::to_string(i) + "].";
  // b returns a C string, which joins the chain because each + has a std::string on its left.
  const auto b = [](bool v) { return v ? "true" : "false"; };
  return p + "DelayTime=" + std::to_string(delay) + "\n" + p + "Left=" + std::to_string(left) +
         "\n" + p + "Top=" + std::to_string(top) + "\n" + p +
         "DisposalMethod=" + std::to_string(disposal) + "\n" + p + "Transparency=" + b(transparent) +
         "\n" + p + "TransparencyIndex=" + std::to_string(transparent_index) + "\n" + p +
         "Width=" + std::to_string(width) + "\n" + p + "Depth=" + std::to_string(height) + "\n" +
         p + "exposition=s:" + Hex(comment) + "\n" + p + "ColorNum=" + std::to_string(colors) +
         "\n" + p + "Dither=false\n" + p + "error=" + (error.empty() ? "null" : "s:" + Hex(error)) +
         "\n";
}

// Expected animation lines; the background index and interlace flag are fixed at 0 and false for
// every file tested here.
std::string AnimationLines(int width, int height, bool loop, int loop_count, const std::string& comment,
                           int frames, int colors) {
  return "animation.Width=" + std::to_string(width) + "\nanimation.Depth=" + std::to_string(height) +
         "\nanimation.LOOP=" + (loop ? "true" : "false") +
         "\nanimation.LoopCount=" + std::to_string(loop_count) +
         "\nanimation.BgColorIndex=0\nanimation.exposition=s:" + Hex(comment) +
         "\nanimation.FrameCount=" + std::to_string(frames) +
         "\nanimation.ColorNum=" + std::to_string(colors) + "\nanimation.Interlace=false\n";
}

TEST_F(InfoTest, SummaryOfAnAnimation) {
  const std::string gif = Path("anim.gif");
  WriteFile(gif, MakeAnimation().bytes);
  const RunResult r = RunTool({"info", gif});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The readable form is compared whole: delays are shown in hundredths and in seconds, disposal
  // methods by number and name, and frames are numbered from 1.
  EXPECT_EQ(r.out,
            "file: \"" + gif +
                "\"\n"
                "logical screen: 4 x 3\n"
                "global colour table: 4 colours\n"
                "background colour index: 0\n"
                "loop count: 5\n"
                "comment: \"anim\"\n"
                "frames: 2\n"
                "frame 1: 4 x 3 at (0, 0), delay 10 (0.10 s), disposal 1 (leave), opaque, "
                "local colour table: none, comment: \"first\"\n"
                "frame 2: 2 x 2 at (1, 1), delay 20 (0.20 s), disposal 2 (restore background), "
                "transparent index 3, local colour table: 2 colours, comment: none\n");

  // The same file from standard input; a GIF87a file without looping.
  const RunResult piped = RunTool({"info", "-"}, gif);
  EXPECT_EQ(piped.exit_code, 0);
  // Only the first line differs from the named-file run, since standard input is reported as
  // <stdin>.
  EXPECT_EQ(piped.out.substr(0, piped.out.find('\n')), "file: \"<stdin>\"");
  WriteFile(Path("plain.gif"), MakePlain().bytes);
  const RunResult plain = RunTool({"info", Path("plain.gif")});
  EXPECT_NE(plain.out.find("loop count: no loop extension\ncomment: none\nframes: 2\n"),
            std::string::npos)
      << plain.out;
  EXPECT_NE(plain.out.find("frame 2: 1 x 1 at (2, 1), delay 0 (0.00 s), disposal 0 (not defined), opaque"),
            std::string::npos)
      << plain.out;
}

TEST_F(InfoTest, JsonCarriesEveryRecordField) {
  WriteFile(Path("anim.gif"), MakeAnimation().bytes);
  const RunResult r = RunTool({"info", "--json", Path("anim.gif")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Frame 1 reports ColorNum 0 because it has no local table, while frame 2 reports the 2 colours
  // of its own; the trailing error=null is the file-level error.
  EXPECT_EQ(Flatten(r.out, Path("out.json")),
            AnimationLines(4, 3, true, 5, "anim", 2, 4) +
                FrameLines(0, 10, 0, 0, 1, false, 0, 4, 3, "first", 0, "") +
                FrameLines(1, 20, 1, 1, 2, true, 3, 2, 2, "", 2, "") + "error=null\n");
}

TEST_F(InfoTest, CommentBytesSurviveWhetherOrNotTheyAreUtf8) {
  const std::string comment = std::string("a\xff\xfe") +
                              "\xd6\xd0\xce\xc4"       // GBK text
                              "墨鸢\n\t\"\\"          // UTF-8 and characters to escape
                              "\xed\xa0\x80"           // an encoded surrogate
                              "\xc0\xaf"               // an overlong '/'
                              "\xf4\x90\x80\x80"       // beyond U+10FFFF
                              "\x7f\x01"               // control characters
                              "\xe4\xb8";              // cut short
  WriteFile(Path("c.gif"), MakeAnimation(comment).bytes);
  const RunResult json = RunTool({"info", "--json", Path("c.gif")});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_NE(Flatten(json.out, Path("out.json")).find("animation.exposition=s:" + Hex(comment) + "\n"),
            std::string::npos);
  // The escapes themselves: a lone surrogate per stray byte, UTF-8 kept.
  EXPECT_NE(json.out.find(R"("a\udcff\udcfe\udcd6\udcd0\udcce\udcc4墨鸢\n\t\"\\\udced\udca0\udc80)"),
            std::string::npos)
      << json.out;

  const RunResult text = RunTool({"info", Path("c.gif")});
  // The readable form writes each stray byte as \xNN, including the control characters 0x7f and
  // 0x01, and keeps valid UTF-8 as it is.
  EXPECT_NE(text.out.find(R"(comment: "a\xff\xfe\xd6\xd0\xce\xc4墨鸢\n\t\"\\\xed\xa0\x80\xc0\xaf\xf4\x90\x80\x80\x7f\x01\xe4\xb8")"),
            std::string::npos)
      << text.out;
}

TEST_F(InfoTest, DamagedFileShowsWhatCanBeRead) {
  WriteFile(Path("damaged.gif"), MakeDamaged());
  const RunResult json = RunTool({"info", "--json", Path("damaged.gif")});
  // The damaged file still yields JSON: the logical screen read before the damage, no frames, and
  // the reason in error, together with exit status 1.
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_EQ(Flatten(json.out, Path("out.json")),
            AnimationLines(7, 5, false, 0, "", 0, 2) + "frames=[]\nerror=s:" + Hex("the GIF file is damaged") + "\n");
  EXPECT_EQ(json.err, "moyuan-gif: " + Path("damaged.gif") + ": the GIF file is damaged\n");

  const RunResult text = RunTool({"info", Path("damaged.gif")});
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_NE(text.out.find("logical screen: 7 x 5\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("error: the GIF file is damaged\n"), std::string::npos) << text.out;
}

TEST_F(InfoTest, DamagedFrameKeepsItsEntry) {
  WriteFile(Path("frame.gif"), MakeDamagedFrame());
  const RunResult json = RunTool({"info", "--json", Path("frame.gif")});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_EQ(Flatten(json.out, Path("out.json")),
            AnimationLines(2, 2, false, 0, "", 2, 2) +
                FrameLines(0, 12, 0, 0, 0, false, 0, 2, 2, "", 0, "") +
                FrameLines(1, 33, 0, 0, 1, false, 0, 0, 0, "", 0, "the frame is damaged") + "error=null\n");
  // Standard error numbers frames from 1, so the JSON entry frames[1] is reported as frame 2; the
  // file-level error stays null because only that frame failed.
  EXPECT_EQ(json.err, "moyuan-gif: " + Path("frame.gif") + ": frame 2: the frame is damaged\n");
}

// A cut-off file still shows what can be read, names the frame whose image
// data ends early, and exits with 1; the file before the cut exits with 0.
TEST_F(InfoTest, CutOffFileNamesTheIncompleteFrame) {
  const CutOff gif = MakeCutOff();
  WriteFile(Path("cut.gif"), gif.bytes);
  WriteFile(Path("whole.gif"), gif.whole);
  const std::string incomplete = "the frame's image data is incomplete";

  const RunResult text = RunTool({"info", Path("cut.gif")});
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_NE(text.out.find("frames: 2\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("comment: none\nframe 2: 64 x 64"), std::string::npos) << text.out;  // frame 1: no error
  EXPECT_NE(text.out.find("local colour table: none, comment: none, error: " + incomplete + "\n"), std::string::npos)
      << text.out;
  EXPECT_EQ(text.err, "moyuan-gif: " + Path("cut.gif") + ": frame 2: " + incomplete + "\n");

  const RunResult json = RunTool({"info", "--json", Path("cut.gif")});
  EXPECT_EQ(json.exit_code, 1);
  const std::string flat = Flatten(json.out, Path("out.json"));
  EXPECT_NE(flat.find("frames[0].error=null\n"), std::string::npos) << flat;
  EXPECT_NE(flat.find("frames[1].error=s:" + Hex(incomplete) + "\n"), std::string::npos) << flat;
  // The leading newline keeps this from matching a frame's error line, so it checks the top-level
  // error.
  EXPECT_NE(flat.find("\nerror=null\n"), std::string::npos) << flat;

  // The bytes before the cut form a complete file, so the error comes from the cut alone.
  const RunResult whole = RunTool({"info", Path("whole.gif")});
  EXPECT_EQ(whole.exit_code, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
}

// A code beyond the decoder's table marks its frame damaged too.
TEST_F(InfoTest, InvalidCodeNamesItsFrame) {
  const RunResult r = RunTool({"info", moyuan::testing::HostileFile("invalid-lzw-code.gif")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(": frame 1: the frame's image data holds an invalid LZW code\n"), std::string::npos) << r.err;
}

TEST_F(InfoTest, UnreadableInput) {
  // A missing file reports the system's message, while a bare six-byte header gets a different
  // message from text that is no GIF at all.
  WriteFile(Path("text.gif"), ToBytes("this is a text file and certainly no GIF at all"));
  WriteFile(Path("short.gif"), ToBytes("GIF89a"));
  struct Case {
    std::string file, message;
  };
  const Case cases[] = {{Path("missing.gif"), "No such file or directory"},
                        {Path("text.gif"), "not GIF data"},
                        {Path("short.gif"), "not valid GIF data"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult text = RunTool({"info", c.file});
    EXPECT_EQ(text.exit_code, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "moyuan-gif: " + c.file + ": " + c.message + "\n");
    // --json after the file name is accepted too.
    const RunResult json = RunTool({"info", c.file, "--json"});
    EXPECT_EQ(json.exit_code, 1);
    // When nothing can be read, animation is null rather than an object.
    EXPECT_EQ(Flatten(json.out, Path("out.json")), "animation=null\nframes=[]\nerror=s:" + Hex(c.message) + "\n");
  }
}

TEST_F(InfoTest, UsageErrors) {
  const std::vector<std::string> cases[] = {
      {"info"}, {"info", "a.gif", "b.gif"}, {"info", "--xml", "a.gif"}, {"info", "--json=1", "a.gif"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("see moyuan-gif info --help"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace moyuan::clitest
