#include "host/wayland/pipewire_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/utils/result.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace moyuan::host {

struct PipeWireStream::Hooks {
  spa_hook core{};
  spa_hook stream{};
};

namespace {

// Room for the cursor's metadata with a bitmap of side x side pixels of
// 4 bytes. Compositors offer one size of their own (a 384 x 384 bitmap is
// seen): the range we accept reaches to the largest picture we draw.
constexpr std::uint32_t CursorMetaSize(std::uint32_t side) {
  return static_cast<std::uint32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

// The first whole frame's bytes: a chunk shorter than this holds no picture.
std::size_t FrameBytes(app::Size size, std::int32_t chunk_stride) {
  if (size.width <= 0 || size.height <= 0) return 0;
  const std::size_t row = static_cast<std::size_t>(size.width) * 4;
  const std::size_t stride = chunk_stride > 0 ? static_cast<std::size_t>(chunk_stride) : row;
  return stride * static_cast<std::size_t>(size.height - 1) + row;
}

// How a 32-bit pixel of each format we accept is laid out, read as a
// little-endian 32-bit value.
std::optional<XImageLayout> LayoutOf(std::uint32_t format) {
  XImageLayout layout;
  layout.bits_per_pixel = 32;
  layout.msb_first = false;
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:  // bytes blue, green, red, unused
      layout.red_mask = 0x00ff0000;
      layout.green_mask = 0x0000ff00;
      layout.blue_mask = 0x000000ff;
      return layout;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
      layout.red_mask = 0x000000ff;
      layout.green_mask = 0x0000ff00;
      layout.blue_mask = 0x00ff0000;
      return layout;
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB:
      layout.red_mask = 0x0000ff00;
      layout.green_mask = 0x00ff0000;
      layout.blue_mask = 0xff000000;
      return layout;
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR:
      layout.red_mask = 0xff000000;
      layout.green_mask = 0x00ff0000;
      layout.blue_mask = 0x0000ff00;
      return layout;
    default:
      return std::nullopt;
  }
}

void EnsurePipeWireInitialized() {
  static const bool kDone = [] {
    pw_init(nullptr, nullptr);
    return true;
  }();
  (void)kDone;
}

}  // namespace

struct PipeWireCallbacks {
  static void OnCoreError(void* data, std::uint32_t id, int /*seq*/, int res, const char* message) {
    auto* self = static_cast<PipeWireStream*>(data);
    if (id != PW_ID_CORE) return;
    std::lock_guard lock(self->mutex_);
    if (self->error_.empty()) {
      self->error_ = std::string("PipeWire: ") + (message ? message : "") + " (" + spa_strerror(res) + ")";
    }
    self->changed_.notify_all();
  }

  static void OnStateChanged(void* data, pw_stream_state /*old*/, pw_stream_state state, const char* error) {
    auto* self = static_cast<PipeWireStream*>(data);
    if (state != PW_STREAM_STATE_ERROR && state != PW_STREAM_STATE_UNCONNECTED) return;
    std::lock_guard lock(self->mutex_);
    if (self->error_.empty()) {
      self->error_ = state == PW_STREAM_STATE_ERROR
                         ? std::string("PipeWire stream: ") + (error ? error : "error")
                         : std::string("PipeWire stream closed by the producer");
    }
    self->changed_.notify_all();
  }

  static void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<PipeWireStream*>(data);
    if (param == nullptr || id != SPA_PARAM_Format) return;
    std::uint32_t media_type = 0;
    std::uint32_t media_subtype = 0;
    if (spa_format_parse(param, &media_type, &media_subtype) < 0 || media_type != SPA_MEDIA_TYPE_video ||
        media_subtype != SPA_MEDIA_SUBTYPE_raw) {
      return;
    }
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    const std::optional<XImageLayout> layout = LayoutOf(info.format);
    {
      std::lock_guard lock(self->mutex_);
      if (!layout) {
        self->error_ = "PipeWire stream: unexpected pixel format " + std::to_string(info.format);
        self->changed_.notify_all();
        return;
      }
      self->layout_ = *layout;
      // A frame of the old format is not read with the new one.
      if (self->held_ != nullptr) pw_stream_queue_buffer(self->stream_, std::exchange(self->held_, nullptr));
      self->size_ = app::Size{static_cast<std::int32_t>(info.size.width),
                              static_cast<std::int32_t>(info.size.height)};
      self->format_known_ = true;
    }
    self->changed_.notify_all();

    // Buffers in memory we can map (no GPU buffers), and the cursor's
    // position beside each frame where the producer offers it.
    std::uint8_t storage[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage, sizeof storage);
    const spa_pod* params[3];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(CursorMetaSize(64), CursorMetaSize(1), CursorMetaSize(kMaxCursorSide))));
    // When each frame was made: a start waits for a frame newer than the
    // moment our window left the screen.
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    pw_stream_update_params(self->stream_, params, 3);
  }

  // Buffers go away when the format changes or the stream stops, the one
  // held back too: from then on there is no frame until the next one comes.
  static void OnRemoveBuffer(void* data, pw_buffer* buffer) {
    auto* self = static_cast<PipeWireStream*>(data);
    std::lock_guard lock(self->mutex_);
    if (self->held_ == buffer) self->held_ = nullptr;
  }

  static void OnProcess(void* data) {
    auto* self = static_cast<PipeWireStream*>(data);
    pw_buffer* newest = nullptr;
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_)) {
      if (newest != nullptr) pw_stream_queue_buffer(self->stream_, newest);
      newest = buffer;
    }
    if (newest == nullptr) return;
    spa_buffer* buffer = newest->buffer;

    std::optional<app::Point> cursor;
    bool cursor_seen = false;
    bool new_picture = false;
    CursorPicture cursor_picture;
    if (const spa_meta* meta = spa_buffer_find_meta(buffer, SPA_META_Cursor);
        meta != nullptr && meta->data != nullptr && meta->size >= sizeof(spa_meta_cursor)) {
      cursor_seen = true;
      const auto* fields = static_cast<const spa_meta_cursor*>(meta->data);
      if (spa_meta_cursor_is_valid(fields)) {
        cursor = app::Point{fields->position.x, fields->position.y};
        new_picture = ReadCursorPicture(static_cast<const std::uint8_t*>(meta->data), meta->size, cursor_picture);
      }
    }
    auto* header =
        static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    // A buffer may carry only a cursor update and no picture; one that the
    // producer sent without filling it (nothing in the chunk, less than a
    // whole frame, marked corrupted or a gap) has none either.
    app::Size size;
    {
      std::lock_guard lock(self->mutex_);
      size = self->size_;
    }
    const spa_data* first = buffer->n_datas > 0 ? &buffer->datas[0] : nullptr;
    const bool picture =
        first != nullptr && first->data != nullptr && first->chunk != nullptr && first->chunk->size > 0 &&
        first->chunk->size >= FrameBytes(size, first->chunk->stride) &&
        (first->chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0 &&
        (header == nullptr || (header->flags & (SPA_META_HEADER_FLAG_CORRUPTED | SPA_META_HEADER_FLAG_GAP)) == 0);
    std::optional<std::int64_t> pts;
    if (header != nullptr) {
      // Only a stamp of our clock can be compared with it.
      const std::int64_t now =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      constexpr std::int64_t kTenSeconds = 10'000'000'000;
      if (header->pts > 0 && header->pts > now - kTenSeconds && header->pts < now + kTenSeconds) pts = header->pts;
    }
    pw_buffer* release = newest;
    {
      std::lock_guard lock(self->mutex_);
      if (cursor_seen) self->cursor_ = cursor;
      if (new_picture) self->cursor_picture_ = std::move(cursor_picture);
      if (picture) self->cursor_meta_ = cursor_seen;
      if (picture) {
        release = std::exchange(self->held_, newest);
        self->held_pts_ = pts;
        ++self->frames_;
      }
    }
    if (release != nullptr) pw_stream_queue_buffer(self->stream_, release);
    if (picture) self->changed_.notify_all();
  }
};

std::unique_ptr<PipeWireStream> PipeWireStream::Open(int fd, std::uint32_t node, std::string& error) {
  EnsurePipeWireInitialized();
  std::unique_ptr<PipeWireStream> self(new PipeWireStream());
  self->hooks_ = std::make_unique<Hooks>();
  self->loop_ = pw_thread_loop_new("moyuan-capture", nullptr);
  if (self->loop_ == nullptr) {
    close(fd);
    error = "cannot make a PipeWire thread";
    return nullptr;
  }
  self->context_ = pw_context_new(pw_thread_loop_get_loop(self->loop_), nullptr, 0);
  if (self->context_ == nullptr || pw_thread_loop_start(self->loop_) < 0) {
    close(fd);
    error = "cannot start PipeWire";
    return nullptr;
  }

  static const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = &PipeWireCallbacks::OnCoreError;
    return events;
  }();
  static const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = &PipeWireCallbacks::OnStateChanged;
    events.param_changed = &PipeWireCallbacks::OnParamChanged;
    events.process = &PipeWireCallbacks::OnProcess;
    events.remove_buffer = &PipeWireCallbacks::OnRemoveBuffer;
    return events;
  }();

  pw_thread_loop_lock(self->loop_);
  self->core_ = pw_context_connect_fd(self->context_, fd, nullptr, 0);  // owns fd now
  if (self->core_ == nullptr) {
    pw_thread_loop_unlock(self->loop_);
    error = std::string("cannot connect to PipeWire: ") + std::strerror(errno);
    return nullptr;
  }
  pw_core_add_listener(self->core_, &self->hooks_->core, &kCoreEvents, self.get());
  self->stream_ = pw_stream_new(self->core_, "moyuan screen capture",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (self->stream_ == nullptr) {
    pw_thread_loop_unlock(self->loop_);
    error = "cannot make a PipeWire stream";
    return nullptr;
  }
  pw_stream_add_listener(self->stream_, &self->hooks_->stream, &kStreamEvents, self.get());

  std::uint8_t storage[1024];
  spa_pod_builder builder{};
  spa_pod_builder_init(&builder, storage, sizeof storage);
  spa_rectangle default_size{1280, 720};
  spa_rectangle min_size{1, 1};
  spa_rectangle max_size{16384, 16384};
  spa_fraction default_rate{30, 1};
  spa_fraction min_rate{0, 1};
  spa_fraction max_rate{1000, 1};
  const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                             SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&default_size, &min_size, &max_size),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&default_rate, &min_rate, &max_rate)));
  const int connected = pw_stream_connect(
      self->stream_, PW_DIRECTION_INPUT, node,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
  pw_thread_loop_unlock(self->loop_);
  if (connected < 0) {
    error = std::string("cannot connect the PipeWire stream: ") + spa_strerror(connected);
    return nullptr;
  }
  return self;
}

PipeWireStream::~PipeWireStream() {
  if (loop_ == nullptr) return;
  pw_thread_loop_lock(loop_);
  if (stream_ != nullptr) {
    {
      std::lock_guard lock(mutex_);
      if (held_ != nullptr) pw_stream_queue_buffer(stream_, held_);
      held_ = nullptr;
    }
    pw_stream_disconnect(stream_);
    pw_stream_destroy(stream_);
  }
  if (core_ != nullptr) pw_core_disconnect(core_);
  pw_thread_loop_unlock(loop_);
  pw_thread_loop_stop(loop_);
  if (context_ != nullptr) pw_context_destroy(context_);
  pw_thread_loop_destroy(loop_);
}

bool PipeWireStream::WaitForFormat(std::chrono::milliseconds timeout, std::string& error) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return format_known_ || !error_.empty(); });
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  if (!format_known_) {
    error = "the PipeWire stream did not start";
    return false;
  }
  return true;
}

bool PipeWireStream::WaitForFrame(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return held_ != nullptr || !error_.empty(); }) &&
         held_ != nullptr;
}

bool PipeWireStream::WaitForFrameAfter(std::chrono::steady_clock::time_point since,
                                       std::chrono::milliseconds timeout) {
  const std::int64_t since_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(since.time_since_epoch()).count();
  std::unique_lock lock(mutex_);
  const std::size_t seen = frames_;
  std::optional<std::size_t> first_stamped_after;  // frames_ when one stamped after `since` was first seen
  return changed_.wait_for(lock, timeout, [&] {
    if (!error_.empty()) return true;
    if (held_ == nullptr) return false;
    // Without time stamps: a frame that was on its way when this was called
    // may be older than `since`; the one after it is not.
    if (!held_pts_) return frames_ >= seen + 2;
    if (*held_pts_ <= since_ns) return false;
    // A time stamp tells when the frame was sent, not when its picture was
    // drawn: mutter sends a picture it held back to keep to the frame rate
    // later, stamped then, and under load that one can be stamped after
    // `since` though drawn before it. It holds back at most one, so the
    // next frame stamped after `since` was drawn after it.
    if (!first_stamped_after) first_stamped_after = frames_;
    return frames_ > *first_stamped_after;
  }) && error_.empty();
}

app::Size PipeWireStream::FrameSize() {
  std::lock_guard lock(mutex_);
  return size_;
}

std::optional<app::Point> PipeWireStream::CursorPosition() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

bool PipeWireStream::CursorMetadataAgreed() {
  std::lock_guard lock(mutex_);
  return cursor_meta_;
}

bool PipeWireStream::CursorPictureKnown() {
  std::lock_guard lock(mutex_);
  return cursor_picture_.has_value();
}

std::size_t PipeWireStream::FramesReceived() {
  std::lock_guard lock(mutex_);
  return frames_;
}

Bytes PipeWireStream::Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  std::lock_guard lock(mutex_);
  if (held_ == nullptr || x < 0 || y < 0) return {};
  // The frame may differ from the size the recorder was told (the monitor
  // changed mode meanwhile): cut the area to what the frame holds.
  width = std::min(width, size_.width - x);
  height = std::min(height, size_.height - y);
  if (width <= 0 || height <= 0) return {};
  const spa_data& data = held_->buffer->datas[0];
  const std::size_t offset = data.chunk->offset;
  const std::size_t size = std::min<std::size_t>(data.chunk->size, data.maxsize > offset ? data.maxsize - offset : 0);
  const std::size_t stride =
      data.chunk->stride > 0 ? static_cast<std::size_t>(data.chunk->stride) : static_cast<std::size_t>(size_.width) * 4;
  const std::size_t start = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
  if (start >= size) return {};
  const auto* pixels = static_cast<const std::uint8_t*>(data.data) + offset;
  Bytes bmp = BmpFromXImage(pixels + start, size - start, stride, width, height, layout_);
  if (cursor_ && cursor_picture_) DrawCursorPicture(bmp, x, y, width, height, *cursor_picture_, *cursor_);
  return bmp;
}

}  // namespace moyuan::host
