// moyuan-gif edit: in-place changes that touch only their own bytes, and
// refusals of changes the file cannot hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "tests/cli/cli_support.h"
#include "tests/cli/fixtures.h"

namespace moyuan::clitest {
namespace {

// Adds nothing to CliTest; the tests below reach its helpers (Run, RunTool, Path, WriteFile,
// ExpectUsageError) through this fixture.
class EditTest : public CliTest {};

using Changes = std::map<std::size_t, int>;  // offset -> new byte

// The bytes in which two files differ, from `cmp -l` (1-based offsets,
// octal values).
Changes Differences(const std::string& a, const std::string& b) {
  // cmp -l prints one line per differing byte: the 1-based offset in decimal, then that byte in
  // the first file and in the second, both in octal; it exits 0 when the files match and 1 when
  // they differ.
  const RunResult r = Run({"/usr/bin/cmp", "-l", a, b});
  EXPECT_LE(r.exit_code, 1) << r.err;  // 2 would mean trouble (e.g. lengths differ)
  EXPECT_EQ(r.err, "");
  Changes changes;
  std::istringstream lines(r.out);
  std::size_t offset;
  std::string old_value, new_value;
  // Reading stops at the first line that is not three fields; identical files print nothing and so
  // give an empty map, which is what the cases expecting no change compare against.
  while (lines >> offset >> old_value >> new_value) {
    // Makes the offset 0-based and keeps only the new value: the line for offset 12 with new value
    // 3 becomes changes[11] = 3, the background edit's expectation.
    changes[offset - 1] = std::stoi(new_value, nullptr, 8);
  }
  return changes;
}

// Each case edits a copy into out.gif and requires that exactly the listed bytes differ, with the
// listed new values. Fields are little-endian, so --width 513 (0x0201) gives 0x01, 0x02 at offsets
// 6 and 7, and --delay 300 (0x012C) gives 0x2C, 0x01 four and five bytes into the control
// extension. An empty list means the value asked for is already in the file, as with loop count 5,
// or a later --color for the same entry putting its old value back.
TEST_F(EditTest, OnlyTheEditedBytesChange) {
  const Animation a = MakeAnimation();
  const Plain p = MakePlain();
  const DoubleControl d = MakeDoubleControl();
  WriteFile(Path("anim.gif"), a.bytes);
  WriteFile(Path("plain.gif"), p.bytes);
  WriteFile(Path("double.gif"), d.bytes);
  struct Case {
    std::string file;
    std::vector<std::string> args;
    Changes changes;
  };
  const Case cases[] = {
      {"anim.gif", {"--loop-count", "0"}, {{a.loop_count, 0}}},
      {"anim.gif", {"--loop-count", "5"}, {}},
      {"anim.gif", {"--width", "513", "--height=258"}, {{6, 0x01}, {7, 0x02}, {8, 0x02}, {9, 0x01}}},
      {"anim.gif", {"--background", "3"}, {{11, 3}}},
      {"anim.gif", {"--frame", "1", "--delay", "300"}, {{a.control1 + 4, 0x2C}, {a.control1 + 5, 0x01}}},
      {"anim.gif", {"--frame", "2", "--disposal", "3", "--opaque"}, {{a.control2 + 3, 0x0C}}},
      {"anim.gif", {"--frame", "2", "--left", "7", "--top", "9"}, {{a.image2 + 1, 7}, {a.image2 + 3, 9}}},
      {"anim.gif", {"--frame", "1", "--transparent", "--frame", "2", "--delay", "20"}, {{a.control1 + 3, 0x05}}},
      {"anim.gif", {"--frame", "2", "--top", "4", "--frame", "1", "--frame", "2", "--left", "3"},
       {{a.image2 + 1, 3}, {a.image2 + 3, 4}}},
      {"anim.gif",
       {"--color", "0:2=123456"},
       {{a.global_table + 6, 0x12}, {a.global_table + 7, 0x34}, {a.global_table + 8, 0x56}}},
      {"anim.gif",
       {"--colour", "2:1=#abCDef"},
       {{a.local_table2 + 3, 0xAB}, {a.local_table2 + 4, 0xCD}, {a.local_table2 + 5, 0xEF}}},
      {"anim.gif", {"--color", "0:1=000000", "--color", "0:1=030507"}, {}},
      {"plain.gif", {"--frame", "2", "--left", "0"}, {{p.image2 + 1, 0}}},
      // The walk from the second extension meets only that one.
      {"double.gif", {"--frame", "2", "--delay", "11", "--left", "1"}, {{d.control2 + 4, 11}, {d.image + 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + ::testing::PrintToString(c.args));
    std::vector<std::string> args{"edit", Path(c.file), "-o", Path("out.gif")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunTool(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // A successful edit prints nothing on either stream.
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Differences(Path(c.file), Path("out.gif")), c.changes);
  }
}

// Writing back over the input path must still change only the background byte; then "-" reads the
// file from standard input, which RunTool's second argument fills with orig.gif, and --top 2 lands
// three bytes into frame 1's image descriptor.
TEST_F(EditTest, EditsInPlaceAndFromStandardInput) {
  const Animation a = MakeAnimation();
  WriteFile(Path("orig.gif"), a.bytes);
  WriteFile(Path("anim.gif"), a.bytes);
  ASSERT_EQ(RunTool({"edit", Path("anim.gif"), "--background", "1", "-o", Path("anim.gif")}).exit_code, 0);
  EXPECT_EQ(Differences(Path("orig.gif"), Path("anim.gif")), (Changes{{11, 1}}));

  const RunResult piped = RunTool({"edit", "-", "-o", Path("piped.gif"), "--frame", "1", "--top", "2"},
                                  Path("orig.gif"));
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(Differences(Path("orig.gif"), Path("piped.gif")), (Changes{{a.image1 + 3, 2}}));
}

// Each refusal is tried with out.gif absent and with out.gif already holding "keep": the tool must
// exit 1, print one line of program name, input path and reason on standard error, and leave
// out.gif exactly as it was.
TEST_F(EditTest, RefusesWhatTheFileCannotHold) {
  WriteFile(Path("anim.gif"), MakeAnimation().bytes);
  WriteFile(Path("plain.gif"), MakePlain().bytes);
  WriteFile(Path("noglobal.gif"), MakeWithoutGlobalTable());
  WriteFile(Path("damaged.gif"), MakeDamaged());
  WriteFile(Path("frame.gif"), MakeDamagedFrame());
  WriteFile(Path("double.gif"), MakeDoubleControl().bytes);
  struct Case {
    std::string file;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"plain.gif", {"--loop-count", "3"}, "the file has no looping extension, so its loop count cannot be set"},
      {"plain.gif", {"--frame", "1", "--delay", "5"}, "frame 1 has no graphic control extension, so its delay cannot be set"},
      // Even values equal to what such a frame reads as (delay 0, disposal 0, opaque).
      {"plain.gif",
       {"--frame", "2", "--left", "1", "--delay", "0", "--disposal", "0", "--opaque"},
       "frame 2 has no graphic control extension, so its delay, disposal, transparency cannot be set"},
      {"anim.gif", {"--color", "0:4=000000"}, "colour 0:4: color index out of range"},
      {"anim.gif", {"--color", "2:2=000000"}, "colour 2:2: color index out of range"},
      {"anim.gif", {"--color", "1:0=000000"}, "colour 1:0: no local color table"},
      {"anim.gif", {"--color", "3:0=000000"}, "colour 3:0: frame number out of range"},
      {"noglobal.gif", {"--color", "0:0=000000"}, "colour 0:0: no global color table"},
      {"anim.gif", {"--frame", "3", "--left", "1"}, "frame 3: frame number out of range"},
      // A refusal after changes that would have been fine: still nothing written.
      {"anim.gif", {"--width", "9", "--frame", "1", "--delay", "1", "--color", "0:9=000000"}, "colour 0:9: color index out of range"},
      {"damaged.gif", {"--width", "1"}, "the GIF file is damaged"},
      {"frame.gif", {"--frame", "2", "--left", "1"}, "frame 2: the frame is damaged"},
      {"frame.gif", {"--frame", "2", "--delay", "1"}, "frame 2: the frame is damaged"},
      {"missing.gif", {"--width", "1"}, "No such file or directory"},
      // Frame 1 reads its delay from the second extension; writing the frame
      // back would also overwrite the first one's delay.
      {"double.gif", {"--frame", "1", "--left", "1"},
       "the edit would change 2 bytes where the requested fields take 1 (the file holds a field more than once); nothing written"},
  };
  const Bytes keep = ToBytes("keep");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + ::testing::PrintToString(c.args));
    for (bool existed : {true, false}) {
      const std::string out = Path("out.gif");
      // Clears whatever an earlier pass left, so the absent case really starts without the file.
      std::remove(out.c_str());
      if (existed) WriteFile(out, keep);
      std::vector<std::string> args{"edit", Path(c.file), "-o", out};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const RunResult r = RunTool(args);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, "moyuan-gif: " + Path(c.file) + ": " + c.message + "\n");
      EXPECT_EQ(Exists(out), existed);
      if (existed) {
        EXPECT_EQ(ReadFile(out), keep);
      }
    }
  }
}

// Mistakes caught from the arguments: frame options need a --frame before them, --color must read
// F:I=RRGGBB with six hex digits and an index up to 255, and exactly one input and an -o are
// required.
TEST_F(EditTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"a.gif", "-o", "b.gif", "--delay", "3"}, "--delay needs a --frame N before it"},
      {{"a.gif", "-o", "b.gif", "--transparent"}, "--transparent needs a --frame N before it"},
      {{"a.gif", "-o", "b.gif", "--frame", "0"}, "--frame: 0 is out of range"},
      {{"a.gif", "-o", "b.gif", "--background", "256"}, "--background: 256 is out of range (0 to 255)"},
      {{"a.gif", "-o", "b.gif", "--frame", "1", "--disposal", "8"}, "--disposal: 8 is out of range"},
      {{"a.gif", "-o", "b.gif", "--color", "0:1"}, "--color 0:1: expected F:I=RRGGBB"},
      {{"a.gif", "-o", "b.gif", "--color", "0=1:123456"}, "--color 0=1:123456: expected F:I=RRGGBB"},
      {{"a.gif", "-o", "b.gif", "--color", "0:256=123456"}, "--color 0:256=123456: colour index: 256 is out of range (0 to 255)"},
      {{"a.gif", "-o", "b.gif", "--color", "x:1=123456"}, "--color x:1=123456: frame: 'x' is not a number"},
      {{"a.gif", "-o", "b.gif", "--color", "0:1=12345"}, "--color 0:1=12345: the colour must be six hexadecimal digits"},
      {{"a.gif", "-o", "b.gif", "--color", "0:1=12345G"}, "--color 0:1=12345G: the colour must be six hexadecimal digits"},
      {{"a.gif", "-o", "b.gif", "--color", "0:1=1234567"}, "--color 0:1=1234567: the colour must be six hexadecimal digits"},
      {{"a.gif", "--width", "1"}, "no output given"},
      {{"-o", "b.gif"}, "edit takes one file"},
      {{"a.gif", "c.gif", "-o", "b.gif"}, "edit takes one file"},
  };
  for (const Case& c : cases) ExpectUsageError("edit", c.args, c.message);
}

}  // namespace
}  // namespace moyuan::clitest
