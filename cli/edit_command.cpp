// moyuan-gif edit: changes fields of a GIF in place through GifReader and
// saves it. Every change is made and checked on the loaded copy first; a
// change the file cannot hold, or one that would alter more bytes than the
// fields asked for, is refused before anything is written.
//
// The frame options (--keep, --delete, --speed, --max-still) rebuild the
// file instead, through EditGif: the pictures stay exact but every block is
// written anew, so they are not mixed with the field options, whose promise
// is that no other byte changes.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/options.h"
#include "gif/optimize/edit_gif.h"
#include "moyuan/gif_edit.h"
#include "moyuan/gif_reader.h"

namespace moyuan::cli {

namespace {

// The changes asked for one frame; an unset optional leaves that field as the file has it. number
// is the frame as given after --frame, counted from 1.
struct FrameEdit {
  std::int32_t number = 0;
  std::optional<std::uint16_t> delay, left, top;
  std::optional<std::uint8_t> disposal;
  std::optional<bool> transparency;

  // These are the fields that EditFrame refuses when the frame has no graphic control extension;
  // left and top are not among them.
  bool TouchesControl() const { return delay || disposal || transparency; }
};

struct ColorEdit {
  std::string text;  // as given, for messages
  std::int32_t table = 0;
  std::uint8_t index = 0;
  std::int32_t color = 0;  // red | green << 8 | blue << 16
};

// A range of frames as written ("5-9", or "7" alone).
struct RangeArg {
  std::string option, text;  // for messages: "--delete", "5-9"
  FrameRange range;
};

// The whole parsed command: animation fields, per-frame and colour edits, and the frame options,
// which ParseEdit keeps from being combined with the others.
struct EditRequest {
  std::string input, output;
  std::optional<std::uint16_t> width, height, loop_count;
  std::optional<std::uint8_t> background;
  std::vector<FrameEdit> frames;  // one per frame number, in order of first mention
  std::vector<ColorEdit> colors;
  // The frame options, which rebuild the file.
  std::vector<RangeArg> keep, remove;
  std::optional<std::uint32_t> speed;      // thousandths
  std::optional<std::uint32_t> max_still;  // hundredths of a second
  std::vector<std::string> field_options, frame_options;  // as written, for the message that refuses both

  // frame_options is filled by the wrapper that EditCommandLine puts around each option, so any
  // --keep, --delete, --speed or --max-still makes this true.
  bool Rebuilds() const { return !frame_options.empty(); }
};

// Splits at the first dash after the first character, so a leading minus stays in the first part,
// where ParseNumber refuses it. "5-9" gives 5 to 9; "7" has no dash and gives 7 to 7; "5-" leaves
// last empty and is refused.
RangeArg ParseRange(const std::string& option, const std::string& text) {
  RangeArg arg{option, text, {}};
  const std::string what = option + " " + text;
  const std::size_t dash = text.find('-', 1);
  const std::string first = text.substr(0, dash);
  const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
  if (first.empty() || last.empty()) throw UsageError(what + ": expected a frame N or a range A-B");
  arg.range.first = static_cast<std::int32_t>(ParseNumber(first, 1, INT32_MAX, what + ": frame"));
  arg.range.last = static_cast<std::int32_t>(ParseNumber(last, 1, INT32_MAX, what + ": frame"));
  if (arg.range.last < arg.range.first) {
    // A reversed range is refused rather than swapped; for "9-5" the message suggests 5-9.
    throw UsageError(what + ": the range is reversed (write " + last + "-" + first + ")");
  }
  return arg;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses F:I=RRGGBB. For "3:12=#ff8000": colon at 1, equals at 4, table 3, index 12, hex ff8000,
// so red 0xFF, green 0x80, blue 0x00, and color 0x80FF with red in the low byte.
ColorEdit ParseColor(const std::string& text) {
  const std::string what = "--color " + text;
  const std::size_t colon = text.find(':');
  const std::size_t equals = text.find('=');
  // Both separators are required and the colon must come first, so text with = before : is
  // refused.
  if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
    throw UsageError(what + ": expected F:I=RRGGBB");
  }
  ColorEdit edit;
  edit.text = text.substr(0, equals);
  edit.table = static_cast<std::int32_t>(
      ParseNumber(text.substr(0, colon), 0, INT32_MAX, what + ": frame"));
  edit.index = static_cast<std::uint8_t>(
      ParseNumber(text.substr(colon + 1, equals - colon - 1), 0, 255, what + ": colour index"));
  std::string hex = text.substr(equals + 1);
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  std::uint32_t rgb = 0;
  for (char c : hex) {
    const int d = HexDigit(c);
    // The length is checked inside the loop as well, so seven or more digits are refused before
    // rgb could grow past 24 bits.
    if (d < 0 || hex.size() != 6) {
      throw UsageError(what + ": the colour must be six hexadecimal digits RRGGBB");
    }
    rgb = (rgb << 4) | static_cast<std::uint32_t>(d);
  }
  // Only an empty colour, as in "3:12=" or "3:12=#", gets here; any other wrong length already
  // threw inside the loop.
  if (hex.size() != 6) throw UsageError(what + ": the colour must be six hexadecimal digits RRGGBB");
  const std::uint32_t red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
  edit.color = static_cast<std::int32_t>(red | (green << 8) | (blue << 16));
  return edit;
}

// What the options set while the command line is read.
struct EditParse {
  EditRequest request;
  std::optional<std::string> output;
  std::size_t frame = 0;  // 1 + the index in request.frames of the frame being edited; 0 = none yet
};

// Declares edit's options; each apply closure writes into p by reference, so p must outlive the
// returned CommandLine.
CommandLine EditCommandLine(EditParse& p) {
  // Options of one frame: they need a --frame N before them. The message
  // names the argument as it was written.
  const auto frame = [&p](const std::string& arg) -> FrameEdit& {
    // p.frame is 1-based so that 0 can mean no --frame yet; the returned reference is used at
    // once, before a later --frame can grow the vector and move its elements.
    if (p.frame == 0) throw UsageError(arg + " needs a --frame N before it");
    return p.request.frames[p.frame - 1];
  };
  // Makes an apply closure that stores one 16-bit field; the field is captured by reference, so it
  // must be a member of p.request.
  const auto u16 = [](std::optional<std::uint16_t>& field, const char* name) {
    return [&field, name](const std::string& v, const std::string&) { field = ParseUint16Field(v, name); };
  };
  CommandLine line{
      R"(Usage: moyuan-gif edit FILE.gif -o OUT.gif [--width N] [--height N]
           [--background I] [--loop-count N]
           [--frame N [--delay D] [--disposal M] [--transparent | --opaque]
                      [--left X] [--top Y]]...
           [--color F:I=RRGGBB]...

       moyuan-gif edit FILE.gif -o OUT.gif [--keep A-B]... [--delete A-B]...
           [--speed S] [--max-still SECONDS]

Changes fields of FILE in place and writes the result to OUT; every other
byte stays as it is, and no block is added or removed. The frame options
instead cut and retime the animation and write it anew, optimised; the two
kinds are not mixed in one call.
)",
      {
          {.names = {"-o", "--output"}, .value = "OUT.gif", .hidden = true,
           .apply = [&p](const std::string& v, const std::string&) {
             if (p.output) throw UsageError("the output is named twice");
             p.output = v;
           }},
          {.names = {"--width"}, .value = "N", .help = "logical screen size, 0 to 65535",
           .apply = u16(p.request.width, "--width")},
          {.names = {"--height"}, .value = "N", .apply = u16(p.request.height, "--height")},
          {.names = {"--background"}, .value = "I", .help = "background colour index, 0 to 255",
           .apply = [&p](const std::string& v, const std::string&) {
             p.request.background = static_cast<std::uint8_t>(ParseNumber(v, 0, 255, "--background"));
           }},
          {.names = {"--loop-count"}, .value = "N", .help = "0 to 65535 (0 = forever); needs a looping extension",
           .apply = u16(p.request.loop_count, "--loop-count")},
          {.names = {"--frame"}, .value = "N", .help = "the following options change frame N (from 1):",
           .apply = [&p](const std::string& v, const std::string&) {
             const auto n = static_cast<std::int32_t>(ParseNumber(v, 1, INT32_MAX, "--frame"));
             // Resets and searches so that a repeated number goes back to its earlier entry:
             // "--frame 2 --delay 5 --frame 3 --frame 2 --top 4" leaves two entries, frame 2 with
             // delay 5 and top 4. A new number is appended and selected.
             p.frame = 0;
             for (std::size_t i = 0; i < p.request.frames.size(); ++i) {
               if (p.request.frames[i].number == n) p.frame = i + 1;
             }
             if (p.frame == 0) {
               p.request.frames.push_back({});
               p.request.frames.back().number = n;
               p.frame = p.request.frames.size();
             }
           }},
          {.names = {"--delay"}, .value = "D", .help = "1/100 s, 0 to 65535      (these three need the", .indent = 2,
           .apply = [frame](const std::string& v, const std::string& arg) {
             frame(arg).delay = ParseUint16Field(v, "--delay");
           }},
          {.names = {"--disposal"}, .value = "M", .help = "0 to 7                    frame's graphic control",
           .indent = 2,
           .apply = [frame](const std::string& v, const std::string& arg) {
             frame(arg).disposal = static_cast<std::uint8_t>(ParseNumber(v, 0, 7, "--disposal"));
           }},
          {.names = {"--transparent"}, .help = "                        extension)", .indent = 2,
           .apply = [frame](const std::string&, const std::string& arg) { frame(arg).transparency = true; }},
          {.names = {"--opaque"}, .indent = 2,
           .apply = [frame](const std::string&, const std::string& arg) { frame(arg).transparency = false; }},
          {.names = {"--left"}, .value = "X", .help = "position, 0 to 65535", .indent = 2,
           .apply = [frame](const std::string& v, const std::string& arg) {
             frame(arg).left = ParseUint16Field(v, "--left");
           }},
          {.names = {"--top"}, .value = "Y", .indent = 2,
           .apply = [frame](const std::string& v, const std::string& arg) {
             frame(arg).top = ParseUint16Field(v, "--top");
           }},
          {.names = {"--color"}, .aliases = {"--colour"}, .value = "F:I=RRGGBB",
           .help = "colour I (0 to 255) of the global colour table\n"
                   "(F = 0) or of frame F's local table, as hexadecimal\n"
                   "red, green, blue (a leading # is allowed)",
           .apply = [&p](const std::string& v, const std::string&) { p.request.colors.push_back(ParseColor(v)); }},
          {.names = {"--keep"}, .value = "A-B", .help = "keep only frames A to B (from 1); given again,\nthose too",
           .before = "\nFrame options (the file is rebuilt, every picture kept exact):\n",
           .apply = [&p](const std::string& v, const std::string&) {
             p.request.keep.push_back(ParseRange("--keep", v));
           }},
          {.names = {"--delete"}, .value = "A-B", .help = "leave out frames A to B, or frame N, with their\ntime; may be given again",
           .apply = [&p](const std::string& v, const std::string&) {
             p.request.remove.push_back(ParseRange("--delete", v));
           }},
          {.names = {"--speed"}, .value = "S", .help = "play S times as fast, 0.1 to 10 (delays divided\nby S; a frame left shorter than 2/100 s goes,\nits time given to the next)",
           .apply = [&p](const std::string& v, const std::string&) {
             p.request.speed = static_cast<std::uint32_t>(
                 ParseDecimal(v, 3, kMinSpeedPermille, kMaxSpeedPermille, "--speed"));
           }},
          {.names = {"--max-still"}, .value = "SECONDS", .help = "show an unchanging picture at most this long,\n0.02 to 600",
           .apply = [&p](const std::string& v, const std::string&) {
             p.request.max_still = static_cast<std::uint32_t>(ParseDecimal(v, 2, 2, 60000, "--max-still"));
           }},
      },
      R"(
Frame options: the frames kept are those in any --keep range (all when none
is given) and in no --delete range; a frame left out takes its time with it,
so the animation gets shorter. Then --speed divides the time, and
--max-still cuts every stretch in which the picture stays the same. Every
picture shown is exactly the one FILE shows at that moment; the loop count
and the comments are kept.

A change the file cannot hold is refused before anything is written: a loop
count without a looping extension, timing or transparency of a frame without
a graphic control extension, a colour of a table that does not exist or
beyond its size. FILE "-" reads standard input; OUT "-" writes standard
output.

Exit status: 0 success; 1 failure or refused change (OUT untouched); 2 usage
error.
)"};
  // Which kind each option given is of, for the message that refuses both.
  for (Option& option : line.options) {
    const std::string& name = option.names.front();
    if (name == "-o") continue;
    // Only these four rebuild; every other option, --frame and --color included, counts as a field
    // option.
    const bool rebuilds = name == "--keep" || name == "--delete" || name == "--speed" || name == "--max-still";
    // The wrapper keeps the original apply by value and records the option's first name before
    // calling it; each name is listed once, in order of first use.
    option.apply = [&p, inner = option.apply, name, rebuilds](const std::string& v, const std::string& arg) {
      std::vector<std::string>& given = rebuilds ? p.request.frame_options : p.request.field_options;
      if (std::find(given.begin(), given.end(), name) == given.end()) given.push_back(name);
      inner(v, arg);
    };
  }
  return line;
}

// Parses the arguments, then checks what no single option can: exactly one input operand, a
// non-empty output, and no mix of the two option kinds.
EditRequest ParseEdit(std::vector<std::string> args) {
  EditParse p;
  std::vector<std::string> operands;
  ParseCommandLine(std::move(args), EditCommandLine(p),
                   [&operands](const std::string& arg) { operands.push_back(arg); });
  EditRequest& request = p.request;
  const std::optional<std::string>& output = p.output;
  if (operands.size() != 1) throw UsageError("edit takes one file");
  if (!output) throw UsageError("no output given (-o OUT.gif)");
  if (output->empty()) throw UsageError("the output name is empty");
  request.input = operands[0];
  request.output = *output;
  // Refused at parse time, before the input is opened; both lists are joined with commas, so the
  // message names every option of each kind that was given.
  if (request.Rebuilds() && !request.field_options.empty()) {
    const auto join = [](const std::vector<std::string>& names) {
      std::string text;
      for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
      return text;
    };
    throw UsageError(join(request.frame_options) + " rebuild the file and cannot be combined with " +
                     join(request.field_options) + ", which change it in place; run edit twice");
  }
  // request is a reference into the local p, so without the move the return would copy it.
  return std::move(request);
}

// How many bytes of a little-endian field of `size` bytes differ between
// two values: what rewriting the field changes in the file.
std::size_t ChangedBytes(std::uint32_t before, std::uint32_t after, int size) {
  // Compares byte by byte from the least significant: before 0x0100 and after 0x0101 with size 2
  // differ only in the low byte, giving 1.
  std::size_t n = 0;
  for (int i = 0; i < size; ++i) n += ((before >> (8 * i)) & 0xFF) != ((after >> (8 * i)) & 0xFF);
  return n;
}

// Reports a refused or failed change; always false.
class Failure {
 public:
  explicit Failure(std::string subject) : subject_(std::move(subject)) {}
  // Prints the message under the input's display name and answers false, so callers can write
  // return fail(...).
  bool operator()(const std::string& message) const {
    PrintError(subject_, message);
    return false;
  }

 private:
  std::string subject_;
};

bool EditAnimation(GifReader& reader, const EditRequest& request, const Failure& fail,
                   std::size_t& expected_changes) {
  // Nothing to do when no animation-wide field was asked for; the settings are not even read.
  if (!request.width && !request.height && !request.background && !request.loop_count) return true;
  AnimationInfo info = reader.GetGifInfo();
  if (!reader.GetError().empty()) return fail(LibraryMessage(reader.GetError()));
  // Refused before anything is set: a loop count can only be changed where the file already has
  // the looping extension.
  if (request.loop_count && !info.LOOP) {
    return fail("the file has no looping extension, so its loop count cannot be set");
  }
  if (request.width) info.Width = *request.width;
  // Depth is the field that --height sets.
  if (request.height) info.Depth = *request.height;
  if (request.background) info.BgColorIndex = *request.background;
  if (request.loop_count) info.LoopCount = *request.loop_count;
  // Read again because info already holds the new values; a field set to the value it had counts 0
  // changed bytes.
  const AnimationInfo before = reader.GetGifInfo();
  expected_changes += ChangedBytes(before.Width, info.Width, 2) +
                      ChangedBytes(before.Depth, info.Depth, 2) +
                      ChangedBytes(before.BgColorIndex, info.BgColorIndex, 1) +
                      ChangedBytes(before.LoopCount, info.LoopCount, 2);
  if (!reader.SetGifInfo(info)) return fail(LibraryMessage(reader.GetError()));

  // Reading back confirms that the reader stored every value; LOOP is checked only when a loop
  // count was requested.
  const AnimationInfo now = reader.GetGifInfo();
  if (now.Width != info.Width || now.Depth != info.Depth || now.BgColorIndex != info.BgColorIndex ||
      (request.loop_count && (!now.LOOP || now.LoopCount != info.LoopCount))) {
    return fail("the animation settings did not take the change");
  }
  return true;
}

std::string ControlFields(const FrameEdit& edit) {
  std::string fields;
  const auto add = [&](const char* name) { fields += (fields.empty() ? "" : ", ") + std::string(name); };
  if (edit.delay) add("delay");
  if (edit.disposal) add("disposal");
  if (edit.transparency) add("transparency");
  return fields;
}

// Applies one FrameEdit: reads the frame's fields, refuses control fields the frame cannot hold,
// sets the new values, counts the bytes they should change and reads them back.
bool EditFrame(GifReader& reader, const FrameEdit& edit, const Failure& fail,
               std::size_t& expected_changes) {
  const std::string which = "frame " + std::to_string(edit.number);
  const std::optional<FrameInfo> found = reader.GetFrameInfo(edit.number);
  // A missing frame or an error code from the lookup is a failure, reported with the library's
  // message.
  if (!found || reader.ErrorCode() != Error::kOk) return fail(which + ": " + LibraryMessage(reader.GetError()));
  FrameInfo frame = *found;
  const FrameInfo before = frame;
  // Checked before any field of this frame is set.
  if (edit.TouchesControl() && !reader.HasControlExtension(edit.number)) {
    return fail(which + " has no graphic control extension, so its " + ControlFields(edit) +
                " cannot be set");
  }
  if (edit.delay) frame.DelayTime = *edit.delay;
  if (edit.disposal) frame.DisposalMethod = *edit.disposal;
  if (edit.transparency) frame.Transparency = *edit.transparency;
  if (edit.left) frame.Left = *edit.left;
  if (edit.top) frame.Top = *edit.top;
  expected_changes += ChangedBytes(before.DelayTime, frame.DelayTime, 2) +
                      ChangedBytes(before.Left, frame.Left, 2) +
                      ChangedBytes(before.Top, frame.Top, 2);
  // Disposal and transparency share the packed byte.
  if ((before.DisposalMethod & 7) != (frame.DisposalMethod & 7) ||
      before.Transparency != frame.Transparency) {
    // Disposal and transparency together add at most one changed byte, however many of their bits
    // differ; only the low three bits of the disposal are compared.
    ++expected_changes;
  }
  if (!reader.SetFrameInfo(frame, edit.number)) {
    return fail(which + ": " + LibraryMessage(reader.GetError()));
  }
  // Read back from the reader; a frame that cannot be read is compared as a default FrameInfo.
  const FrameInfo now = reader.GetFrameInfo(edit.number).value_or(FrameInfo{});
  if (now.DelayTime != frame.DelayTime || now.DisposalMethod != frame.DisposalMethod ||
      now.Transparency != frame.Transparency || now.Left != frame.Left || now.Top != frame.Top) {
    return fail(which + " did not take the change");
  }
  return true;
}

// `original` keeps each entry's colour from before its first change, so that
// an entry named twice counts once.
bool EditColor(GifReader& reader, const ColorEdit& edit, const Failure& fail,
               std::map<std::pair<std::int32_t, int>, std::int32_t>& original) {
  // Sets one palette entry; a negative GetPalette result is a failure, reported with the library's
  // message.
  const std::string which = "colour " + edit.text;
  const std::int32_t before = reader.GetPalette(edit.table, edit.index);
  if (before < 0) return fail(which + ": " + LibraryMessage(reader.GetError()));
  // emplace leaves an existing key alone, so the first before value stays: naming 3:12 twice
  // compares the final colour with the file's own.
  original.emplace(std::make_pair(edit.table, int{edit.index}), before);
  // The read-back must equal the requested colour exactly, or the edit fails.
  if (!reader.SetPalette(edit.table, edit.index, edit.color) ||
      reader.GetPalette(edit.table, edit.index) != edit.color) {
    return fail(which + ": " + LibraryMessage(reader.GetError()));
  }
  return true;
}

// The frame options: the ranges checked against the file, then the file
// rebuilt by EditGif.
int RunFrameEdit(GifReader& reader, const EditRequest& request) {
  // Ranges are checked against the file's frame count before anything is written: "--keep 5-9" on
  // a 7-frame file is a usage error ending "the file has 7 frames".
  const std::int32_t count = reader.GetGifInfo().FrameCount;
  EditOptions options;
  for (const auto* ranges : {&request.keep, &request.remove}) {
    for (const RangeArg& arg : *ranges) {
      if (arg.range.last > count) {
        throw UsageError(arg.option + " " + arg.text + ": the file has " + std::to_string(count) +
                         (count == 1 ? " frame" : " frames"));
      }
      (ranges == &request.keep ? options.keep : options.remove).push_back(arg.range);
    }
  }
  std::string error;
  // KeptFrames works out the frames left after keep and delete; an empty result is a usage error
  // naming --delete if any was given, else --keep.
  if (detail::KeptFrames(count, options.keep, options.remove, error).empty()) {
    throw UsageError(std::string(request.remove.empty() ? "--keep" : "--delete") + " leaves no frame of the " +
                     std::to_string(count));
  }
  // 1000 thousandths, an unchanged speed, when --speed is absent.
  options.speed_permille = request.speed.value_or(1000);
  // 0 when --max-still is absent; the option's own range starts at 2 hundredths, so 0 never comes
  // from the command line.
  options.max_still = request.max_still.value_or(0);
  options.progress = TerminalProgress();
  // The callback runs within WriteRebuilt, so capturing reader and options by reference is enough.
  return WriteRebuilt(request.input, request.output, [&](detail::ByteOutput& out, std::string& why) {
    return detail::WriteEdited(reader, options, out, why);
  });
}

}  // namespace

// Builds the command line with a throwaway EditParse only for its help text; no apply closure
// runs.
std::string EditHelp() {
  EditParse p;
  return HelpOf(EditCommandLine(p));
}

int RunEdit(std::vector<std::string> args) {
  const EditRequest request = ParseEdit(std::move(args));
  const Failure fail(DisplayName(request.input));
  const bool to_standard_output = IsStandardOutput(request.output);
  // Checked before loading, so a terminal output is refused without reading the input.
  if (to_standard_output && !StandardOutputTakesBinary()) return kExitFailure;

  GifReader reader;
  std::string error;
  // Only a clean load goes on; a damaged file is refused with the reason LoadInput gave.
  if (LoadInput(reader, request.input, error) != LoadResult::kLoaded) {
    fail(error);
    return kExitFailure;
  }
  // Frame options branch off here and never reach the byte-count check below.
  if (request.Rebuilds()) return RunFrameEdit(reader, request);

  // The file's bytes before any change, compared with the result at the end; an empty result is a
  // failure.
  const Bytes original = reader.GetGifData(0);
  if (original.empty()) {
    fail(LibraryMessage(reader.GetError()));
    return kExitFailure;
  }

  // Each field lives at one place in the file, so the edits may change no
  // more bytes than the fields' old and new values differ in. More would mean
  // a field is stored twice (a frame with two graphic control extensions,
  // say) and another copy would be overwritten as well.
  std::size_t expected_changes = 0;
  // Animation fields, then frames, then colours; the first failure stops the run, and nothing is
  // written, since output happens only at the end.
  if (!EditAnimation(reader, request, fail, expected_changes)) return kExitFailure;
  for (const FrameEdit& f : request.frames) {
    if (!EditFrame(reader, f, fail, expected_changes)) return kExitFailure;
  }
  std::map<std::pair<std::int32_t, int>, std::int32_t> original_colors;
  for (const ColorEdit& c : request.colors) {
    if (!EditColor(reader, c, fail, original_colors)) return kExitFailure;
  }
  // Colours are counted after all their edits, from each entry's first value to its final one,
  // three bytes each: an entry set and then set back counts 0.
  for (const auto& [entry, before] : original_colors) {
    const std::int32_t after = reader.GetPalette(entry.first, static_cast<std::uint8_t>(entry.second));
    expected_changes += ChangedBytes(static_cast<std::uint32_t>(before), static_cast<std::uint32_t>(after), 3);
  }
  const Bytes edited = reader.GetGifData(0);
  std::size_t changes = 0;
  // Counts differing bytes over the common length; a change of size is refused on its own below.
  for (std::size_t i = 0; i < edited.size() && i < original.size(); ++i) {
    changes += edited[i] != original[i];
  }
  // A delay going from 10 to 20 expects 1 changed byte; if 2 bytes differ, another copy of the
  // field changed too, and nothing is written.
  if (edited.size() != original.size() || changes != expected_changes) {
    fail("the edit would change " + std::to_string(changes) + " bytes where the requested fields take " +
         std::to_string(expected_changes) + " (the file holds a field more than once); nothing written");
    return kExitFailure;
  }
  // Standard output receives the verified bytes directly; a file goes through the reader's
  // SaveGif.
  if (to_standard_output) return WriteStandardOutput(ByteView(edited)) ? kExitOk : kExitFailure;
  if (!reader.SaveGif(request.output)) {
    PrintError(request.output, LibraryMessage(reader.GetError()));
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace moyuan::cli
