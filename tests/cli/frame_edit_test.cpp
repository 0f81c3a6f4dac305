// moyuan-gif edit's frame options and moyuan-gif resize, judged by Pillow:
// the timeline of the result (pictures in order with how long each stays)
// must be the expected cut of the source's timeline, for files made plain,
// optimised and with fine colours by `make`, and for a file Pillow made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_support.h"

namespace moyuan::clitest {
namespace {

// Draws the frames the tests compose: 48 x 32 over a gradient of some
// 1500 colours, a square moving by 4 pixels a frame; frames 4 to 6 equal
// frame 3 (a still stretch). Writes frame-N.png for N = 1 to 10, and
// pillow.gif: the same moves in 8 palette colours on a transparent screen,
// every other frame cleared to the background (disposal 2), with a local
// palette of its own per frame.
constexpr const char* kDrawFrames = R"(
import sys
from PIL import Image, ImageDraw
folder = sys.argv[1]
def spot(n):
    k = min(n, 3) if 3 <= n <= 6 else n
    return 4 * k, 2 + 2 * k
for n in range(1, 11):
    im = Image.new("RGB", (48, 32))
    im.putdata([(x * 5, y * 8, (x * y) % 256) for y in range(32) for x in range(48)])
    x, y = spot(n)
    ImageDraw.Draw(im).rectangle([x, y, x + 5, y + 5], fill=(255, 255 - 20 * n, 0))
    im.save(f"{folder}/frame-{n}.png")
frames = []
for n in range(1, 11):
    im = Image.new("P", (48, 32), 0)
    im.putpalette([0, 0, 0] + [c for i in range(1, 8) for c in ((37 * i + n) % 256, 80 + 20 * i, 255 - 30 * i)])
    x, y = spot(n)
    d = ImageDraw.Draw(im)
    d.rectangle([x, y, x + 9, y + 7], fill=1 + n % 7)
    d.rectangle([40 - x, 20, 44 - x, 30], fill=1 + (n + 3) % 7)
    frames.append(im)
frames[0].save(f"{folder}/pillow.gif", save_all=True, append_images=frames[1:], transparency=0,
               duration=[70, 40, 100, 100, 250, 30, 50, 60, 80, 120], disposal=[1, 2] * 5, loop=4,
               optimize=False)
)";

// Prints "same" when the Pillow timeline of argv[2] is the cut argv[3]
// (JSON: keep and delete ranges, speed in thousandths, longest still in
// hundredths, 0 for none) of argv[1]'s, else both timelines. argv[4]: the
// folder of pillow_timeline.py.
constexpr const char* kJudgeCut = R"(
import json, sys
sys.path.insert(0, sys.argv[4])
from pillow_timeline import frames
def timeline(shown, cap=0):
    # Pictures shown for no time (but the last) dropped, equal neighbours merged.
    out = []
    for i, (picture, delay) in enumerate(shown):
        if delay == 0 and i + 1 < len(shown):
            continue
        if out and out[-1][0] == picture:
            out[-1][1] += delay
        else:
            out.append([picture, delay])
    return [[p, min(d, cap) if cap else d] for p, d in out]
hundredths = lambda path: [[picture, ms // 10] for picture, ms in frames(path)]
source, result, cut = hundredths(sys.argv[1]), hundredths(sys.argv[2]), json.loads(sys.argv[3])
inside = lambda n, ranges: any(a <= n <= b for a, b in ranges)
kept = [f for n, f in enumerate(source, 1)
        if (not cut["keep"] or inside(n, cut["keep"])) and not inside(n, cut["delete"])]
# Each frame's start and end divided by the speed and rounded; a frame left
# shorter than 2 hundredths goes, its time to the next (the last's to the
# one before).
speed, time, carried, shown = cut["speed"], 0, 0, []
scaled = lambda t: (t * 1000 + speed // 2) // speed
for i, (picture, delay) in enumerate(kept):
    length = scaled(time + delay) - scaled(time) + carried
    time += delay
    last = i + 1 == len(kept)
    if speed == 1000 or length >= 2 or (last and not shown):
        shown.append([picture, length])
        carried = 0
    elif last:
        shown[-1][1] += length
    else:
        carried = length
expected = timeline(shown, cut["still"])
actual = timeline(result)
print("same" if expected == actual else f"expected {expected}\nactual   {actual}")
)";

const std::string kSupport = std::string(MOYUAN_SOURCE_DIR) + "/tests/support";

class FrameEditTest : public CliTest {
 protected:
  // The four sources: plain, optimised, fine colours, Pillow's.
  std::vector<std::string> Sources() {
    const RunResult drawn = RunPython(kDrawFrames, {Dir()});
    EXPECT_EQ(drawn.exit_code, 0) << drawn.err;
    std::vector<std::string> pictures;
    for (int n = 1; n <= 10; ++n) pictures.push_back(Path("frame-" + std::to_string(n) + ".png"));
    const std::vector<std::pair<std::string, std::vector<std::string>>> made = {
        {"plain.gif", {}}, {"optimized.gif", {"--optimize"}}, {"fine.gif", {"--colors", "fine", "--optimize"}}};
    std::vector<std::string> sources;
    for (const auto& [name, options] : made) {
      std::vector<std::string> args{"make", "--loop-count", "2", "--delay", "7", "--comment", "kept"};
      args.insert(args.end(), options.begin(), options.end());
      args.insert(args.end(), pictures.begin(), pictures.end());
      args.insert(args.end(), {"-o", Path(name)});
      const RunResult r = RunTool(args);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      sources.push_back(Path(name));
    }
    sources.push_back(Path("pillow.gif"));
    return sources;
  }
};

TEST_F(FrameEditTest, ResultIsTheCutOfTheSourceAsPillowSeesIt) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* cut;  // the same as the judge reads it
  };
  // Ranges within the 7 frames of the optimised source, whose frames 3 to 6
  // are one.
  const Case cases[] = {
      {"ends trimmed", {"--keep", "2-6"}, R"({"keep": [[2, 6]], "delete": [], "speed": 1000, "still": 0})"},
      {"frames deleted, twice as fast, stills capped",
       {"--delete", "2", "--delete", "7", "--speed", "2", "--max-still", "0.1"},
       R"({"keep": [], "delete": [[2, 2], [7, 7]], "speed": 2000, "still": 10})"},
      {"two ranges kept at half speed",
       {"--keep", "1-2", "--keep", "4-7", "--delete", "6", "--speed", "0.5"},
       R"({"keep": [[1, 2], [4, 7]], "delete": [[6, 6]], "speed": 500, "still": 0})"},
      {"seven times: short frames merged into the next", {"--speed", "7"},
       R"({"keep": [], "delete": [], "speed": 7000, "still": 0})"},
  };
  const std::vector<std::string> sources = Sources();
  for (const std::string& source : sources) {
    for (const Case& c : cases) {
      SCOPED_TRACE(source + ": " + c.name);
      std::vector<std::string> args{"edit", source, "-o", Path("out.gif")};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const RunResult r = RunTool(args);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out + r.err, "");
      const RunResult judged = RunPython(kJudgeCut, {source, Path("out.gif"), c.cut, kSupport});
      EXPECT_EQ(judged.out, "same\n") << judged.err;
    }
  }
  // Loop count and comment carried over; standard output gets the same file.
  const RunResult info = RunTool({"info", Path("out.gif")});
  EXPECT_NE(info.out.find("loop count: 4"), std::string::npos) << info.out;
  const RunResult made = RunTool({"edit", sources[0], "-o", Path("cut.gif"), "--delete", "1"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_NE(RunTool({"info", Path("cut.gif")}).out.find("comment: \"kept\""), std::string::npos);
  const RunResult piped = RunTool({"edit", sources[0], "-o", "-", "--delete", "1"});
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(ToBytes(piped.out), ReadFile(Path("cut.gif")));
}

// Prints "ok" when argv[2] is argv[1] at half size: the same total time,
// and at the start of each source frame a picture transparent exactly where
// less than half of the 2 x 2 source pixels under each of its pixels were
// drawn, its colours near the mean of the drawn ones.
constexpr const char* kJudgeHalf = R"(
import sys
from PIL import Image
def frames(path):
    im = Image.open(path)
    out, start = [], 0
    for n in range(im.n_frames):
        im.seek(n)
        out.append((start, im.convert("RGBA")))
        start += im.info.get("duration", 0)
    return im.size, out, start
(sw, sh), source, total = frames(sys.argv[1])
(w, h), result, result_total = frames(sys.argv[2])
problems = []
if (w, h) != (sw // 2, sh // 2):
    problems.append(f"size {w}x{h}")
if total != result_total:
    problems.append(f"total time {result_total}, not {total}")
worst = 0
for start, a in source:
    b = [picture for at, picture in result if at <= start][-1]
    pa, pb = a.load(), b.load()
    for y in range(h):
        for x in range(w):
            block = [pa[2 * x + i, 2 * y + j] for i in (0, 1) for j in (0, 1)]
            drawn = [p for p in block if p[3]]
            if (len(drawn) >= 2) != (pb[x, y][3] != 0):
                problems.append(f"alpha at {x},{y} at {start} ms")
            elif len(drawn) >= 2:
                mean = [sum(p[c] for p in drawn) / len(drawn) for c in range(3)]
                worst = max(worst, max(abs(mean[c] - pb[x, y][c]) for c in range(3)))
if worst > 48:
    problems.append(f"colour off by {worst}")
print("ok" if not problems else " ".join(problems[:5]))
)";

TEST_F(FrameEditTest, ResizeHalvesEveryFrame) {
  const std::vector<std::string> sources = Sources();
  for (const std::string& source : {sources[0], sources[2], sources[3]}) {
    SCOPED_TRACE(source);
    const RunResult r = RunTool({"resize", source, "--scale", "50%", "-o", Path("half.gif")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const RunResult judged = RunPython(kJudgeHalf, {source, Path("half.gif")});
    EXPECT_EQ(judged.out, "ok\n") << judged.err;
  }
  // --width alone: the height follows.
  ASSERT_EQ(RunTool({"resize", sources[0], "--width", "96", "-o", Path("double.gif")}).exit_code, 0);
  EXPECT_NE(RunTool({"info", Path("double.gif")}).out.find("logical screen: 96 x 64"), std::string::npos);
}

TEST_F(FrameEditTest, BadValuesAreUsageErrors) {
  const Bytes gif = ReadFile(Sources()[0]);  // 10 frames
  WriteFile(Path("a.gif"), gif);
  const std::string a = Path("a.gif"), out = Path("b.gif");
  struct Case {
    const char* command;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"edit", {"--delete", "0"}, "--delete 0: frame: 0 is out of range"},
      {"edit", {"--delete", "5-3"}, "--delete 5-3: the range is reversed"},
      {"edit", {"--keep", "9-12"}, "--keep 9-12: the file has 10 frames"},
      {"edit", {"--delete", "11"}, "--delete 11: the file has 10 frames"},
      {"edit", {"--delete", "3-"}, "--delete 3-: expected a frame N or a range A-B"},
      {"edit", {"--delete", "1-10"}, "--delete leaves no frame of the 10"},
      {"edit", {"--keep", "2-4", "--delete", "1-5"}, "--delete leaves no frame of the 10"},
      {"edit", {"--speed", "0"}, "--speed: 0 is out of range (0.1 to 10)"},
      {"edit", {"--speed", "10.5"}, "--speed: 10.5 is out of range (0.1 to 10)"},
      {"edit", {"--speed", "fast"}, "--speed: 'fast' is not a number"},
      {"edit", {"--max-still", "0"}, "--max-still: 0 is out of range (0.02 to 600)"},
      {"edit", {"--max-still", "1.234"}, "--max-still: 1.234 has more than 2 decimals"},
      {"edit", {"--speed", "2", "--loop-count", "3"},
       "--speed rebuild the file and cannot be combined with --loop-count"},
      {"resize", {"--scale", "0%"}, "--scale: 0 is out of range (1 to 1000)"},
      {"resize", {"--scale", "2000%"}, "--scale: 2000 is out of range"},
      {"resize", {"--width", "0"}, "--width: 0 is out of range (1 to 65535)"},
      {"resize", {"--height", "0"}, "--height: 0 is out of range (1 to 65535)"},
      {"resize", {}, "no new size given"},
      {"resize", {"--scale", "50%", "--width", "10"}, "--scale and --width/--height each give the size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args{a, "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ExpectUsageError(c.command, args, c.message);
    EXPECT_FALSE(Exists(out));
  }
}

// Runs argv[1:] with standard error on a terminal of its own and prints
// what came there.
constexpr const char* kOnTerminal = R"(
import os, subprocess, sys
terminal, child_side = os.openpty()
subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=child_side)
os.close(child_side)
seen = b""
while True:
    try:
        chunk = os.read(terminal, 65536)
    except OSError:  # the other side is closed
        break
    if not chunk:
        break
    seen += chunk
sys.stdout.write(seen.decode())
)";

TEST_F(FrameEditTest, ProgressOnlyOnATerminalAndForLongRuns) {
  const RunResult drawn = RunPython(kDrawFrames, {Dir()});
  ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
  std::vector<std::string> args{"make", "--delay", "2"};
  for (int n = 0; n < 120; ++n) args.push_back(Path("frame-" + std::to_string(n % 10 + 1) + ".png"));
  args.insert(args.end(), {"-o", Path("long.gif")});
  ASSERT_EQ(RunTool(args).exit_code, 0);
  const std::string tool = std::string(MOYUAN_BINARY_DIR) + "/cli/moyuan-gif";

  const RunResult shown = RunPython(kOnTerminal, {tool, "edit", Path("long.gif"), "-o", Path("a.gif"), "--speed", "2"});
  EXPECT_NE(shown.out.find("frame 60 of 120"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("frame 120 of 120\r\033[K"), std::string::npos) << shown.out;  // the line cleared
  const RunResult resized = RunPython(kOnTerminal, {tool, "resize", Path("long.gif"), "-o", Path("b.gif"), "--width", "24"});
  EXPECT_NE(resized.out.find("frame 120 of 120"), std::string::npos) << resized.out;
  // Not on a terminal; nor for a short animation.
  EXPECT_EQ(RunTool({"edit", Path("long.gif"), "-o", Path("c.gif"), "--delete", "1"}).err, "");
  const RunResult short_run = RunPython(kOnTerminal, {tool, "edit", Path("a.gif"), "-o", Path("d.gif"), "--keep", "1-3"});
  EXPECT_EQ(short_run.out, "");
  EXPECT_TRUE(Exists(Path("d.gif")));
}

}  // namespace
}  // namespace moyuan::clitest
