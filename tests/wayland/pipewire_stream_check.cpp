// moyuan-pipewire-stream-check: runs inside a session with PipeWire. Plays
// the producer a portal would be: a video stream of its own, 64 x 48 in a
// given pixel format, with cursor metadata (the pointer's position) on every
// frame. Then reads it with the recorder's PipeWireStream over a socket of
// its own and checks the picture bytes of an area and the pointer position.
// Exit status 0 when everything matches; the differences on stderr.
//
//   moyuan-pipewire-stream-check FORMAT [SIDE]
//     FORMAT BGRx, RGBx, xRGB or xBGR. With SIDE, the cursor metadata is
//     offered at exactly the size of a SIDE x SIDE bitmap (as a compositor
//     offers its own size) and carries the pointer's picture of that size,
//     which the captured areas must show.
//   moyuan-pipewire-stream-check pictures CONTENT
//     CONTENT black (real frames of a black screen: a picture), empty
//     (buffers sent unfilled) or none (no buffer at all): whether
//     the stream's first picture comes as it should.
//   moyuan-pipewire-stream-check late
//     A producer that sends each picture a beat late, stamped when sent (as
//     mutter sends a picture it held back to keep to its frame rate): a
//     frame made after a moment must be one drawn after it.
//   moyuan-pipewire-stream-check serve CONTENT [SIDE]
//     CONTENT as above, or nocursor (pictures, no cursor metadata): only
//     plays the producer, prints "node N" and runs until standard input
//     closes, for a stand-in portal to hand out. SIDE as above.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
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

enum class Content { kPattern, kBlack, kEmpty, kNone };

// The pointer's picture when one is sent (SIDE x SIDE, premultiplied RGBA):
// clear but for a half-covering grey block at the hotspot and an opaque red
// block in the far corner, the last bytes of the metadata. The hotspot is
// placed so that both land on the 64 x 48 frame.
constexpr int kHalfBlock = 4;
constexpr int kRedBlock = 8;
int HotspotX(int side) { return side - 40; }
int HotspotY(int side) { return side - 30; }
void CursorPixel(int side, int x, int y, std::uint8_t rgba[4]) {
  const int hx = HotspotX(side);
  const int hy = HotspotY(side);
  if (x >= side - kRedBlock && y >= side - kRedBlock) {
    rgba[0] = 255, rgba[1] = 0, rgba[2] = 0, rgba[3] = 255;
  } else if (x >= hx && x < hx + kHalfBlock && y >= hy && y < hy + kHalfBlock) {
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 128;
  } else {
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
  }
}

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
  int cursor_side = 0;  // 0: the position only, in room for 64 x 64
  bool cursor_meta = true;
  Content content = Content::kPattern;
  unsigned sent = 0;  // buffers sent
  // Pictures sent a beat late: when the one being sent was drawn.
  bool late = false;
  std::int64_t drawn_ns = 0;
};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A late picture carries when it was drawn in its first three pixels' blue,
// green and red bytes (BGRx), low byte first.
constexpr int kDrawnBytes = 9;
void WriteDrawn(std::int64_t drawn_ns, std::uint8_t* data) {
  for (int i = 0; i < kDrawnBytes; ++i) {
    data[i / 3 * 4 + i % 3] = i < 8 ? static_cast<std::uint8_t>(static_cast<std::uint64_t>(drawn_ns) >> (8 * i)) : 0;
  }
}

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

// The metadata's bytes for a cursor with a SIDE x SIDE bitmap, laid out as
// compositors lay it out: the cursor, the bitmap's header, its pixels.
std::uint32_t CursorMetaSize(int side) {
  return static_cast<std::uint32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) +
                                    static_cast<std::size_t>(side) * side * 4);
}

void WriteCursor(const Producer& p, spa_meta_cursor* cursor) {
  cursor->id = 1;
  cursor->position.x = kCursorX;
  cursor->position.y = kCursorY;
  cursor->hotspot.x = p.cursor_side > 0 ? HotspotX(p.cursor_side) : 0;
  cursor->hotspot.y = p.cursor_side > 0 ? HotspotY(p.cursor_side) : 0;
  cursor->bitmap_offset = 0;
  if (p.cursor_side == 0) return;
  cursor->bitmap_offset = sizeof(spa_meta_cursor);
  auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, spa_meta_bitmap);
  bitmap->format = SPA_VIDEO_FORMAT_RGBA;
  bitmap->size.width = static_cast<std::uint32_t>(p.cursor_side);
  bitmap->size.height = static_cast<std::uint32_t>(p.cursor_side);
  bitmap->stride = p.cursor_side * 4;
  bitmap->offset = sizeof(spa_meta_bitmap);
  auto* pixels = SPA_PTROFF(bitmap, bitmap->offset, std::uint8_t);
  for (int y = 0; y < p.cursor_side; ++y) {
    for (int x = 0; x < p.cursor_side; ++x) CursorPixel(p.cursor_side, x, y, pixels + (y * p.cursor_side + x) * 4);
  }
}

void OnProcess(void* data) {
  auto& p = *static_cast<Producer*>(data);
  if (p.content == Content::kNone) return;  // a stream that never sends a buffer
  pw_buffer* buffer = pw_stream_dequeue_buffer(p.stream);
  if (buffer == nullptr) return;
  spa_buffer* buf = buffer->buffer;
  if (buf->datas[0].data != nullptr) {
    const std::uint32_t stride = kWidth * 4;
    if (p.content == Content::kPattern) Fill(p, static_cast<std::uint8_t*>(buf->datas[0].data), stride);
    if (p.late) {
      WriteDrawn(p.drawn_ns, static_cast<std::uint8_t*>(buf->datas[0].data));
      p.drawn_ns = NowNs();  // the picture of this beat goes with the next
    }
    // A black screen: the padding byte too, as some compositors leave it.
    if (p.content == Content::kBlack) std::memset(buf->datas[0].data, 0, stride * kHeight);
    buf->datas[0].chunk->offset = 0;
    buf->datas[0].chunk->stride = stride;
    buf->datas[0].chunk->size = stride * kHeight;
    buf->datas[0].chunk->flags = SPA_CHUNK_FLAG_NONE;
  }
  // Sent unfilled, in turn each way a producer says a buffer holds no
  // picture: nothing in it, less than a frame, marked corrupted, marked a gap.
  std::uint32_t header_flags = 0;
  if (p.content == Content::kEmpty && buf->datas[0].chunk != nullptr) {
    switch (p.sent++ % 4) {
      case 0: buf->datas[0].chunk->size = 0; break;
      case 1: buf->datas[0].chunk->size = kWidth * 4; break;
      case 2: buf->datas[0].chunk->flags = SPA_CHUNK_FLAG_CORRUPTED; break;
      default: header_flags = SPA_META_HEADER_FLAG_GAP; break;
    }
  }
  if (auto* cursor = static_cast<spa_meta_cursor*>(
          spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
    WriteCursor(p, cursor);
  }
  // Stamped with when it was made, as a compositor's portal stamps frames.
  if (auto* header = static_cast<spa_meta_header*>(
          spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof(spa_meta_header)))) {
    header->pts = NowNs();
    header->flags = header_flags;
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
  std::uint32_t count = 0;
  params[count++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
      SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(kWidth * kHeight * 4),
      SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kWidth * 4), SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
  // One size, the producer's own, as compositors offer it.
  const auto cursor_size = static_cast<int>(CursorMetaSize(p.cursor_side > 0 ? p.cursor_side : 64));
  if (p.cursor_meta) {
    params[count++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size, SPA_POD_Int(cursor_size)));
  }
  params[count++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
      SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
  pw_stream_update_params(p.stream, params, count);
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

// The colour the consumer must show at (x, y): the test picture with the
// pointer's picture, when one is sent, over it.
void WantAt(const Producer& p, int x, int y, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  PixelAt(x, y, r, g, b);
  if (p.cursor_side == 0) return;
  const int cx = x - (kCursorX - HotspotX(p.cursor_side));
  const int cy = y - (kCursorY - HotspotY(p.cursor_side));
  if (cx < 0 || cy < 0 || cx >= p.cursor_side || cy >= p.cursor_side) return;
  std::uint8_t c[4];
  CursorPixel(p.cursor_side, cx, cy, c);
  const auto over = [&](std::uint8_t src, std::uint8_t dst) {
    return static_cast<std::uint8_t>(src + (dst * (255 - c[3]) + 127) / 255);
  };
  r = over(c[0], r);
  g = over(c[1], g);
  b = over(c[2], b);
}

std::optional<Content> ContentNamed(const std::string& name) {
  if (name == "black") return Content::kBlack;
  if (name == "empty") return Content::kEmpty;
  if (name == "none") return Content::kNone;
  return std::nullopt;
}

int Usage() {
  std::fprintf(stderr,
               "usage: moyuan-pipewire-stream-check BGRx|RGBx|xRGB|xBGR [SIDE]\n"
               "       moyuan-pipewire-stream-check pictures black|empty|none\n"
               "       moyuan-pipewire-stream-check late\n"
               "       moyuan-pipewire-stream-check serve black|empty|none|nocursor [SIDE]\n");
  return 2;
}

int CheckFormat(Producer& p, const char* name);
int CheckPictures(Producer& p, const char* name);
int CheckLate(Producer& p);
int Serve(Producer& p);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) return Usage();
  Producer p;
  const std::string mode = argv[1];
  enum { kFormat, kPictures, kServe, kLate } run = kFormat;
  if (mode == "late") {
    if (argc != 2) return Usage();
    run = kLate;
    p.late = true;
  } else if (mode == "pictures" || mode == "serve") {
    if (argc != 3 && !(argc == 4 && mode == "serve")) return Usage();
    run = mode == "serve" ? kServe : kPictures;
    const std::string what = argv[2];
    if (run == kServe && what == "nocursor") {
      p.cursor_meta = false;
    } else if (const auto content = ContentNamed(what)) {
      p.content = *content;
    } else {
      return Usage();
    }
    if (argc == 4) {
      p.cursor_side = std::atoi(argv[3]);
      if (p.cursor_side < 48 || p.cursor_side > 1024) return Usage();
    }
  } else {
    if (argc == 4) return Usage();
    p.format = mode == "RGBx" ? SPA_VIDEO_FORMAT_RGBx
               : mode == "xRGB" ? SPA_VIDEO_FORMAT_xRGB
               : mode == "xBGR" ? SPA_VIDEO_FORMAT_xBGR
                                : SPA_VIDEO_FORMAT_BGRx;
    if (argc == 3) {
      p.cursor_side = std::atoi(argv[2]);
      if (p.cursor_side < 48 || p.cursor_side > 1024) return Usage();
    }
  }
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

  const int status = run == kServe       ? Serve(p)
                     : run == kPictures ? CheckPictures(p, argv[2])
                     : run == kLate     ? CheckLate(p)
                                        : CheckFormat(p, argv[1]);
  pw_thread_loop_lock(p.loop);
  pw_stream_destroy(p.stream);
  pw_core_disconnect(core);
  pw_thread_loop_unlock(p.loop);
  pw_thread_loop_stop(p.loop);
  return status;
}

namespace {

std::unique_ptr<moyuan::host::PipeWireStream> OpenConsumer(const Producer& p) {
  std::string error;
  auto consumer = moyuan::host::PipeWireStream::Open(OwnSocket(), p.node, error);
  if (consumer == nullptr || !consumer->WaitForFormat(std::chrono::seconds(10), error)) {
    std::fprintf(stderr, "consumer: %s\n", error.c_str());
    return nullptr;
  }
  return consumer;
}

// The recorder's first picture: a black screen in real buffers is one;
// buffers sent empty, or none at all, are none within the time a start
// waits.
int CheckPictures(Producer& p, const char* name) {
  const auto consumer = OpenConsumer(p);
  if (consumer == nullptr) return 1;
  const bool want = p.content == Content::kBlack;
  const bool got = consumer->WaitForFrame(std::chrono::seconds(2));
  int failures = 0;
  if (got != want) {
    std::fprintf(stderr, "%s: a picture %s, want %s\n", name, got ? "came" : "did not come", want ? "one" : "none");
    ++failures;
  }
  if (got) {
    // The screen is black, and shows so.
    const auto bmp = consumer->Capture(0, 0, kWidth, kHeight);
    if (bmp.size() < 54 + static_cast<std::size_t>(kWidth * 3 * kHeight)) {
      std::fprintf(stderr, "%s: no picture captured\n", name);
      ++failures;
    } else if (std::any_of(bmp.begin() + 54, bmp.end(), [](std::uint8_t v) { return v != 0; })) {
      std::fprintf(stderr, "%s: the black screen is not black\n", name);
      ++failures;
    }
  }
  std::printf("pictures %s: %s\n", name, failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}

int CheckLate(Producer& p) {
  int failures = 0;
  const auto consumer = OpenConsumer(p);
  if (consumer == nullptr) return 1;
  if (!consumer->WaitForFrame(std::chrono::seconds(10))) {
    std::fprintf(stderr, "late: no frame\n");
    return 1;
  }
  // Moments between beats and on them: the frame waited for shows a
  // picture drawn after the moment each time.
  for (int i = 0; i < 10; ++i) {
    const auto since = std::chrono::steady_clock::now() + std::chrono::milliseconds(30 + 7 * i);
    const std::int64_t since_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since.time_since_epoch()).count();
    if (!consumer->WaitForFrameAfter(since, std::chrono::seconds(5))) {
      std::fprintf(stderr, "late: no frame after moment %d\n", i);
      ++failures;
      continue;
    }
    const auto bmp = consumer->Capture(0, 0, 3, 1);
    if (bmp.size() < 54 + kDrawnBytes) {
      std::fprintf(stderr, "late: no picture after moment %d\n", i);
      ++failures;
      continue;
    }
    std::uint64_t drawn = 0;
    for (int b = 0; b < 8; ++b) drawn |= static_cast<std::uint64_t>(bmp[54 + b]) << (8 * b);
    if (static_cast<std::int64_t>(drawn) <= since_ns) {
      std::fprintf(stderr, "late: moment %d: the picture was drawn %.1f ms before it\n", i,
                   static_cast<double>(since_ns - static_cast<std::int64_t>(drawn)) / 1e6);
      ++failures;
    }
  }
  std::printf("late: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}

int Serve(Producer& p) {
  std::printf("node %u\n", p.node);
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
  }
  return 0;
}

int CheckFormat(Producer& p, const char* name) {
  int failures = 0;
  {
    const auto consumer = OpenConsumer(p);
    if (consumer == nullptr) return 1;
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
        std::fprintf(stderr, "%s: area at (%d, %d): %dx%d, want %dx%d\n", name, a.x, a.y, w, h, a.want_width,
                     a.want_height);
        ++failures;
        continue;
      }
      const int stride = (w * 3 + 3) / 4 * 4;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::uint8_t* px = bmp.data() + 54 + (h - 1 - y) * stride + x * 3;
          std::uint8_t wr, wg, wb;
          WantAt(p, a.x + x, a.y + y, wr, wg, wb);
          if (px[0] != wb || px[1] != wg || px[2] != wr) {
            if (failures++ < 5) {
              std::fprintf(stderr, "%s: pixel (%d, %d): %d,%d,%d, want %d,%d,%d\n", name, a.x + x, a.y + y, px[2],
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
    // The pointer's picture came with the metadata, and the areas above
    // were checked with it drawn in.
    if (p.cursor_side > 0 && !consumer->CursorPictureKnown()) {
      std::fprintf(stderr, "%s: the pointer's picture of %d pixels a side was not taken\n", name, p.cursor_side);
      ++failures;
    }
    // Waiting for a frame made after a moment: it returns only once one
    // made later has come (frames come every 20 ms), and gives up on a
    // moment no frame will follow within the time allowed.
    const auto since = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    if (!consumer->WaitForFrameAfter(since, std::chrono::seconds(5)) || std::chrono::steady_clock::now() < since) {
      std::fprintf(stderr, "%s: no wait for a frame made after a moment\n", name);
      ++failures;
    }
    if (consumer->WaitForFrameAfter(std::chrono::steady_clock::now() + std::chrono::seconds(30),
                                    std::chrono::milliseconds(200))) {
      std::fprintf(stderr, "%s: a frame made before the moment was taken for a later one\n", name);
      ++failures;
    }
  }
  std::printf("%s%s: %s\n", name, p.cursor_side > 0 ? (" with a cursor of " + std::to_string(p.cursor_side)).c_str() : "",
              failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}

}  // namespace
