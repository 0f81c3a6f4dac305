// Fuzz target for GifMaker::AddFrame: arbitrary bytes as picture data (BMP,
// JPEG, PNG, GIF or anything else), added with and without dithering after
// Create with settings taken from the input; now and then the animation is
// saved and read back with GifReader, and every decoded frame must give back
// exactly the stored palette indices and colour table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "gif/maker/frame_intake.h"
#include "gif/maker/maker_object.h"
#include "gif/util/object_access.h"
#include "moyuan/gif_maker.h"
#include "moyuan/gif_reader.h"

namespace {

using moyuan::AnimationInfo;
using moyuan::ByteView;
using moyuan::Bytes;
using moyuan::FrameInfo;
using moyuan::GifMaker;
using moyuan::GifReader;
namespace fz = moyuan::fuzz;

// Pictures up to this many pixels are saved and read back; larger ones are
// only added, so that one input stays cheap.
constexpr std::uint64_t kMaxRoundTripPixels = 256 * 256;

std::string Cut255(const std::string& s) { return s.substr(0, std::min<std::size_t>(s.size(), 255)); }

// Reads the saved animation back and compares it with what the maker holds.
// `source` and `input` are what the frames were added from; the maker keeps
// only their compressed data, so the reduced bitmaps are made again here.
void CheckSavedFile(const std::string& path, const AnimationInfo& settings, const FrameInfo* frames,
                    const moyuan::detail::GifMakerObject& object, const std::optional<std::string>& source,
                    ByteView input) {
  GifReader reader;
  MOYUAN_FUZZ_CHECK(reader.Create());
  MOYUAN_FUZZ_CHECK(reader.LoadGif(path, std::nullopt));
  const std::size_t n = object.FrameCount();
  const AnimationInfo info = reader.GetGifInfo();
  MOYUAN_FUZZ_CHECK(info.FrameCount == static_cast<std::int32_t>(n));
  const std::uint32_t first_w = object.frames[0].width;
  const std::uint32_t first_h = object.frames[0].height;
  MOYUAN_FUZZ_CHECK(static_cast<std::uint16_t>(info.Width) ==
                    (settings.Width != 0 ? static_cast<std::uint16_t>(settings.Width) : first_w));
  MOYUAN_FUZZ_CHECK(static_cast<std::uint16_t>(info.Depth) ==
                    (settings.Depth != 0 ? static_cast<std::uint16_t>(settings.Depth) : first_h));
  MOYUAN_FUZZ_CHECK(info.ColorNum == 256 && info.BgColorIndex == 0);
  const bool loops = n >= 2 && settings.LOOP;
  MOYUAN_FUZZ_CHECK(info.LOOP == loops);
  MOYUAN_FUZZ_CHECK(info.LoopCount == (loops ? settings.LoopCount : 0));
  MOYUAN_FUZZ_CHECK(info.exposition == Cut255(settings.exposition));

  // A fine frame's palette follows from the fine palette before it.
  std::shared_ptr<const moyuan::detail::FinePalette> fine_palette;
  for (std::size_t i = 0; i < n; ++i) {
    const moyuan::detail::StoredFrame& stored = object.frames[i];
    const std::int32_t number = static_cast<std::int32_t>(i + 1);
    const FrameInfo got = reader.GetFrameInfo(number).value();
    MOYUAN_FUZZ_CHECK(got.Width == stored.width);
    MOYUAN_FUZZ_CHECK(got.Depth == stored.height);
    MOYUAN_FUZZ_CHECK(got.TransparencyIndex == 0);
    if (n >= 2) {
      const FrameInfo& sent = frames[i];
      MOYUAN_FUZZ_CHECK(got.DelayTime == sent.DelayTime && got.Left == sent.Left && got.Top == sent.Top);
      MOYUAN_FUZZ_CHECK(got.DisposalMethod == (sent.DisposalMethod & 7));
      MOYUAN_FUZZ_CHECK(got.Transparency == sent.Transparency);
      MOYUAN_FUZZ_CHECK(got.exposition == Cut255(sent.exposition));
      MOYUAN_FUZZ_CHECK(got.ColorNum == 256);
    } else {
      MOYUAN_FUZZ_CHECK(got.DelayTime == 0 && got.Left == 0 && got.Top == 0 && !got.Transparency);
      MOYUAN_FUZZ_CHECK(got.exposition.empty() && got.ColorNum == 0);
    }

    // The LZW round trip: the decoded frame is the reduced bitmap, index for
    // index and colour for colour, interlaced or not.
    moyuan::detail::PreparedFrameData prepared;
    std::string error;
    MOYUAN_FUZZ_CHECK(moyuan::detail::PrepareFrame(frames[i], source, input, prepared, error));
    if (prepared.fine != nullptr) moyuan::detail::FinishFineFrame(prepared, fine_palette);
    fine_palette = prepared.fine_palette;
    const moyuan::detail::FrameBitmap& bitmap = prepared.bitmap;
    const Bytes bmp = reader.GetGifData(number);
    const fz::BmpShape shape = fz::CheckFrameBmp(bmp);
    MOYUAN_FUZZ_CHECK(shape.bpp == 8);
    MOYUAN_FUZZ_CHECK(shape.width == bitmap.Width() && shape.height == bitmap.Height());
    MOYUAN_FUZZ_CHECK(shape.stride == bitmap.Stride());
    MOYUAN_FUZZ_CHECK(std::memcmp(bmp.data() + shape.pixels, bitmap.Rows(), shape.stride * shape.height) == 0);
    MOYUAN_FUZZ_CHECK(std::memcmp(bmp.data() + shape.color_table, bitmap.ColorTable(), 256 * 4) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kEmpty = 0;
  const ByteView input(size != 0 ? data : &kEmpty, size);
  fz::Choices pick(fz::HashBytes(input));

  GifMaker maker;
  MOYUAN_FUZZ_CHECK(!maker.AddFrame(FrameInfo{}, std::nullopt, input));
  MOYUAN_FUZZ_CHECK(maker.GetError() == moyuan::kNotCreated);

  AnimationInfo settings;
  settings.Width = pick.OneIn(2) ? 0 : pick.Short();
  settings.Depth = pick.OneIn(2) ? 0 : pick.Short();
  settings.LOOP = !pick.OneIn(4);
  settings.LoopCount = pick.Short();
  settings.BgColorIndex = pick.Byte();
  settings.exposition = pick.Text();
  settings.Interlace = pick.Bit();
  if (!maker.Create(settings)) return 0;
  const moyuan::detail::GifMakerObject* object = moyuan::detail::ObjectOf(maker);
  MOYUAN_FUZZ_CHECK(object != nullptr);

  // First frame with one dither setting, a second (sometimes) with the other.
  FrameInfo frames[2] = {fz::PickFrameInfo(pick), fz::PickFrameInfo(pick)};
  frames[1].Dither = !frames[0].Dither;
  // Now and then the picture comes from a file; the path wins over data.
  // (A file has no 54-byte minimum.)
  const bool by_path = pick.OneIn(8);
  const std::string picture_path = fz::ScratchDir() + "/picture.bin";
  auto add = [&](const FrameInfo& frame) {
    return by_path ? maker.AddFrame(frame, picture_path, ByteView(input.data(), 0))
                   : maker.AddFrame(frame, std::nullopt, input);
  };
  bool added = false;
  if (by_path) {
    MOYUAN_FUZZ_CHECK(fz::WriteFile(picture_path, input));
    added = add(frames[0]);
  } else {
    if (pick.OneIn(16)) {
      MOYUAN_FUZZ_CHECK(!maker.AddFrame(frames[0], fz::ScratchDir() + "/missing.bmp", input));
      MOYUAN_FUZZ_CHECK(!maker.GetError().empty() && object->FrameCount() == 0);
    }
    added = add(frames[0]);
    if (input.size() < 54) MOYUAN_FUZZ_CHECK(!added);
  }
  if (!added) {
    MOYUAN_FUZZ_CHECK(!maker.GetError().empty());
    MOYUAN_FUZZ_CHECK(object->FrameCount() == 0);
    MOYUAN_FUZZ_CHECK(object->width == static_cast<std::uint16_t>(settings.Width));
    MOYUAN_FUZZ_CHECK(object->depth == static_cast<std::uint16_t>(settings.Depth));
    MOYUAN_FUZZ_CHECK(!maker.SaveGif(fz::ScratchDir() + "/none.gif"));
    return 0;
  }
  MOYUAN_FUZZ_CHECK(maker.GetError().empty());
  MOYUAN_FUZZ_CHECK(object->FrameCount() == 1 && object->frames.size() == 1);
  const moyuan::detail::StoredFrame& first = object->frames[0];
  const std::uint32_t w = first.width;
  const std::uint32_t h = first.height;
  MOYUAN_FUZZ_CHECK(w >= 1 && h >= 1 && w <= 65535 && h <= 65535);
  MOYUAN_FUZZ_CHECK(first.bits == 8);
  MOYUAN_FUZZ_CHECK(first.color_table.size() == 1024 && !first.image.empty());
  MOYUAN_FUZZ_CHECK(object->records[0].Comment() == Cut255(frames[0].exposition));
  MOYUAN_FUZZ_CHECK(object->width == (settings.Width != 0 ? static_cast<std::uint16_t>(settings.Width) : w));
  MOYUAN_FUZZ_CHECK(object->depth == (settings.Depth != 0 ? static_cast<std::uint16_t>(settings.Depth) : h));

  if (pick.Bit()) {
    // The same bytes decode the same way the second time.
    MOYUAN_FUZZ_CHECK(add(frames[1]));
    MOYUAN_FUZZ_CHECK(object->FrameCount() == 2);
    MOYUAN_FUZZ_CHECK(object->frames[1].width == w && object->frames[1].height == h);
  }

  if (std::uint64_t{w} * h <= kMaxRoundTripPixels && pick.OneIn(4)) {
    const std::string path = fz::ScratchDir() + "/maker.gif";
    MOYUAN_FUZZ_CHECK(maker.SaveGif(path));
    MOYUAN_FUZZ_CHECK(maker.GetError().empty());
    CheckSavedFile(path, settings, frames, *object, by_path ? std::optional<std::string>(picture_path) : std::nullopt,
                   input);
  }

  maker.Reset();
  MOYUAN_FUZZ_CHECK(object->FrameCount() == 0);
  MOYUAN_FUZZ_CHECK(!maker.SaveGif(fz::ScratchDir() + "/none.gif"));
  maker.Clear();
  return 0;
}
