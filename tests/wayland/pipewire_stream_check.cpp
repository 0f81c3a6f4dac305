// moyuan-pipewire-stream-check: runs inside a session with PipeWire. Plays
// the producer a portal would be: a video stream of its own, 64 x 48 in a
// given pixel format, with cursor metadata (the pointer's position) on every
// frame. Then reads it with the recorder's PipeWireStream over a socket of
// its own and checks the picture bytes of an area and the pointer position.
// Exit status 0 when everything matches; the differences on stderr.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include "host/wayland/pipewire_stream.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kCursorX = 21;
constexpr int kCursorY = 17;

// The colour of the test picture at (x, y).
void PixelAt(int x, int y, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  r = static_cast<std::uint8_t>(x * 4);
  g = static_cast<std::uint8_t>(y * 5);
  b = static_cast<std::uint8_t>((x + y) * 3);
}

struct Producer {
  pw_thread_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  spa_video_format format = SPA_VIDEO_FORMAT_BGRx;
  std::uint32_t node = SPA_ID_INVALID;
  spa_source* timer = nullptr;
};

void Fill(Producer& p, std::uint8_t* data, std::uint32_t stride) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t r, g, b;
      PixelAt(x, y, r, g, b);
      std::uint8_t* px = data + y * stride + x * 4;
      switch (p.format) {
        case SPA_VIDEO_FORMAT_BGRx: px[0] = b; px[1] = g; px[2] = r; px[3] = 0xff; break;
        case SPA_VIDEO_FORMAT_RGBx: px[0] = r; px[1] = g; px[2] = b; px[3] = 0xff; break;
        case SPA_VIDEO_FORMAT_xRGB: px[0] = 0xff; px[1] = r; px[2] = g; px[3] = b; break;
        case SPA_VIDEO_FORMAT_xBGR: px[0] = 0xff; px[1] = b; px[2] = g; px[3] = r; break;
        default: break;
      }
    }
  }
}

void OnProcess(void* data) {
  auto& p = *static_cast<Producer*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(p.stream);
  if (buffer == nullptr) return;
  spa_buffer* buf = buffer->buffer;
  if (buf->datas[0].data != nullptr) {
    const std::uint32_t stride = kWidth * 4;
    Fill(p, static_cast<std::uint8_t*>(buf->datas[0].data), stride);
    buf->datas[0].chunk->offset = 0;
    buf->datas[0].chunk->stride = stride;
    buf->datas[0].chunk->size = stride * kHeight;
  }
  if (auto* cursor = static_cast<spa_meta_cursor*>(
          spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
    cursor->id = 1;
    cursor->position.x = kCursorX;
    cursor->position.y = kCursorY;
    cursor->hotspot.x = 0;
    cursor->hotspot.y = 0;
    cursor->bitmap_offset = 0;
  }
  // Stamped with when it was made, as a compositor's portal stamps frames.
  if (auto* header = static_cast<spa_meta_header*>(
          spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof(spa_meta_header)))) {
    header->pts = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  pw_stream_queue_buffer(p.stream, buffer);
}

void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
  auto& p = *static_cast<Producer*>(data);
  if (param == nullptr || id != SPA_PARAM_Format) return;
  std::uint8_t storage[1024];
  spa_pod_builder b{};
  spa_pod_builder_init(&b, storage, sizeof storage);
  const spa_pod* params[3];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
      SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(kWidth * kHeight * 4),
      SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kWidth * 4), SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
  const int cursor_size = static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + 64 * 64 * 4);
  params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
      SPA_PARAM_META_size, SPA_POD_Int(cursor_size)));
  params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
      SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
  pw_stream_update_params(p.stream, params, 3);
}

void OnTimer(void* data, std::uint64_t) {
  auto& p = *static_cast<Producer*>(data);
  pw_stream_trigger_process(p.stream);
}

void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
  auto& p = *static_cast<Producer*>(data);
  if (state == PW_STREAM_STATE_PAUSED && p.node == SPA_ID_INVALID) p.node = pw_stream_get_node_id(p.stream);
  pw_thread_loop_signal(p.loop, false);
  timespec interval{0, 20 * 1000 * 1000};
  if (state == PW_STREAM_STATE_STREAMING) {
    pw_loop_update_timer(pw_thread_loop_get_loop(p.loop), p.timer, &interval, &interval, false);
  }
}

int OwnSocket() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/pipewire-0", runtime);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) return -1;
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: moyuan-pipewire-stream-check BGRx|RGBx|xRGB|xBGR\n");
    return 2;
  }
  Producer p;
  const std::string name = argv[1];
  p.format = name == "RGBx" ? SPA_VIDEO_FORMAT_RGBx
             : name == "xRGB" ? SPA_VIDEO_FORMAT_xRGB
             : name == "xBGR" ? SPA_VIDEO_FORMAT_xBGR
                              : SPA_VIDEO_FORMAT_BGRx;
  pw_init(&argc, &argv);
  p.loop = pw_thread_loop_new("producer", nullptr);
  pw_context* context = pw_context_new(pw_thread_loop_get_loop(p.loop), nullptr, 0);
  pw_thread_loop_start(p.loop);
  pw_thread_loop_lock(p.loop);
  pw_core* core = pw_context_connect(context, nullptr, 0);
  if (core == nullptr) {
    pw_thread_loop_unlock(p.loop);
    std::fprintf(stderr, "no PipeWire\n");
    return 1;
  }
  static pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.process = OnProcess;
  events.param_changed = OnParamChanged;
  events.state_changed = OnStateChanged;
  p.stream = pw_stream_new(core, "moyuan test screen",
                           pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  pw_stream_add_listener(p.stream, &p.listener, &events, &p);
  p.timer = pw_loop_add_timer(pw_thread_loop_get_loop(p.loop), OnTimer, &p);
  std::uint8_t storage[1024];
  spa_pod_builder b{};
  spa_pod_builder_init(&b, storage, sizeof storage);
  spa_rectangle size{kWidth, kHeight};
  spa_fraction rate{0, 1};
  const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(p.format),
      SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
  pw_stream_connect(p.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                    static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (p.node == SPA_ID_INVALID && std::chrono::steady_clock::now() < deadline) {
    timespec abstime;
    pw_thread_loop_get_time(p.loop, &abstime, 200 * SPA_NSEC_PER_MSEC);
    pw_thread_loop_timed_wait_full(p.loop, &abstime);
  }
  pw_thread_loop_unlock(p.loop);
  if (p.node == SPA_ID_INVALID) {
    std::fprintf(stderr, "the producer got no node\n");
    return 1;
  }

  int failures = 0;
  {
    std::string error;
    auto consumer = moyuan::host::PipeWireStream::Open(OwnSocket(), p.node, error);
    if (consumer == nullptr || !consumer->WaitForFormat(std::chrono::seconds(10), error)) {
      std::fprintf(stderr, "consumer: %s\n", error.c_str());
      return 1;
    }
    if (!consumer->WaitForFrame(std::chrono::seconds(10))) {
      std::fprintf(stderr, "consumer: no frame\n");
      return 1;
    }
    const moyuan::app::Size got = consumer->FrameSize();
    if (got.width != kWidth || got.height != kHeight) {
      std::fprintf(stderr, "frame size %dx%d\n", got.width, got.height);
      ++failures;
    }
    // An area cut from the middle, and one reaching past the frame's edge.
    struct Area {
      int x, y, width, height, want_width, want_height;
    };
    for (const Area& a : {Area{5, 7, 19, 11, 19, 11}, Area{50, 40, 30, 30, 14, 8}}) {
      const auto bmp = consumer->Capture(a.x, a.y, a.width, a.height);
      const int w = bmp.size() >= 54 ? static_cast<int>(bmp[18] | bmp[19] << 8) : 0;
      const int h = bmp.size() >= 54 ? static_cast<int>(bmp[22] | bmp[23] << 8) : 0;
      if (w != a.want_width || h != a.want_height) {
        std::fprintf(stderr, "%s: area at (%d, %d): %dx%d, want %dx%d\n", argv[1], a.x, a.y, w, h, a.want_width,
                     a.want_height);
        ++failures;
        continue;
      }
      const int stride = (w * 3 + 3) / 4 * 4;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::uint8_t* px = bmp.data() + 54 + (h - 1 - y) * stride + x * 3;
          std::uint8_t wr, wg, wb;
          PixelAt(a.x + x, a.y + y, wr, wg, wb);
          if (px[0] != wb || px[1] != wg || px[2] != wr) {
            if (failures++ < 5) {
              std::fprintf(stderr, "%s: pixel (%d, %d): %d,%d,%d, want %d,%d,%d\n", argv[1], a.x + x, a.y + y, px[2],
                           px[1], px[0], wr, wg, wb);
            }
          }
        }
      }
    }
    const auto cursor = consumer->CursorPosition();
    if (!cursor || cursor->x != kCursorX || cursor->y != kCursorY) {
      std::fprintf(stderr, "cursor: %s\n", cursor ? (std::to_string(cursor->x) + "," + std::to_string(cursor->y)).c_str()
                                                  : "none");
      ++failures;
    }
    // Waiting for a frame made after a moment: it returns only once one
    // made later has come (frames come every 20 ms), and gives up on a
    // moment no frame will follow within the time allowed.
    const auto since = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    if (!consumer->WaitForFrameAfter(since, std::chrono::seconds(5)) || std::chrono::steady_clock::now() < since) {
      std::fprintf(stderr, "%s: no wait for a frame made after a moment\n", argv[1]);
      ++failures;
    }
    if (consumer->WaitForFrameAfter(std::chrono::steady_clock::now() + std::chrono::seconds(30),
                                    std::chrono::milliseconds(200))) {
      std::fprintf(stderr, "%s: a frame made before the moment was taken for a later one\n", argv[1]);
      ++failures;
    }
  }
  pw_thread_loop_lock(p.loop);
  pw_stream_destroy(p.stream);
  pw_core_disconnect(core);
  pw_thread_loop_unlock(p.loop);
  pw_thread_loop_stop(p.loop);
  std::printf("%s: %s\n", argv[1], failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
