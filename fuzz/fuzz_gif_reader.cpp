// Fuzz target for GifReader: loads arbitrary bytes, then runs every query,
// every edit, frame extraction and saving on whatever loaded, checking the
// properties that hold for any input along the way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gif/format/byte_output.h"
#include "gif/optimize/optimize_gif.h"
#include "moyuan/gif_composer.h"
#include "moyuan/gif_reader.h"

namespace {

using moyuan::AnimationInfo;
using moyuan::ByteView;
using moyuan::Bytes;
using moyuan::FrameInfo;
using moyuan::GifReader;
namespace fz = moyuan::fuzz;

// Frames decoded per input; keeps one input from running for long.
constexpr std::int32_t kMaxFramesDecoded = 64;
// Pixels decoded per input, by the sizes the frames declare. A few bytes can
// declare a frame of 65535 x 65535; the reader accepts large frames when the
// data could fill them, and decoding those is slow without being interesting,
// so frames beyond this budget are skipped. Single frames of extreme width or
// height still fit.
constexpr std::uint64_t kDecodePixelBudget = std::uint64_t{1} << 22;
// Frames whose information, palettes and edits are exercised per input.
constexpr std::int32_t kMaxFramesQueried = 256;

char Lower(std::uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Whether LoadGif from data gets past its length, signature and version
// tests, after which the reader holds a copy of the bytes whatever the
// block walk finds.
bool PassesHeaderTests(ByteView in) {
  if (in.size() < 34) return false;
  if (Lower(in[0]) != 'g' || Lower(in[1]) != 'i' || Lower(in[2]) != 'f') return false;
  if (in[3] != '8' || Lower(in[5]) != 'a') return false;
  return in[4] == '7' || in[4] == '9';
}

void QueryFrames(GifReader& reader, std::int32_t frames, fz::Choices& pick) {
  for (std::int32_t i : {-1, 0, frames + 1}) {
    MOYUAN_FUZZ_CHECK(!reader.GetFrameInfo(i).has_value());
    MOYUAN_FUZZ_CHECK(reader.GetPalette(i == 0 ? -1 : i, 0) == -1);
  }
  const std::int32_t queried = std::min(frames, kMaxFramesQueried);
  for (std::int32_t i = 1; i <= queried; ++i) {
    const FrameInfo f = reader.GetFrameInfo(i).value();
    MOYUAN_FUZZ_CHECK(!f.Dither && !f.FineColors);
    MOYUAN_FUZZ_CHECK(f.DisposalMethod <= 7);
    MOYUAN_FUZZ_CHECK(f.ColorNum == 0 || (f.ColorNum >= 2 && f.ColorNum <= 256));
    (void)reader.GetError();
    for (std::uint8_t c : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{255}, pick.Byte()}) {
      const std::int32_t color = reader.GetPalette(i, c);
      MOYUAN_FUZZ_CHECK(color >= -1 && color <= 0xFFFFFF);
    }
  }
}

void DecodeFrames(GifReader& reader, std::int32_t frames, std::int32_t limit) {
  const std::int32_t decoded = std::min(frames, limit);
  std::uint64_t budget = kDecodePixelBudget;
  for (std::int32_t i = 1; i <= decoded; ++i) {
    const FrameInfo f = reader.GetFrameInfo(i).value();
    const std::uint64_t pixels =
        std::uint64_t{f.Width} * f.Depth;
    if (pixels > budget) continue;
    budget -= pixels;
    const Bytes bmp = reader.GetGifData(i);
    if (!bmp.empty()) fz::CheckFrameBmp(bmp);
    (void)reader.GetError();
  }
}

// Screen pixels composed per input (screen size times frames), for the
// composition and the optimisation each.
constexpr std::uint64_t kComposePixelBudget = std::uint64_t{1} << 22;

// The frames as a viewer shows them, consecutive equal pictures merged and
// pictures shown for no time left out. False when over the budget.
struct Timeline {
  std::uint32_t width = 0, height = 0;
  std::vector<std::vector<std::uint32_t>> pictures;
  std::vector<std::uint32_t> delays;
  bool complete = true;  // every frame composed, with all of its pixels
  std::vector<moyuan::Error> damage;  // the composer's Damage() of each frame
};

bool Compose(const GifReader& reader, Timeline& t) {
  moyuan::GifComposer composer(reader);
  std::uint64_t spent = 0;
  while (composer.Next()) {
    t.width = composer.Width();
    t.height = composer.Height();
    const std::size_t n = std::size_t{t.width} * t.height;
    spent += n + 1;
    if (spent > kComposePixelBudget) return false;
    t.complete &= composer.Complete();
    MOYUAN_FUZZ_CHECK(composer.Complete() == (composer.Damage() == moyuan::Error::kOk));
    t.damage.push_back(composer.Damage());
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t p = composer.Pixels()[i];
      MOYUAN_FUZZ_CHECK(p == moyuan::kTransparentPixel || (p >> 24) == 0xFF);
    }
    if (composer.Delay() == 0) continue;
    std::vector<std::uint32_t> picture(composer.Pixels(), composer.Pixels() + n);
    if (!t.pictures.empty() && t.pictures.back() == picture) {
      t.delays.back() += composer.Delay();
    } else {
      t.pictures.push_back(std::move(picture));
      t.delays.push_back(composer.Delay());
    }
  }
  if (composer.ErrorCode() != moyuan::Error::kOk) t.complete = false;
  MOYUAN_FUZZ_CHECK(composer.FrameNumber() <= composer.FrameCount());
  return true;
}

// Composes every frame; when all of them are whole, the optimised file must
// load and show the same pictures for the same times.
void ComposeAndOptimize(GifReader& reader) {
  Timeline input;
  if (!Compose(reader, input)) return;
  // The reader's check of each frame says what the composer found.
  for (std::size_t i = 0; i < input.damage.size(); ++i) {
    const bool whole = reader.CheckFrame(static_cast<std::int32_t>(i + 1));
    MOYUAN_FUZZ_CHECK(whole == (input.damage[i] == moyuan::Error::kOk));
    MOYUAN_FUZZ_CHECK(reader.ErrorCode() == input.damage[i]);
  }
  moyuan::detail::MemoryOutput out;
  std::string error;
  const bool optimized = moyuan::detail::WriteOptimized(reader, out, error);
  MOYUAN_FUZZ_CHECK(optimized == error.empty());
  if (!optimized) return;
  MOYUAN_FUZZ_CHECK(input.complete);
  GifReader again;
  MOYUAN_FUZZ_CHECK(again.Create());
  MOYUAN_FUZZ_CHECK(again.LoadGif(std::nullopt, ByteView(out.bytes)));
  Timeline output;
  MOYUAN_FUZZ_CHECK(Compose(again, output) || input.pictures.empty());
  MOYUAN_FUZZ_CHECK(output.complete);
  if (!input.pictures.empty()) {
    MOYUAN_FUZZ_CHECK(output.width == input.width && output.height == input.height);
    MOYUAN_FUZZ_CHECK(output.pictures == input.pictures && output.delays == input.delays);
  }
}

void EditFrames(GifReader& reader, std::int32_t frames, fz::Choices& pick) {
  const std::int32_t queried = std::min(frames, kMaxFramesQueried);
  if (queried == 0) return;
  const int edits = 1 + static_cast<int>(pick.Below(8));
  for (int e = 0; e < edits; ++e) {
    const std::int32_t i = 1 + static_cast<std::int32_t>(pick.Below(static_cast<std::uint32_t>(queried)));
    const FrameInfo f = fz::PickFrameInfo(pick);
    if (reader.SetFrameInfo(f, i)) {
      MOYUAN_FUZZ_CHECK(reader.GetError().empty());
      const FrameInfo g = reader.GetFrameInfo(i).value();
      MOYUAN_FUZZ_CHECK(g.Left == f.Left && g.Top == f.Top);
      // With a graphic control extension the new values are read back;
      // without one nothing but the position could be written.
      const bool written = g.DelayTime == f.DelayTime && g.DisposalMethod == (f.DisposalMethod & 7) &&
                           g.Transparency == f.Transparency;
      const bool no_gce = g.DelayTime == 0 && g.DisposalMethod == 0 && !g.Transparency &&
                          g.TransparencyIndex == 0;
      MOYUAN_FUZZ_CHECK(written || no_gce);
    }
    const std::uint8_t c = pick.Byte();
    const std::int32_t color = pick.Int();
    if (reader.SetPalette(i, c, color)) {
      MOYUAN_FUZZ_CHECK(reader.GetPalette(i, c) == (color & 0xFFFFFF));
    }
  }
  (void)reader.SetFrameInfo(FrameInfo{}, 0);
  (void)reader.SetFrameInfo(FrameInfo{}, frames + 1);
  (void)reader.SetPalette(frames + 1, 0, 0);
  (void)reader.SetPalette(-1, 0, 0);
}

void SaveAndReload(GifReader& reader, bool holds_bytes, fz::Choices& pick) {
  const std::string& dir = fz::ScratchDir();
  const std::string path = dir + "/reader.gif";
  const bool saved = reader.SaveGif(path);
  MOYUAN_FUZZ_CHECK(saved == holds_bytes);
  MOYUAN_FUZZ_CHECK(!reader.SaveGif(dir + "/no/such/folder/x.gif"));
  if (!saved) return;
  Bytes file;
  MOYUAN_FUZZ_CHECK(fz::ReadFile(path, file));
  MOYUAN_FUZZ_CHECK(file == reader.GetGifData(0));

  // The saved file through the path branch of LoadGif, in a second reader.
  GifReader again;
  MOYUAN_FUZZ_CHECK(again.Create());
  (void)again.LoadGif(path, std::nullopt);
  const AnimationInfo info = again.GetGifInfo();
  MOYUAN_FUZZ_CHECK(again.GetGifData(0) == file);
  DecodeFrames(again, info.FrameCount, 2);
  if (pick.Bit()) {
    // Path wins over data, even when it names nothing.
    MOYUAN_FUZZ_CHECK(!again.LoadGif(dir + "/missing.gif", ByteView(file)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kEmpty = 0;
  const ByteView input(size != 0 ? data : &kEmpty, size);
  fz::Choices pick(fz::HashBytes(input));

  GifReader reader;
  // Commands on an empty handle fail without touching anything.
  MOYUAN_FUZZ_CHECK(!reader.LoadGif(std::nullopt, input));
  MOYUAN_FUZZ_CHECK(reader.GetPalette(0, 0) == -1);
  MOYUAN_FUZZ_CHECK(reader.GetGifData(0).empty());
  if (!reader.Create()) return 0;

  const bool loaded = reader.LoadGif(std::nullopt, input);
  (void)reader.GetError();
  const bool holds_bytes = PassesHeaderTests(input);
  MOYUAN_FUZZ_CHECK(!loaded || holds_bytes);
  const Bytes whole = reader.GetGifData(0);
  if (holds_bytes) {
    MOYUAN_FUZZ_CHECK(whole.size() == input.size() && std::equal(whole.begin(), whole.end(), input.begin()));
  } else {
    MOYUAN_FUZZ_CHECK(whole.empty());
  }

  const AnimationInfo info = reader.GetGifInfo();
  const std::int32_t frames = info.FrameCount;
  MOYUAN_FUZZ_CHECK(frames >= 0);
  MOYUAN_FUZZ_CHECK(!info.Interlace);
  if (!loaded) MOYUAN_FUZZ_CHECK(frames == 0);
  if (holds_bytes) {
    MOYUAN_FUZZ_CHECK(static_cast<std::uint16_t>(info.Width) == fz::Le16(input.data() + 6));
    MOYUAN_FUZZ_CHECK(static_cast<std::uint16_t>(info.Depth) == fz::Le16(input.data() + 8));
    MOYUAN_FUZZ_CHECK(info.BgColorIndex == input[11]);
  }

  QueryFrames(reader, frames, pick);
  for (std::uint8_t c : {std::uint8_t{0}, std::uint8_t{255}, pick.Byte()}) {
    const std::int32_t color = reader.GetPalette(0, c);
    MOYUAN_FUZZ_CHECK(color >= -1 && color <= 0xFFFFFF);
  }
  DecodeFrames(reader, frames, kMaxFramesDecoded);
  if (loaded) ComposeAndOptimize(reader);
  MOYUAN_FUZZ_CHECK(reader.GetGifData(-1).empty());
  MOYUAN_FUZZ_CHECK(reader.GetGifData(frames + 1).empty());

  // Edits with values taken from the input.
  AnimationInfo edit;
  edit.Width = pick.Short();
  edit.Depth = pick.Short();
  edit.LOOP = pick.Bit();
  edit.LoopCount = pick.Short();
  edit.BgColorIndex = pick.Byte();
  edit.exposition = pick.Text();
  edit.FrameCount = pick.Int();
  edit.ColorNum = pick.Short();
  edit.Interlace = pick.Bit();
  const bool set = reader.SetGifInfo(edit);
  MOYUAN_FUZZ_CHECK(set == holds_bytes);
  if (set) {
    MOYUAN_FUZZ_CHECK(reader.GetError().empty());
    const AnimationInfo now = reader.GetGifInfo();
    MOYUAN_FUZZ_CHECK(now.Width == edit.Width && now.Depth == edit.Depth);
    MOYUAN_FUZZ_CHECK(now.BgColorIndex == edit.BgColorIndex);
    MOYUAN_FUZZ_CHECK(now.FrameCount == frames && now.ColorNum == info.ColorNum);
    MOYUAN_FUZZ_CHECK(now.LOOP == info.LOOP);
  }
  {
    const std::uint8_t c = pick.Byte();
    const std::int32_t color = pick.Int();
    if (reader.SetPalette(0, c, color)) MOYUAN_FUZZ_CHECK(reader.GetPalette(0, c) == (color & 0xFFFFFF));
  }
  EditFrames(reader, frames, pick);
  // Frames again, now with edited palettes.
  DecodeFrames(reader, frames, 4);

  // Data that fails the header tests leaves the loaded file as it was.
  {
    const Bytes before = reader.GetGifData(0);
    const std::size_t cut = std::min<std::size_t>(input.size(), 33);
    MOYUAN_FUZZ_CHECK(!reader.LoadGif(std::nullopt, input.first(cut)));
    MOYUAN_FUZZ_CHECK(!reader.LoadGif(std::nullopt, std::nullopt));
    MOYUAN_FUZZ_CHECK(reader.GetGifData(0) == before);
    MOYUAN_FUZZ_CHECK(reader.GetGifInfo().FrameCount == frames);
  }

  if (pick.OneIn(8)) SaveAndReload(reader, holds_bytes, pick);

  reader.Clear();
  MOYUAN_FUZZ_CHECK(reader.GetError() == moyuan::kNotCreated);
  return 0;
}
