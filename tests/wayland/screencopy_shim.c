/* LD_PRELOAD library for the screen-cast portal backend of the test session.
 *
 * A compositor that renders without a GPU announces only shared-memory
 * buffers for a screen copy (the `buffer` event of zwlr_screencopy_frame_v1)
 * and never a `linux_dmabuf` event. The portal backend waits for the latter
 * before it negotiates a stream format and so never starts. This library
 * wraps wl_proxy_add_listener for that frame class and, when a frame's
 * `buffer_done` arrives without a `linux_dmabuf` before it, first delivers
 * one made from the `buffer` event's format and size. The backend then finds
 * no GPU to allocate such a buffer with and falls back to shared memory.
 *
 * Events of zwlr_screencopy_frame_v1 (version 3), by opcode:
 *   0 buffer(format, width, height, stride)   5 linux_dmabuf(format, width, height)
 *   6 buffer_done; 1 flags, 2 ready, 3 failed, 4 damage are passed on as they are.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <wayland-client-core.h>

enum { kBuffer = 0, kLinuxDmabuf = 5, kBufferDone = 6, kEvents = 7 };

typedef void (*Event)(void);
typedef void (*BufferEvent)(void*, struct wl_proxy*, uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*DmabufEvent)(void*, struct wl_proxy*, uint32_t, uint32_t, uint32_t);
typedef void (*DoneEvent)(void*, struct wl_proxy*);

/* Our listener: the table the proxy sees comes first, so the listener
 * pointer of a proxy leads back to the original table. */
struct Wrapped {
  Event events[kEvents];
  const Event* original;
  struct Wrapped* next;
};

static struct Wrapped* wrapped_tables;

/* The frame whose events are being delivered: the compositor sends buffer,
 * (linux_dmabuf,) buffer_done of one frame in one burst. */
static struct wl_proxy* current_frame;
static uint32_t current_format, current_width, current_height;
static int dmabuf_seen;

static const Event* OriginalOf(struct wl_proxy* proxy) {
  const struct Wrapped* w = (const struct Wrapped*)wl_proxy_get_listener(proxy);
  return w->original;
}

/* wl_shm formats are DRM fourcc codes, except the two oldest. */
static uint32_t DrmFormat(uint32_t shm_format) {
  if (shm_format == 0) return 0x34325241; /* AR24 */
  if (shm_format == 1) return 0x34325258; /* XR24 */
  return shm_format;
}

static void OnBuffer(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                     uint32_t height, uint32_t stride) {
  current_frame = frame;
  current_format = format;
  current_width = width;
  current_height = height;
  dmabuf_seen = 0;
  const Event* original = OriginalOf(frame);
  if (original[kBuffer]) ((BufferEvent)original[kBuffer])(data, frame, format, width, height, stride);
}

static void OnLinuxDmabuf(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                          uint32_t height) {
  if (frame == current_frame) dmabuf_seen = 1;
  const Event* original = OriginalOf(frame);
  if (original[kLinuxDmabuf]) ((DmabufEvent)original[kLinuxDmabuf])(data, frame, format, width, height);
}

static void OnBufferDone(void* data, struct wl_proxy* frame) {
  const Event* original = OriginalOf(frame);
  if (frame == current_frame && !dmabuf_seen && original[kLinuxDmabuf]) {
    ((DmabufEvent)original[kLinuxDmabuf])(data, frame, DrmFormat(current_format), current_width,
                                          current_height);
  }
  current_frame = NULL;
  if (original[kBufferDone]) ((DoneEvent)original[kBufferDone])(data, frame);
}

static const struct Wrapped* WrapperFor(const Event* original) {
  for (struct Wrapped* w = wrapped_tables; w != NULL; w = w->next) {
    if (w->original == original) return w;
  }
  struct Wrapped* w = calloc(1, sizeof *w);
  if (w == NULL) return NULL;
  memcpy(w->events, original, sizeof w->events);
  w->events[kBuffer] = (Event)OnBuffer;
  w->events[kLinuxDmabuf] = (Event)OnLinuxDmabuf;
  w->events[kBufferDone] = (Event)OnBufferDone;
  w->original = original;
  w->next = wrapped_tables;
  wrapped_tables = w;
  return w;
}

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data) {
  static int (*real)(struct wl_proxy*, void (**)(void), void*);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "wl_proxy_add_listener");
  const char* name = wl_proxy_get_class(proxy);
  if (name != NULL && strcmp(name, "zwlr_screencopy_frame_v1") == 0) {
    const struct Wrapped* w = WrapperFor((const Event*)implementation);
    if (w != NULL) return real(proxy, (void (**)(void))w->events, data);
  }
  return real(proxy, implementation, data);
}
