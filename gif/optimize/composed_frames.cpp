#include "gif/optimize/composed_frames.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include "gif/util/error_text.h"
#include "gif/util/file_io.h"
#include "gif/util/object_access.h"

#include "gif/format/color_table.h"
#include "gif/format/descriptor_walk.h"

namespace moyuan::detail {

ComposingThread::ComposingThread(GifComposer& composer) : composer_(composer) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Composed on the optimiser's thread instead.
  }
}

// The colours of every colour table in the file, when there are 256 or
// fewer of them (a frame shows no other but the black of an index beyond
// its table, which a table of the frame's own then holds); empty otherwise
// or when some frame has no table at all.
std::vector<std::uint32_t> TableColors(const GifReaderObject& reader) {
  const ByteView bytes = reader.View();
  std::vector<std::uint32_t> colors;
  auto add = [&](std::size_t at, std::uint8_t packed) {
    const std::size_t entries = ColorTableEntries(packed);
    for (std::size_t i = 0; i < entries && at + 3 * i + 2 < bytes.size(); ++i) {
      const std::uint8_t* p = bytes.data() + at + 3 * i;
      colors.push_back(kOpaque | p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
    }
    std::sort(colors.begin(), colors.end());
    colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
  };
  const bool global = (bytes[10] & 0x80) != 0;
  if (global) add(13, bytes[10]);
  for (std::uint32_t entry : reader.frame_table) {
    const auto descriptor = ScanToDescriptor(bytes, entry);
    if (!descriptor) continue;
    const std::uint8_t packed = bytes[*descriptor + 9];
    if (packed & 0x80) {
      add(*descriptor + 10, packed);
    } else if (!global) {
      return {};
    }
    if (colors.size() > 256) return {};
  }
  return colors;
}

bool RewriteFrames(GifReader& reader, GifOptimizer& optimizer, const FrameRewrite& rewrite, std::string& error,
                   Error* code, const SaveProgress& progress) {
  // The kind of the failure whose text is `error`, unless given.
  const auto fail = [&](Error given = Error::kOk) {
    if (code != nullptr) *code = given != Error::kOk ? given : CodeOf(error);
    return false;
  };
  // A step that stopped without a reason of its own stopped in the optimiser.
  const auto stopped = [&] {
    if (error.empty()) error = optimizer.GetError();
    return fail();
  };
  error.clear();
  try {
    const AnimationInfo info = reader.GetGifInfo();
    if (ObjectOf(reader) == nullptr || !reader.GetError().empty()) {
      error = reader.GetError();
      return fail(reader.ErrorCode());
    }
    // Read before the composing thread starts reading the file too.
    std::vector<std::uint32_t> colors = TableColors(*ObjectOf(reader));
    GifComposer composer(reader);
    bool begun = false;
    {
      ComposingThread frames(composer);
      while (const ComposedFrame* frame = frames.Take()) {
        const std::int32_t n = frame->number;
        if (!frame->complete) {
          error = "frame " + std::to_string(n) + ": " + ErrorText(frame->damage);
          return fail(Error::kFrameDamaged);
        }
        if (!begun) {
          OptimizeSettings settings;
          settings.width = static_cast<std::uint16_t>(frame->width);
          settings.height = static_cast<std::uint16_t>(frame->height);
          settings.loop = info.LOOP;
          settings.loop_count = info.LoopCount;
          settings.colors = std::move(colors);
          if (rewrite.settle && !rewrite.settle(settings, error)) return stopped();
          if (!optimizer.Begin(settings)) return stopped();
          begun = true;
        }
        if (!rewrite.frame(*frame, error)) return stopped();
        if (progress) progress(static_cast<std::size_t>(n), static_cast<std::size_t>(composer.FrameCount()));
      }
      if (frames.NoMemory()) {
        error = fileio::DescribeError(ENOMEM);
        return fail();
      }
    }
    // The composing thread has ended: the composer may be asked.
    if (composer.ErrorCode() != Error::kOk) {
      error = "frame " + std::to_string(composer.FrameNumber() + 1) + ": " + composer.GetError();
      return fail(composer.ErrorCode());
    }
    if (!begun) {
      SetError(error, kNoFramesYet);
      return fail();
    }
    if (!rewrite.finish(composer.TrailingComments())) return stopped();
    return true;
  } catch (const std::bad_alloc&) {
    error = fileio::DescribeError(ENOMEM);
    return fail();
  }
}

Error WriteGifFile(const std::string& path, std::string* error,
                   const std::function<bool(ByteOutput& out, std::string& error, Error& code)>& write) {
  std::string text;
  Error code = Error::kOk;
  fileio::AtomicFileWriter file;
  FileOutput out(file);
  if (!file.Open(path, text) || !write(out, text, code) || !file.Commit(text)) {
    if (!out.error.empty()) text = out.error;  // the file refused bytes: its reason, not the writer's
    if (code == Error::kOk || !out.error.empty()) code = CodeOf(text);
    if (error != nullptr) *error = OrUnknown(text);
    return code;
  }
  if (error != nullptr) error->clear();
  return Error::kOk;
}

}  // namespace moyuan::detail
