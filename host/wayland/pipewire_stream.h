// One screen-cast stream from PipeWire, consumed on a PipeWire thread of its
// own. The newest frame's buffer is held back from the producer until a newer
// one arrives, and the event thread copies areas out of it as picture bytes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/geometry.h"
#include "host/wayland/cursor_picture.h"
#include "host/x11/bmp_from_ximage.h"
#include "moyuan/gif_maker.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_buffer;

namespace moyuan::host {

class PipeWireStream {
 public:
  // Connects over `fd` (a PipeWire remote from the portal; always taken
  // over, closed on failure too) to the node `node`. Null, with the reason
  // in `error`, when PipeWire cannot be reached.
  static std::unique_ptr<PipeWireStream> Open(int fd, std::uint32_t node, std::string& error);
  ~PipeWireStream();
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  // Waits until a frame format has been agreed; false with the reason when
  // the stream fails or `timeout` passes first.
  bool WaitForFormat(std::chrono::milliseconds timeout, std::string& error);
  // Waits until the first frame with a picture has arrived; false when
  // `timeout` passes. A buffer with no picture in it (empty, shorter than
  // the frame, marked corrupted or a gap) is no frame: a stream that sends
  // only those has given no picture.
  bool WaitForFrame(std::chrono::milliseconds timeout);
  // Waits until the newest frame is one the producer drew after `since`
  // (CLOCK_MONOTONIC, the clock of steady_clock): the second frame whose
  // header stamps it after `since` (the first may be a picture drawn before
  // and sent late). For a producer that sends no time stamps, the second
  // frame after this call. False when `timeout` passes first.
  bool WaitForFrameAfter(std::chrono::steady_clock::time_point since, std::chrono::milliseconds timeout);

  // Size of the agreed format; 0 x 0 before.
  app::Size FrameSize();
  // The area of the newest frame as 24-bit BMP bytes, cut to the frame;
  // empty before the first frame or when the area lies outside it. The
  // desktop's pointer is drawn in when the cursor metadata brought its
  // picture (see CursorPictureKnown).
  Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  // The pointer's position in the frame from the cursor metadata, when the
  // producer sends it and the pointer is over the captured monitor.
  std::optional<app::Point> CursorPosition();
  // Whether the newest frame came with cursor metadata at all: a producer
  // that agreed to none sends frames without it.
  bool CursorMetadataAgreed();
  // Whether the cursor metadata brought the pointer's picture, which
  // Capture then draws (one of up to kMaxCursorSide pixels a side).
  bool CursorPictureKnown();
  std::size_t FramesReceived();

 private:
  PipeWireStream() = default;
  friend struct PipeWireCallbacks;  // PipeWire's callbacks, run on its thread

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  // Listener records of PipeWire (struct spa_hook), kept opaque here.
  struct Hooks;
  std::unique_ptr<Hooks> hooks_;

  std::mutex mutex_;  // guards everything below; PipeWire's thread writes it
  std::condition_variable changed_;
  bool format_known_ = false;
  app::Size size_;
  XImageLayout layout_;
  std::string error_;
  pw_buffer* held_ = nullptr;  // the newest frame, not given back yet
  std::size_t frames_ = 0;
  // The newest frame's time stamp (ns of CLOCK_MONOTONIC); none when the
  // producer sends none.
  std::optional<std::int64_t> held_pts_;
  std::optional<app::Point> cursor_;
  bool cursor_meta_ = false;
  // The pointer's picture from the metadata, kept until a new one comes.
  std::optional<CursorPicture> cursor_picture_;
};

}  // namespace moyuan::host
