/*
 * Captures areas of the X root window as BMP bytes. The constructor reads the pixel layout from
 * the server setup and, when that is usable, probes MIT-SHM with a small trial segment, switching
 * to shared memory when the attach succeeds. Capture checks the area, tries the shared segment
 * when that method is in use, and falls back to GetImage for the same call when it yields nothing.
 * The segment is kept and grown across captures and released on destruction.
 */
#include "host/screen_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <xcb/shm.h>

namespace moyuan::host {
ScreenGrabber::ScreenGrabber(X11Connection& connection) : connection_(connection) {
  layoutKnown_ = ReadLayout();
  if (!layoutKnown_ || connection_.Broken()) return;
  const auto version = OwnReply(xcb_shm_query_version_reply(
      connection_.Get(), xcb_shm_query_version(connection_.Get()), nullptr));
  connection_.CheckForEventsLater();
  // Whether the server can really reach our memory shows at the first attach.
  shmAvailable_ = version != nullptr && EnsureSegment(4096);
  if (shmAvailable_) method_ = Method::kShm;
}

ScreenGrabber::~ScreenGrabber() { ReleaseSegment(); }

bool ScreenGrabber::UseMethod(Method method) {
  if (method == Method::kShm && !shmAvailable_) return false;
  method_ = method;
  return true;
}

bool ScreenGrabber::ReadLayout() {
  const xcb_setup_t* setup = xcb_get_setup(connection_.Get());
  const xcb_screen_t& screen = connection_.Screen();
  bool format_found = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == screen.root_depth) {
      layout_.bitsPerPixel = it.data->bits_per_pixel;
      scanlinePad_ = it.data->scanline_pad;
      format_found = true;
      break;
    }
  }
  layout_.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  bool visual_found = false;
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0 && !visual_found;
       xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen.root_visual) {
        layout_.redMask = v.data->red_mask;
        layout_.greenMask = v.data->green_mask;
        layout_.blueMask = v.data->blue_mask;
        visual_found = true;
        break;
      }
    }
  }
  // The pad must be a whole number of bytes, since StrideOf divides the padded bit count by 8;
  // with no matching pixmap format or root visual the layout is unknown and every capture returns
  // empty bytes.
  return format_found && visual_found && scanlinePad_ > 0 && scanlinePad_ % 8 == 0;
}

std::size_t ScreenGrabber::StrideOf(std::int32_t width) const {
  const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(layout_.bitsPerPixel);
  const auto pad = static_cast<std::size_t>(scanlinePad_);
  // Rounds the row's bits up to the scanline pad: width 3 at 24 bits per pixel with a 32-bit pad
  // gives 72 bits, padded to 96, so a 12-byte stride.
  return (bits + pad - 1) / pad * pad / 8;
}

bool ScreenGrabber::EnsureSegment(std::size_t size) {
  // A segment already large enough is reused; a larger need replaces it, so the size only grows
  // until the segment is released.
  if (segment_ != 0 && shmSize_ >= size) return true;
  ReleaseSegment();
  xcb_connection_t* conn = connection_.Get();
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const std::uint32_t segment = xcb_generate_id(conn);
  xcb_generic_error_t* error =
      xcb_request_check(conn, xcb_shm_attach_checked(conn, segment, static_cast<std::uint32_t>(id), 0));
  connection_.CheckForEventsLater();
  // Marked for removal now, so the segment goes away with the last detach
  // even if this process is killed.
  shmctl(id, IPC_RMID, nullptr);
  // When the server refuses the attach, the local mapping is undone, and the removal mark above
  // then frees the segment.
  if (error != nullptr) {
    std::free(error);
    shmdt(address);
    return false;
  }
  segment_ = segment;
  shmId_ = id;
  shmAddress_ = static_cast<std::uint8_t*>(address);
  shmSize_ = size;
  return true;
}

void ScreenGrabber::ReleaseSegment() {
  // The detach request is sent only over a working connection and flushed at once. The local
  // mapping is undone either way, and the fields are reset so a later EnsureSegment starts afresh.
  if (segment_ != 0 && !connection_.Broken()) {
    xcb_shm_detach(connection_.Get(), segment_);
    xcb_flush(connection_.Get());
  }
  if (shmAddress_ != nullptr) shmdt(shmAddress_);
  segment_ = 0;
  shmId_ = -1;
  shmAddress_ = nullptr;
  shmSize_ = 0;
}

Bytes ScreenGrabber::Capture(std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height) {
  if (!layoutKnown_ || width <= 0 || height <= 0 || connection_.Broken()) return {};
  // Coordinates and sizes must fit the protocol's 16-bit fields that the requests below are cast
  // to; anything larger, or negative, gives empty bytes rather than a wrapped area.
  if (width > 0x7fff || height > 0x7fff || x < 0 || y < 0 || x > 0x7fff || y > 0x7fff) return {};
  if (method_ == Method::kShm) {
    Bytes bytes = CaptureShm(x, y, width, height);
    // A failed shared-memory capture falls back to GetImage for this call only; the method stays
    // kShm for the next one.
    if (!bytes.empty()) return bytes;
  }
  return CaptureGetImage(x, y, width, height);
}

Bytes ScreenGrabber::CaptureShm(std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t height) {
  const std::size_t stride = StrideOf(width);
  const std::size_t size = stride * static_cast<std::size_t>(height);
  if (!EnsureSegment(size)) return {};
  xcb_connection_t* conn = connection_.Get();
  const auto reply = OwnReply(xcb_shm_get_image_reply(
      conn,
      xcb_shm_get_image(conn, connection_.Root(), static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                        static_cast<std::uint16_t>(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                        segment_, 0),
      nullptr));
  connection_.CheckForEventsLater();
  if (!reply) return {};
  // The reply's size is capped at the segment's size so the conversion never reads past the mapped
  // memory.
  const std::size_t filled = std::min<std::size_t>(reply->size, size);
  return BmpFromXImage(shmAddress_, filled, stride, width, height, layout_);
}

Bytes ScreenGrabber::CaptureGetImage(std::int32_t x, std::int32_t y, std::int32_t width,
                                     std::int32_t height) {
  xcb_connection_t* conn = connection_.Get();
  const auto reply = OwnReply(xcb_get_image_reply(
      conn,
      xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.Root(),
                    static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
      nullptr));
  connection_.CheckForEventsLater();
  if (!reply) return {};
  const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
  return BmpFromXImage(xcb_get_image_data(reply.get()), length, StrideOf(width), width, height,
                       layout_);
}

}  // namespace moyuan::host
