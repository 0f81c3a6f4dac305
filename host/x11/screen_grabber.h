// Copies an area of the screen into picture bytes (a 24-bit BMP file), through
// a reused MIT-SHM segment when the server offers one, else with GetImage.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "app/region.h"
#include "host/x11/bmp_from_ximage.h"
#include "host/x11/x11_connection.h"
#include "moyuan/gif_maker.h"

namespace moyuan::host {

class ScreenGrabber {
 public:
  enum class Method { kShm, kGetImage };

  explicit ScreenGrabber(X11Connection& connection);
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  // The shared-memory path works only for a local server with MIT-SHM.
  bool ShmAvailable() const { return shm_available_; }
  Method CurrentMethod() const { return method_; }
  // False (and no change) when the method cannot be used here.
  bool UseMethod(Method method);

  // The area at (x, y) of width x height, which must lie inside the root
  // window. Empty bytes when the area is empty or the server refuses.
  // When AskAhead asked for this very area a moment ago, the picture is its
  // answer (the screen as it was then) and the server has usually sent it
  // already; otherwise the screen is read now.
  Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  // Asks the server for the area's picture now without waiting for it: for
  // the Capture of the next tick, within `fresh`. Nothing may read the
  // screen meanwhile but that Capture (a Capture of another area, or
  // DropAhead, throws the answer away).
  void AskAhead(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                std::chrono::milliseconds fresh);
  // Whether a fresh answer for exactly this area is waiting.
  bool HasAhead(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const;
  void DropAhead();

 private:
  using Area = app::ScreenArea;
  bool Capturable(const Area& area) const;
  bool ReadLayout();
  bool EnsureSegment(std::size_t size);
  void ReleaseSegment();
  // Asks for the area's picture (into the segment, with kShm); 0 when it
  // cannot be asked that way.
  unsigned int Ask(Method method, const Area& area);
  // The picture that request `sequence` (of `method`, for `area`) answers.
  Bytes Answer(Method method, unsigned int sequence, const Area& area);
  std::size_t StrideOf(std::int32_t width) const;

  X11Connection& connection_;
  XImageLayout layout_;
  int scanline_pad_ = 32;
  bool layout_known_ = false;
  bool shm_available_ = false;
  Method method_ = Method::kGetImage;

  // The shared segment, kept between captures and grown when needed.
  std::uint32_t segment_ = 0;  // the server's id for it; 0 = none
  int shm_id_ = -1;
  std::uint8_t* shm_address_ = nullptr;
  std::size_t shm_size_ = 0;

  // The request AskAhead sent, its area and how.
  AskedAhead ahead_;
  Area ahead_area_;
  Method ahead_method_ = Method::kGetImage;
};

}  // namespace moyuan::host
