/*
 * Captures root-window areas as BMP bytes in one of two ways: the server writes the pixels into a
 * System V shared-memory segment (MIT-SHM), or it sends them inside a GetImage reply. The
 * constructor reads the pixel layout and probes MIT-SHM once. Capture then sends a request with
 * Ask and waits for it with Answer, which hands the pixels and layout_ to BmpFromXImage. AskAhead
 * sends a request early and keeps its sequence, area and method, and a Capture of the same area
 * takes that answer instead of asking again. Every SHM request shares one segment, and Capture and
 * AskAhead drop any pending request before a new Ask may replace that segment.
 */
#include "host/x11/screen_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <xcb/shm.h>

namespace moyuan::host {
ScreenGrabber::ScreenGrabber(X11Connection& connection) : connection_(connection) {
  // Without a known layout no method is enabled and Capturable rejects every area, so Capture then
  // returns only empty bytes.
  layout_known_ = ReadLayout();
  if (!layout_known_ || connection_.Broken()) return;
  const auto version = OwnReply(xcb_shm_query_version_reply(
      connection_.Get(), xcb_shm_query_version(connection_.Get()), nullptr));
  // The version reply was waited for, so events may now sit in xcb's queue where the socket
  // notifier does not see them.
  connection_.CheckForEventsLater();
  // Whether the server can really reach our memory shows at the first attach.
  shm_available_ = version != nullptr && EnsureSegment(4096);
  if (shm_available_) method_ = Method::kShm;
}

ScreenGrabber::~ScreenGrabber() {
  // The request asked ahead is given up before the segment it may write into is detached.
  DropAhead();
  ReleaseSegment();
}

bool ScreenGrabber::UseMethod(Method method) {
  if (method == Method::kShm && !shm_available_) return false;
  method_ = method;
  return true;
}

// Finds three things: the pixmap format of the root depth (bits per pixel and row padding), the
// server's byte order and the colour masks of the root visual. True only when both the format and
// the visual were found and the padding is whole bytes.
bool ScreenGrabber::ReadLayout() {
  const xcb_setup_t* setup = xcb_get_setup(connection_.Get());
  const xcb_screen_t& screen = connection_.Screen();
  bool format_found = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == screen.root_depth) {
      layout_.bits_per_pixel = it.data->bits_per_pixel;
      scanline_pad_ = it.data->scanline_pad;
      format_found = true;
      break;
    }
  }
  layout_.msb_first = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  bool visual_found = false;
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0 && !visual_found;
       xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen.root_visual) {
        layout_.red_mask = v.data->red_mask;
        layout_.green_mask = v.data->green_mask;
        layout_.blue_mask = v.data->blue_mask;
        visual_found = true;
        break;
      }
    }
  }
  // StrideOf divides the padded bit count by 8, so a padding that is not a multiple of 8 bits
  // would give a wrong row length.
  return format_found && visual_found && scanline_pad_ > 0 && scanline_pad_ % 8 == 0;
}

std::size_t ScreenGrabber::StrideOf(std::int32_t width) const {
  const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(layout_.bits_per_pixel);
  const auto pad = static_cast<std::size_t>(scanline_pad_);
  // Rounds the row up to the padding, then turns bits into bytes: 101 pixels at 24 bits with
  // 32-bit padding are 2424 bits, rounded up to 2432, so 304 bytes.
  return (bits + pad - 1) / pad * pad / 8;
}

// Keeps the current segment when it is already large enough and otherwise replaces it, so it never
// shrinks. After a full-screen capture, smaller areas reuse the large segment.
bool ScreenGrabber::EnsureSegment(std::size_t size) {
  if (segment_ != 0 && shm_size_ >= size) return true;
  ReleaseSegment();
  xcb_connection_t* conn = connection_.Get();
  // A new private segment that only this user may read and write; shmat maps it at an address of
  // the system's choosing.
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
  if (error != nullptr) {
    std::free(error);
    // On refusal the local mapping is undone; since the segment is already marked for removal, it
    // is then freed.
    shmdt(address);
    return false;
  }
  segment_ = segment;
  shm_id_ = id;
  shm_address_ = static_cast<std::uint8_t*>(address);
  shm_size_ = size;
  return true;
}

void ScreenGrabber::ReleaseSegment() {
  // The server is told to detach only while the connection lives. The local mapping is undone in
  // any case, and the fields return to the no-segment state that EnsureSegment checks for.
  if (segment_ != 0 && !connection_.Broken()) {
    xcb_shm_detach(connection_.Get(), segment_);
    xcb_flush(connection_.Get());
  }
  if (shm_address_ != nullptr) shmdt(shm_address_);
  segment_ = 0;
  shm_id_ = -1;
  shm_address_ = nullptr;
  shm_size_ = 0;
}

bool ScreenGrabber::Capturable(const Area& area) const {
  if (!layout_known_ || area.width <= 0 || area.height <= 0 || connection_.Broken()) return false;
  // The request fields are 16-bit: x and y are cast to int16 and the size to uint16, so anything
  // above 0x7fff is refused rather than wrapped; an x of 40000 would otherwise turn negative.
  return area.width <= 0x7fff && area.height <= 0x7fff && area.x >= 0 && area.y >= 0 && area.x <= 0x7fff &&
         area.y <= 0x7fff;
}

Bytes ScreenGrabber::Capture(std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height) {
  const Area area{x, y, width, height};
  if (!Capturable(area)) {
    // A refused area still discards any answer asked ahead.
    DropAhead();
    return {};
  }
  if (HasAhead(x, y, width, height)) {
    // The answer is read the way it was asked, which can differ from method_ if UseMethod was
    // called in between.
    const Method method = ahead_method_;
    if (const auto sequence = ahead_.Take(connection_.Get())) {
      Bytes bytes = Answer(method, *sequence, area);
      // An empty picture here, for instance after the segment was replaced, falls through to a
      // capture of the screen now.
      if (!bytes.empty()) return bytes;
    }
  }
  DropAhead();
  // An SHM request that cannot be sent (sequence 0) or comes back empty falls back to GetImage,
  // which is the last resort in every case.
  if (method_ == Method::kShm) {
    if (const unsigned int sequence = Ask(Method::kShm, area)) {
      Bytes bytes = Answer(Method::kShm, sequence, area);
      if (!bytes.empty()) return bytes;
    }
  }
  return Answer(Method::kGetImage, Ask(Method::kGetImage, area), area);
}

void ScreenGrabber::AskAhead(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                             std::chrono::milliseconds fresh) {
  // Only one request is kept ahead: an earlier one is discarded first, even when this area turns
  // out not to be capturable.
  DropAhead();
  const Area area{x, y, width, height};
  if (!Capturable(area)) return;
  const unsigned int sequence = Ask(method_, area);
  // Zero means no segment could be had for the area; nothing is then kept ahead, and the next
  // Capture reads the screen itself.
  if (sequence == 0) return;
  // Sent now, so the server works on it while this process does not wait.
  xcb_flush(connection_.Get());
  ahead_.Set(connection_.Get(), sequence, fresh);
  ahead_area_ = area;
  ahead_method_ = method_;
}

bool ScreenGrabber::HasAhead(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const {
  return ahead_.Pending() && ahead_area_ == Area{x, y, width, height};
}

void ScreenGrabber::DropAhead() {
  if (!connection_.Broken()) ahead_.Drop(connection_.Get());
}

unsigned int ScreenGrabber::Ask(Method method, const Area& area) {
  xcb_connection_t* conn = connection_.Get();
  if (method == Method::kShm) {
    // The segment is grown to hold the whole picture, stride times height, before the server is
    // asked to write it at offset 0.
    if (!EnsureSegment(StrideOf(area.width) * static_cast<std::size_t>(area.height))) return 0;
    return xcb_shm_get_image(conn, connection_.Root(), static_cast<std::int16_t>(area.x),
                             static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                             static_cast<std::uint16_t>(area.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0)
        .sequence;
  }
  return xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.Root(), static_cast<std::int16_t>(area.x),
                       static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                       static_cast<std::uint16_t>(area.height), ~0u)
      .sequence;
}

Bytes ScreenGrabber::Answer(Method method, unsigned int sequence, const Area& area) {
  xcb_connection_t* conn = connection_.Get();
  const std::size_t stride = StrideOf(area.width);
  if (method == Method::kShm) {
    const std::size_t size = stride * static_cast<std::size_t>(area.height);
    // The cookie is rebuilt from the bare sequence, which is all that Ask and AskedAhead keep.
    xcb_shm_get_image_cookie_t cookie{sequence};
    const auto reply = OwnReply(xcb_shm_get_image_reply(conn, cookie, nullptr));
    connection_.CheckForEventsLater();
    // The segment may have been replaced by a larger one since the request
    // was sent (the server wrote into the old one): no answer then.
    if (!reply || shm_address_ == nullptr || shm_size_ < size) return {};
    // The server's own byte count limits what is read, and never beyond the expected stride times
    // height.
    const std::size_t filled = std::min<std::size_t>(reply->size, size);
    return BmpFromXImage(shm_address_, filled, stride, area.width, area.height, layout_);
  }
  xcb_get_image_cookie_t cookie{sequence};
  const auto reply = OwnReply(xcb_get_image_reply(conn, cookie, nullptr));
  connection_.CheckForEventsLater();
  if (!reply) return {};
  // With GetImage the pixels arrive inside the reply, which stays owned until the conversion has
  // returned.
  const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
  return BmpFromXImage(xcb_get_image_data(reply.get()), length, stride, area.width, area.height, layout_);
}

}  // namespace moyuan::host
