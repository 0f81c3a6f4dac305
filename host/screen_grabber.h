// Copies an area of the screen into picture bytes (a 24-bit BMP file), through
// a reused MIT-SHM segment when the server offers one, else with GetImage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/bmp_from_ximage.h"
#include "host/x11_connection.h"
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
  bool ShmAvailable() const { return shmAvailable_; }
  Method CurrentMethod() const { return method_; }
  // False (and no change) when the method cannot be used here.
  bool UseMethod(Method method);

  // The area at (x, y) of width x height, which must lie inside the root
  // window. Empty bytes when the area is empty or the server refuses.
  Bytes Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

 private:
  bool ReadLayout();
  bool EnsureSegment(std::size_t size);
  void ReleaseSegment();
  Bytes CaptureShm(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  Bytes CaptureGetImage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  std::size_t StrideOf(std::int32_t width) const;

  X11Connection& connection_;
  XImageLayout layout_;
  int scanlinePad_ = 32;
  bool layoutKnown_ = false;
  bool shmAvailable_ = false;
  Method method_ = Method::kGetImage;

  // The shared segment, kept between captures and grown when needed.
  std::uint32_t segment_ = 0;  // the server's id for it; 0 = none
  int shmId_ = -1;
  std::uint8_t* shmAddress_ = nullptr;
  std::size_t shmSize_ = 0;
};

}  // namespace moyuan::host
