/* moyuan-wl-pointer: a pointer device for a headless sway, which has none.
 * Makes a virtual pointer (wlr-virtual-pointer-unstable-v1) on the seat,
 * prints "ready", then reads commands from standard input, one a line:
 *   move X Y     the pointer to output pixel (X, Y) of a W x H layout
 *   down / up    the left button
 * and answers each with "ok" once the compositor has handled it. The size of
 * the layout is given as arguments: moyuan-wl-pointer W H.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <wayland-client.h>

/* The protocol's two interfaces, written out here (no generated code). */
extern const struct wl_interface zwlr_virtual_pointer_v1_interface;
static const struct wl_interface* types[] = {
    NULL, NULL, NULL, NULL, NULL, &wl_seat_interface, &zwlr_virtual_pointer_v1_interface,
};
static const struct wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", types + 5},
    {"destroy", "", types},
};
const struct wl_interface zwlr_virtual_pointer_manager_v1_interface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, NULL};
static const struct wl_message pointer_requests[] = {
    {"motion", "uff", types},       {"motion_absolute", "uuuuu", types}, {"button", "uuu", types},
    {"axis", "uuf", types},         {"frame", "", types},                {"axis_source", "u", types},
    {"axis_stop", "uu", types},     {"axis_discrete", "uufi", types},    {"destroy", "", types},
};
const struct wl_interface zwlr_virtual_pointer_v1_interface = {
    "zwlr_virtual_pointer_v1", 1, 9, pointer_requests, 0, NULL};

enum { kMotionAbsolute = 1, kButton = 2, kFrame = 4, kButtonLeft = 0x110 };

static struct wl_seat* seat;
static struct wl_proxy* manager;

static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, "wl_seat") == 0 && seat == NULL) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, "zwlr_virtual_pointer_manager_v1") == 0) {
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}

static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {Global, GlobalRemove};

static uint32_t Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: moyuan-wl-pointer WIDTH HEIGHT\n");
    return 2;
  }
  const uint32_t width = (uint32_t)atoi(argv[1]);
  const uint32_t height = (uint32_t)atoi(argv[2]);
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "moyuan-wl-pointer: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (seat == NULL || manager == NULL) {
    fprintf(stderr, "moyuan-wl-pointer: the compositor offers no virtual pointer\n");
    return 1;
  }
  struct wl_proxy* pointer =
      wl_proxy_marshal_constructor(manager, 0, &zwlr_virtual_pointer_v1_interface, seat, NULL);
  wl_display_roundtrip(display);
  puts("ready");
  fflush(stdout);

  char line[128];
  while (fgets(line, sizeof line, stdin) != NULL) {
    unsigned x = 0, y = 0;
    if (sscanf(line, "move %u %u", &x, &y) == 2) {
      wl_proxy_marshal(pointer, kMotionAbsolute, Now(), x, y, width, height);
    } else if (strncmp(line, "down", 4) == 0 || strncmp(line, "up", 2) == 0) {
      wl_proxy_marshal(pointer, kButton, Now(), (uint32_t)kButtonLeft, (uint32_t)(line[0] == 'd'));
    } else {
      fprintf(stderr, "moyuan-wl-pointer: unknown command %s", line);
      continue;
    }
    wl_proxy_marshal(pointer, kFrame);
    if (wl_display_roundtrip(display) < 0) return 1;
    puts("ok");
    fflush(stdout);
  }
  wl_display_disconnect(display);
  return 0;
}
