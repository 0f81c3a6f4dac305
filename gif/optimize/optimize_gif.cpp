/*
 * Connects the frame rewrite to the optimising writer. RewriteFrames reads and composes the
 * frames, hands each composed frame's pixels, delay, comments and opacity to
 * GifOptimizer::AddFrame, and ends with Finish and the file's comments. OptimizeGif wraps this to
 * write a file, passing on the caller's progress callback.
 */
#include "gif/optimize/optimize_gif.h"

#include "gif/optimize/composed_frames.h"
#include "gif/optimize/gif_optimizer.h"
#include "moyuan/gif_optimize.h"

namespace moyuan {

bool detail::WriteOptimized(GifReader& reader, ByteOutput& out, std::string& error, Error* code,
                            const SaveProgress& progress) {
  GifOptimizer optimizer(out);
  FrameRewrite rewrite;
  rewrite.frame = [&](const ComposedFrame& frame, std::string&) {
    return optimizer.AddFrame(frame.pixels.data(), frame.delay, frame.comments, frame.opaque);
  };
  rewrite.finish = [&](const std::vector<std::string>& comments) { return optimizer.Finish(comments); };
  return RewriteFrames(reader, optimizer, rewrite, error, code, progress);
}

Error OptimizeGif(GifReader& reader, const std::string& path, const OptimizeOptions& options, std::string* error) {
  // WriteGifFile supplies the output, the error text and the error code that WriteOptimized fills
  // in.
  return detail::WriteGifFile(path, error, [&](detail::ByteOutput& out, std::string& text, Error& code) {
    return detail::WriteOptimized(reader, out, text, &code, options.progress);
  });
}

}  // namespace moyuan
