// moyuan-gif info: the settings of a GIF and of each of its frames, as a
// readable summary or as one JSON object.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/text.h"
#include "moyuan/gif_reader.h"

namespace moyuan::cli {

namespace {

// One frame's part of the report. When GetFrameInfo gave nothing, info holds a default FrameInfo
// and error says why.
struct FrameReport {
  FrameInfo info;
  std::string error;  // empty when GetFrameInfo succeeded
};

// Everything info prints, gathered by Collect before any output so that the text and JSON forms
// show the same data. frames stays empty when animation is absent.
struct Report {
  std::optional<AnimationInfo> animation;  // absent when nothing could be loaded
  std::vector<FrameReport> frames;
  std::string error;  // load error, empty when the file loaded cleanly
};

// Names the GIF disposal method numbers 0 to 3 for the text summary; any other value prints as
// reserved.
const char* DisposalName(unsigned m) {
  switch (m) {
    case 0: return "not defined";
    case 1: return "leave";
    case 2: return "restore background";
    case 3: return "restore foreground";
    default: return "reserved";
  }
}

std::string Delay(std::uint16_t v) {
  char buf[48];
  const unsigned d = v;
  std::snprintf(buf, sizeof buf, "%u (%u.%02u s)", d, d / 100, d % 100);
  return buf;
}

// A colour table size of 0 means there is no such table, and it prints as "none".
std::string Colors(std::uint16_t n) { return n == 0 ? "none" : std::to_string(n) + " colours"; }

Report Collect(const std::string& input) {
  Report report;
  GifReader reader;
  const LoadResult loaded = LoadInput(reader, input, report.error);
  // Only kFailed stops here. Any other result goes on to read the frames, and whatever message
  // LoadInput left in report.error is kept, so a partly read file is listed along with its load
  // error.
  if (loaded == LoadResult::kFailed) return report;
  report.animation = reader.GetGifInfo();
  for (std::int32_t n = 1; n <= report.animation->FrameCount; ++n) {
    FrameReport frame;
    // Every frame up to the count exists; a damaged one still answers
    // what could be read of it.
    frame.info = reader.GetFrameInfo(n).value_or(FrameInfo{});
    // A message left by GetFrameInfo marks the frame. CheckFrame then runs only when no message is
    // set, so the first message found is the one kept.
    if (!reader.GetError().empty()) frame.error = LibraryMessage(reader.GetError());
    // Whether its image data decodes whole (a cut-off file, an invalid code).
    if (frame.error.empty() && !reader.CheckFrame(n)) frame.error = LibraryMessage(reader.GetError());
    report.frames.push_back(std::move(frame));
  }
  return report;
}

void PrintText(const std::string& input, const Report& report) {
  std::string out;
  const auto line = [&](const std::string& text) { out += text + "\n"; };
  // Called only when animation is set (RunInfo checks this), so the dereference never meets an
  // empty optional.
  const AnimationInfo& a = *report.animation;
  line("file: " + QuoteText(DisplayName(input)));
  line("logical screen: " + std::to_string(std::int64_t{a.Width}) + " x " + std::to_string(std::int64_t{a.Depth}));
  line("global colour table: " + Colors(a.ColorNum));
  line("background colour index: " + std::to_string(a.BgColorIndex));
  // Three cases: no loop extension at all, a stored count of 0 (which the summary calls forever),
  // or the stored count itself.
  if (!a.LOOP) {
    line("loop count: no loop extension");
  } else if (a.LoopCount == 0) {
    line("loop count: 0 (forever)");
  } else {
    line("loop count: " + std::to_string(std::int64_t{a.LoopCount}));
  }
  line("comment: " + (a.exposition.empty() ? std::string("none") : QuoteText(a.exposition)));
  line("frames: " + std::to_string(a.FrameCount));
  for (std::size_t i = 0; i < report.frames.size(); ++i) {
    const FrameInfo& f = report.frames[i].info;
    std::string text = "frame " + std::to_string(i + 1) + ": " + std::to_string(std::int64_t{f.Width}) +
                       " x " + std::to_string(std::int64_t{f.Depth}) + " at (" +
                       std::to_string(std::int64_t{f.Left}) + ", " + std::to_string(std::int64_t{f.Top}) +
                       "), delay " + Delay(f.DelayTime) + ", disposal " +
                       std::to_string(f.DisposalMethod) + " (" + DisposalName(f.DisposalMethod) +
                       "), ";
    // The transparent index is shown only when the frame sets transparency; the JSON form writes
    // it either way.
    text += f.Transparency ? "transparent index " + std::to_string(f.TransparencyIndex)
                           : std::string("opaque");
    text += ", local colour table: " + Colors(f.ColorNum);
    text += ", comment: " + (f.exposition.empty() ? std::string("none") : QuoteText(f.exposition));
    if (!report.frames[i].error.empty()) text += ", error: " + report.frames[i].error;
    line(text);
  }
  // The load error comes last, after the frames that could still be read.
  if (!report.error.empty()) line("error: " + report.error);
  std::cout << out;
}

// Writes the whole object even when nothing loaded. animation is then null and frames is an empty
// array, because Collect returned before its frame loop.
void PrintJson(const Report& report) {
  JsonWriter json;
  json.BeginObject();
  json.Key("animation");
  if (report.animation) {
    const AnimationInfo& a = *report.animation;
    json.BeginObject();
    json.Member("Width", std::int64_t{a.Width});
    json.Member("Depth", std::int64_t{a.Depth});
    json.Member("LOOP", a.LOOP);
    json.Member("LoopCount", std::int64_t{a.LoopCount});
    json.Member("BgColorIndex", std::int64_t{a.BgColorIndex});
    json.Member("exposition", a.exposition);
    json.Member("FrameCount", std::int64_t{a.FrameCount});
    json.Member("ColorNum", std::int64_t{a.ColorNum});
    json.Member("Interlace", a.Interlace);
    json.EndObject();
  } else {
    json.Null();
  }
  json.Key("frames");
  json.BeginArray();
  for (const FrameReport& frame : report.frames) {
    const FrameInfo& f = frame.info;
    json.BeginObject();
    json.Member("DelayTime", std::int64_t{f.DelayTime});
    json.Member("Left", std::int64_t{f.Left});
    json.Member("Top", std::int64_t{f.Top});
    json.Member("DisposalMethod", std::int64_t{f.DisposalMethod});
    json.Member("Transparency", f.Transparency);
    json.Member("TransparencyIndex", std::int64_t{f.TransparencyIndex});
    json.Member("Width", std::int64_t{f.Width});
    json.Member("Depth", std::int64_t{f.Depth});
    json.Member("exposition", f.exposition);
    json.Member("ColorNum", std::int64_t{f.ColorNum});
    json.Member("Dither", f.Dither);
    // error is null for a frame that was read and decoded whole; otherwise it holds the frame's
    // message.
    json.Key("error");
    if (frame.error.empty()) {
      json.Null();
    } else {
      json.String(frame.error);
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("error");
  if (report.error.empty()) {
    json.Null();
  } else {
    json.String(report.error);
  }
  json.EndObject();
  std::cout << json.Text() << "\n";
}

// The --json handler writes through a reference to as_json, so that flag must outlive parsing.
// InfoHelp passes a throwaway flag only to build the help text.
CommandLine InfoCommandLine(bool& as_json) {
  return {R"(Usage: moyuan-gif info [--json] FILE.gif

Shows the logical screen size, global colour table size, background colour
index, loop count, comment and frame count of FILE ("-" = standard input),
then one line per frame: size, position, delay, disposal, transparency and
transparent index, local colour table size and comment.

)",
          {{.names = {"--json"},
            .before = R"(--json prints one JSON object:
  {"animation": {Width, Depth, LOOP, LoopCount, BgColorIndex, exposition,
                 FrameCount, ColorNum, Interlace},
   "frames": [{DelayTime, Left, Top, DisposalMethod, Transparency,
               TransparencyIndex, Width, Depth, exposition, ColorNum, Dither,
               error}, ...],
   "error": null or "message"}
16-bit fields are the unsigned values stored in the file. "animation" is
null when the file could not be loaded at all. Comments are JSON strings:
valid UTF-8 is kept as it is, and every byte 0xNN that is not valid UTF-8 is
written as the escape \udcNN (a lone surrogate, U+DC80 to U+DCFF), which no
UTF-8 text can contain, so the bytes can be recovered exactly (in Python:
text.encode("utf-8", "surrogateescape")). In the plain summary such bytes
appear as \xNN.
)",
            .hidden = true,
            .apply = [&as_json](const std::string&, const std::string&) { as_json = true; }}},
          R"(
A frame whose image descriptor is missing, or whose image data ends before
its last pixel (a cut-off file) or holds an invalid LZW code, is damaged:
its line (and its "error" in JSON) says so.

Exit status: 0 success; 1 the file could not be read or is damaged, or a
frame is damaged (what could be read is still shown); 2 usage error.
)"};
}

}  // namespace

std::string InfoHelp() {
  bool as_json = false;
  return HelpOf(InfoCommandLine(as_json));
}

int RunInfo(std::vector<std::string> args) {
  bool as_json = false;
  std::optional<std::string> input;
  // Each operand reaches this lambda, and a second one is a usage error.
  ParseCommandLine(std::move(args), InfoCommandLine(as_json), [&input](const std::string& arg) {
    if (input) throw UsageError("info takes one file");
    input = arg;
  });
  if (!input) throw UsageError("no file given");

  const Report report = Collect(*input);
  // A load error alone already means failure; damaged frames add to it below, while the output
  // still shows what was read.
  bool failed = !report.error.empty();
  // JSON is printed even when nothing loaded, with animation null. The text summary needs
  // animation, so it is skipped in that case.
  if (as_json) {
    PrintJson(report);
  } else if (report.animation) {
    PrintText(*input, report);
  }
  // Messages go to standard error after the summary: the load error first, then one per damaged
  // frame, numbered from 1.
  if (!report.error.empty()) PrintError(DisplayName(*input), report.error);
  for (std::size_t i = 0; i < report.frames.size(); ++i) {
    if (report.frames[i].error.empty()) continue;
    PrintError(DisplayName(*input), "frame " + std::to_string(i + 1) + ": " + report.frames[i].error);
    failed = true;
  }
  // If FinishStandardOutput reports false, the exit is failure even when every frame was fine.
  if (!FinishStandardOutput()) return kExitFailure;
  return failed ? kExitFailure : kExitOk;
}

}  // namespace moyuan::cli
