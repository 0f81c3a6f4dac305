#include "gif/optimize/optimize_gif.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "gif/object_access.h"
#include "gif/optimize/gif_optimizer.h"
#include "gif/reader/descriptor_walk.h"
#include "gif/reader/le_bytes.h"
#include "gif/reader/reader_object.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_composer.h"

namespace moyuan {
namespace {

// The colours of every colour table in the file, when there are 256 or
// fewer of them (a frame can show no other); empty otherwise or when some
// frame has no table at all.
std::vector<std::uint32_t> TableColours(const detail::GifReaderObject& reader) {
  const ByteView bytes = reader.View();
  std::vector<std::uint32_t> colours;
  auto add = [&](std::size_t at, std::uint8_t packed) {
    const std::size_t entries = detail::ColorTableEntries(packed);
    for (std::size_t i = 0; i < entries && at + 3 * i + 2 < bytes.size(); ++i) {
      const std::uint8_t* p = bytes.data() + at + 3 * i;
      colours.push_back(kOpaque | p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
    }
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  };
  const bool global = (bytes[10] & 0x80) != 0;
  if (global) add(13, bytes[10]);
  for (std::uint32_t entry : reader.FrameTable) {
    const auto descriptor = detail::ScanToDescriptor(bytes, entry);
    if (!descriptor) continue;
    const std::uint8_t packed = bytes[*descriptor + 9];
    if (packed & 0x80) {
      add(*descriptor + 10, packed);
    } else if (!global) {
      return {};
    }
    if (colours.size() > 256) return {};
  }
  return colours;
}

}  // namespace

bool OptimizeGif(GifReader& reader, detail::ByteOutput& out, std::string& error) {
  try {
    const AnimationInfo info = reader.GetGifInfo();
    if (detail::ObjectOf(reader) == nullptr || !reader.GetError().empty()) {
      error = reader.GetError();
      return false;
    }
    GifComposer composer(reader);
    GifOptimizer optimizer(out);
    bool begun = false;
    while (composer.Next()) {
      const std::int32_t n = composer.FrameNumber();
      if (!composer.Complete()) {
        error = "frame " + std::to_string(n) + ": the image data ends before the frame is complete";
        return false;
      }
      if (!begun) {
        OptimizeSettings settings;
        settings.width = static_cast<std::uint16_t>(composer.Width());
        settings.height = static_cast<std::uint16_t>(composer.Height());
        settings.loop = info.LOOP;
        settings.loopCount = static_cast<std::uint16_t>(info.LoopCount);
        settings.colours = TableColours(*detail::ObjectOf(reader));
        if (!optimizer.Begin(settings)) {
          error = optimizer.Error();
          return false;
        }
        begun = true;
      }
      if (!optimizer.AddFrame(composer.Pixels(), composer.Delay(), composer.Comments(), composer.Opaque())) {
        error = optimizer.Error();
        return false;
      }
    }
    if (!composer.Error().empty()) {
      error = "frame " + std::to_string(composer.FrameNumber() + 1) + ": " + composer.Error();
      return false;
    }
    if (!begun) {
      detail::SetError(error, detail::kNoFramesYet);
      return false;
    }
    if (!optimizer.Finish(composer.TrailingComments())) {
      error = optimizer.Error();
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    error = fileio::DescribeError(ENOMEM);
    return false;
  }
}

}  // namespace moyuan
