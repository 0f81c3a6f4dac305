#include "gif/optimize/optimize_gif.h"

#include <cerrno>
#include <new>

#include "gif/optimize/composed_frames.h"
#include "gif/util/object_access.h"
#include "gif/optimize/gif_optimizer.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_optimize.h"
#include "moyuan/gif_composer.h"

namespace moyuan {

bool detail::WriteOptimized(GifReader& reader, ByteOutput& out, std::string& error, Error* code,
                            const SaveProgress& progress) {
  // The kind of the failure whose text is `error`, unless given.
  const auto fail = [&](Error given = Error::kOk) {
    if (code != nullptr) *code = given != Error::kOk ? given : CodeOf(error);
    return false;
  };
  try {
    const AnimationInfo info = reader.GetGifInfo();
    if (ObjectOf(reader) == nullptr || !reader.GetError().empty()) {
      error = reader.GetError();
      return fail(reader.ErrorCode());
    }
    // Read before the composing thread starts reading the file too.
    std::vector<std::uint32_t> colors = detail::TableColors(*ObjectOf(reader));
    GifComposer composer(reader);
    GifOptimizer optimizer(out);
    bool begun = false;
    {
      detail::ComposingThread frames(composer);
      while (const detail::ComposedFrame* frame = frames.Take()) {
        const std::int32_t n = frame->number;
        if (!frame->complete) {
          // A guess is no more the picture than a frame cut short.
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
          if (!optimizer.Begin(settings)) {
            error = optimizer.GetError();
            return fail();
          }
          begun = true;
        }
        if (!optimizer.AddFrame(frame->pixels.data(), frame->delay, frame->comments, frame->opaque)) {
          error = optimizer.GetError();
          return fail();
        }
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
    if (!optimizer.Finish(composer.TrailingComments())) {
      error = optimizer.GetError();
      return fail();
    }
    return true;
  } catch (const std::bad_alloc&) {
    error = fileio::DescribeError(ENOMEM);
    return fail();
  }
}

Error OptimizeGif(GifReader& reader, const std::string& path, const OptimizeOptions& options, std::string* error) {
  std::string text;
  Error code = Error::kOk;
  fileio::AtomicFileWriter file;
  detail::FileOutput out(file);
  if (!file.Open(path, text) || !detail::WriteOptimized(reader, out, text, &code, options.progress) ||
      !file.Commit(text)) {
    if (!out.error.empty()) text = out.error;  // the file refused bytes: its reason, not the optimiser's
    if (code == Error::kOk || !out.error.empty()) code = detail::CodeOf(text);
    if (error != nullptr) *error = detail::OrUnknown(text);
    return code;
  }
  if (error != nullptr) error->clear();
  return Error::kOk;
}

}  // namespace moyuan
