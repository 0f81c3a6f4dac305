// moyuan-gif make: composes an animation with GifMaker, one AddFrame per
// picture, and saves it only once every picture was accepted.
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "gif/gif.h"

namespace moyuan::cli {

namespace {

struct Picture {
  std::string name;  // "-" = standard input
  FrameInfo frame;
};

struct MakeRequest {
  AnimationInfo animation;
  std::vector<Picture> pictures;
  std::string output;
};

MakeRequest ParseMake(std::vector<std::string> args) {
  MakeRequest request;
  FrameInfo frame;  // the frame options in force
  bool have_output = false;
  bool no_loop = false;
  bool loop_count = false;
  bool stdin_used = false;
  bool only_pictures = false;

  const auto add_picture = [&](const std::string& name) {
    if (name == "-") {
      if (stdin_used) throw UsageError("standard input ('-') can be named only once");
      stdin_used = true;
    }
    request.pictures.push_back({name, frame});
  };

  ArgCursor cur(std::move(args));
  while (!cur.AtEnd()) {
    const std::string arg = cur.Take();
    if (only_pictures || arg == "-" || arg.empty() || arg[0] != '-') {
      add_picture(arg);
    } else if (arg == "--") {
      only_pictures = true;
    } else if (cur.Is(arg, "-o") || cur.Is(arg, "--output")) {
      if (have_output) throw UsageError("the output is named twice");
      request.output = cur.Value();
      have_output = true;
    } else if (cur.Is(arg, "--width")) {
      request.animation.Width = ParseUint16Field(cur.Value(), "--width");
    } else if (cur.Is(arg, "--height")) {
      request.animation.Depth = ParseUint16Field(cur.Value(), "--height");
    } else if (cur.IsFlag(arg, "--no-loop")) {
      no_loop = true;
    } else if (cur.Is(arg, "--loop-count")) {
      request.animation.LoopCount = ParseUint16Field(cur.Value(), "--loop-count");
      loop_count = true;
    } else if (cur.Is(arg, "--comment")) {
      request.animation.exposition = CheckComment(cur.Value(), "--comment");
    } else if (cur.IsFlag(arg, "--interlace")) {
      request.animation.Interlace = true;
    } else if (cur.Is(arg, "--delay")) {
      frame.DelayTime = ParseUint16Field(cur.Value(), "--delay");
    } else if (cur.Is(arg, "--left")) {
      frame.Left = ParseUint16Field(cur.Value(), "--left");
    } else if (cur.Is(arg, "--top")) {
      frame.Top = ParseUint16Field(cur.Value(), "--top");
    } else if (cur.Is(arg, "--disposal")) {
      frame.DisposalMethod = static_cast<std::uint8_t>(ParseNumber(cur.Value(), 0, 7, "--disposal"));
    } else if (cur.IsFlag(arg, "--transparent")) {
      frame.Transparency = true;
    } else if (cur.IsFlag(arg, "--opaque")) {
      frame.Transparency = false;
    } else if (cur.Is(arg, "--frame-comment")) {
      frame.exposition = CheckComment(cur.Value(), "--frame-comment");
    } else if (cur.IsFlag(arg, "--dither")) {
      frame.Dither = true;
    } else if (cur.IsFlag(arg, "--no-dither")) {
      frame.Dither = false;
    } else {
      throw UsageError("unknown option '" + arg + "'");
    }
  }
  if (no_loop && loop_count) throw UsageError("--no-loop and --loop-count contradict each other");
  request.animation.LOOP = !no_loop;
  if (request.pictures.empty()) throw UsageError("no picture given");
  if (!have_output) throw UsageError("no output given (-o OUT.gif)");
  if (request.output.empty()) throw UsageError("the output name is empty");
  return request;
}

}  // namespace

int RunMake(std::vector<std::string> args) {
  const MakeRequest request = ParseMake(std::move(args));

  GifMaker maker;
  if (!maker.Create(request.animation)) {
    PrintError("", OrUnknown(maker.GetError()));
    return kExitFailure;
  }
  for (const Picture& picture : request.pictures) {
    bool added;
    if (picture.name == "-") {
      Bytes data;
      std::string error;
      if (!ReadStandardInput(data, error)) {
        PrintError(kStdinName, error);
        return kExitFailure;
      }
      added = maker.AddFrame(picture.frame, std::nullopt, ByteView(data));
    } else {
      added = maker.AddFrame(picture.frame, picture.name);
    }
    if (!added) {
      PrintError(DisplayName(picture.name), OrUnknown(maker.GetError()));
      return kExitFailure;
    }
  }
  if (!maker.SaveGif(request.output)) {
    PrintError(request.output, OrUnknown(maker.GetError()));
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace moyuan::cli
