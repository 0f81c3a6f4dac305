// moyuan-x-helper: small X jobs for the end-to-end tests and the benchmark.
//
//   pattern              tile the root window with the test pattern (see
//                        PatternColor) and exit; the pattern stays
//   busy W H             keep a W x H window at (0, 0) full of changing
//                        shapes and text, redrawn about 25 times a second
//   move X Y             move the pointer (XTest)
//   down | up            press or release the left mouse button (XTest)
//   click X Y            move there, press and release
//   right-click X Y      the same with the right button
//   keylog X Y           map a 20 x 20 window at (X, Y), give it the focus,
//                        print "ready", then one line "key NAME" per press
//   grab-key NAME        grab the key on the root window (no modifiers),
//                        print "grabbed" or "refused", then "key NAME" per press
//   close WINDOW         ask a window to close (WM_DELETE_WINDOW)
//   card X Y W H         map a W x H window at (X, Y): white, with a black
//                        block of W / 3 x H / 3 at (8, 8),
//                        print "window ID" (hex); it goes when the helper does
//   tray X Y             be the system tray (XEmbed): a 24 x 24 window at
//                        (X, Y), print "ready"; dock each icon there and
//                        print "docked", print "undocked" when it goes
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The test pattern: 16 x 16 blocks in eight colours, colour index
// (x / 16 + 3 * (y / 16)) % 8. It repeats every 128 pixels both ways.
constexpr unsigned long kColors[8] = {0xe62828, 0x28b43c, 0x2850dc, 0xf0c81e,
                                       0xc832c8, 0x28c8d2, 0xfa8214, 0x787878};

unsigned long PatternColor(int x, int y) { return kColors[(x / 16 + 3 * (y / 16)) % 8]; }

int Usage() {
  std::fprintf(stderr, "usage: moyuan-x-helper pattern | busy W H | move X Y | down | up | click X Y |"
                       " keylog X Y | grab-key NAME | close WINDOW | tray X Y | card X Y W H\n");
  return 2;
}

int Pattern(Display* dpy) {
  const int screen = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, screen);
  const Pixmap tile = XCreatePixmap(dpy, root, 128, 128, static_cast<unsigned>(DefaultDepth(dpy, screen)));
  GC gc = XCreateGC(dpy, tile, 0, nullptr);
  for (int by = 0; by < 8; ++by) {
    for (int bx = 0; bx < 8; ++bx) {
      XSetForeground(dpy, gc, PatternColor(bx * 16, by * 16));
      XFillRectangle(dpy, tile, gc, bx * 16, by * 16, 16, 16);
    }
  }
  XSetWindowBackgroundPixmap(dpy, root, tile);
  XClearWindow(dpy, root);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, tile);  // the root window keeps its own reference
  XSync(dpy, False);
  return 0;
}

int Busy(Display* dpy, int width, int height) {
  const int screen = DefaultScreen(dpy);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = BlackPixel(dpy, screen);
  const Window win = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
  XMapRaised(dpy, win);
  GC gc = XCreateGC(dpy, win, 0, nullptr);
  unsigned seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int frame = 0;; ++frame) {
    // A gradient background that drifts, many coloured boxes, and text.
    for (int band = 0; band < height; band += 8) {
      const unsigned v = static_cast<unsigned>((band + frame * 3) % 256);
      XSetForeground(dpy, gc, (v << 16) | ((255 - v) << 8) | ((v * 7) & 0xff));
      XFillRectangle(dpy, win, gc, 0, band, static_cast<unsigned>(width), 8);
    }
    for (int i = 0; i < 400; ++i) {
      XSetForeground(dpy, gc, next() & 0xffffff);
      XFillRectangle(dpy, win, gc, static_cast<int>(next() % static_cast<unsigned>(width)),
                     static_cast<int>(next() % static_cast<unsigned>(height)), 8 + next() % 120, 8 + next() % 80);
    }
    XSetForeground(dpy, gc, WhitePixel(dpy, screen));
    for (int y = 20; y < height; y += 40) {
      const std::string text = "frame " + std::to_string(frame) + " line " + std::to_string(y) +
                               " the quick brown fox jumps over the lazy dog";
      XDrawString(dpy, win, gc, (frame * 5) % 200, y, text.c_str(), static_cast<int>(text.size()));
    }
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

void Move(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XSync(dpy, False);
}

void Button(Display* dpy, bool down, unsigned button = 1) {
  XTestFakeButtonEvent(dpy, button, down ? True : False, CurrentTime);
  XSync(dpy, False);
}

void PrintLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string KeyName(Display* dpy, unsigned keycode) {
  const KeySym sym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(keycode), 0, 0);
  const char* name = XKeysymToString(sym);
  return name ? name : std::to_string(keycode);
}

int KeyLog(Display* dpy, int x, int y) {
  const int screen = DefaultScreen(dpy);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = WhitePixel(dpy, screen);
  attrs.event_mask = KeyPressMask | StructureNotifyMask;
  const Window win = XCreateWindow(dpy, RootWindow(dpy, screen), x, y, 20, 20, 0, CopyFromParent,
                                   InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
  XMapRaised(dpy, win);
  for (XEvent ev;;) {
    XNextEvent(dpy, &ev);
    if (ev.type == MapNotify) break;
  }
  XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
  XSync(dpy, False);
  PrintLine("ready");
  for (XEvent ev;;) {
    XNextEvent(dpy, &ev);
    if (ev.type == KeyPress) PrintLine("key " + KeyName(dpy, ev.xkey.keycode));
  }
}

int GrabKey(Display* dpy, const char* name) {
  const KeySym sym = XStringToKeysym(name);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
  if (code == 0) {
    PrintLine("refused");
    return 1;
  }
  static bool refused = false;
  XSetErrorHandler([](Display*, XErrorEvent*) -> int {
    refused = true;
    return 0;
  });
  const Window root = DefaultRootWindow(dpy);
  XGrabKey(dpy, code, 0, root, True, GrabModeAsync, GrabModeAsync);
  XSync(dpy, False);
  PrintLine(refused ? "refused" : "grabbed");
  if (refused) return 1;
  for (XEvent ev;;) {
    XNextEvent(dpy, &ev);
    if (ev.type == KeyPress) PrintLine("key " + KeyName(dpy, ev.xkey.keycode));
  }
}

// A window whose every pixel is known without reading the screen: the X
// server paints both backgrounds itself, wherever the window is moved.
int Card(Display* dpy, int x, int y, int width, int height) {
  const int screen = DefaultScreen(dpy);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = 0xffffff;
  attrs.event_mask = StructureNotifyMask;
  const Window card = XCreateWindow(dpy, RootWindow(dpy, screen), x, y, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWBackPixel | CWEventMask, &attrs);
  attrs.background_pixel = 0x000000;
  const Window block = XCreateWindow(dpy, card, 8, 8, static_cast<unsigned>(width / 3), static_cast<unsigned>(height / 3),
                                     0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attrs);
  XMapWindow(dpy, block);
  XMapRaised(dpy, card);
  for (XEvent ev;;) {
    XNextEvent(dpy, &ev);
    if (ev.type == MapNotify && ev.xmap.window == card) break;
  }
  XSync(dpy, False);
  char id[32];
  std::snprintf(id, sizeof id, "window 0x%lx", card);
  PrintLine(id);
  for (XEvent ev;;) XNextEvent(dpy, &ev);
}

int Close(Display* dpy, Window win) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, win, False, NoEventMask, &ev);
  XSync(dpy, False);
  return 0;
}

// A minimal system tray after the freedesktop.org tray protocol: owns the
// selection _NET_SYSTEM_TRAY_S<screen>, announces itself with MANAGER, and
// takes the icon windows that ask to dock into its own window.
int Tray(Display* dpy, int x, int y) {
  const int screen = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, screen);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = WhitePixel(dpy, screen);
  attrs.event_mask = SubstructureNotifyMask;
  const Window tray = XCreateWindow(dpy, root, x, y, 24, 24, 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
  XMapRaised(dpy, tray);
  const Atom selection = XInternAtom(dpy, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
  const Atom opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
  XSetSelectionOwner(dpy, selection, tray, CurrentTime);
  if (XGetSelectionOwner(dpy, selection) != tray) {
    PrintLine("refused");
    return 1;
  }
  XEvent manager{};
  manager.xclient.type = ClientMessage;
  manager.xclient.window = root;
  manager.xclient.message_type = XInternAtom(dpy, "MANAGER", False);
  manager.xclient.format = 32;
  manager.xclient.data.l[0] = CurrentTime;
  manager.xclient.data.l[1] = static_cast<long>(selection);
  manager.xclient.data.l[2] = static_cast<long>(tray);
  XSendEvent(dpy, root, False, StructureNotifyMask, &manager);
  XSync(dpy, False);
  PrintLine("ready");
  Window docked = None;
  for (XEvent ev;;) {
    XNextEvent(dpy, &ev);
    if (ev.type == ClientMessage && ev.xclient.message_type == opcode && ev.xclient.data.l[1] == 0) {
      docked = static_cast<Window>(ev.xclient.data.l[2]);
      XReparentWindow(dpy, docked, tray, 0, 0);
      XResizeWindow(dpy, docked, 24, 24);
      XMapRaised(dpy, docked);
      XSync(dpy, False);
      PrintLine("docked");
    } else if ((ev.type == DestroyNotify && ev.xdestroywindow.window == docked) ||
               (ev.type == UnmapNotify && ev.xunmap.window == docked)) {
      docked = None;
      PrintLine("undocked");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "moyuan-x-helper: cannot open the display\n");
    return 1;
  }
  const auto arg = [&](int i) { return i < argc ? std::atoi(argv[i]) : 0; };
  int rc = 0;
  if (command == "pattern") {
    rc = Pattern(dpy);
  } else if (command == "busy" && argc == 4) {
    rc = Busy(dpy, arg(2), arg(3));
  } else if (command == "move" && argc == 4) {
    Move(dpy, arg(2), arg(3));
  } else if (command == "down" || command == "up") {
    Button(dpy, command == "down");
  } else if (command == "click" && argc == 4) {
    Move(dpy, arg(2), arg(3));
    Button(dpy, true);
    Button(dpy, false);
  } else if (command == "right-click" && argc == 4) {
    Move(dpy, arg(2), arg(3));
    Button(dpy, true, 3);
    Button(dpy, false, 3);
  } else if (command == "keylog" && argc == 4) {
    rc = KeyLog(dpy, arg(2), arg(3));
  } else if (command == "grab-key" && argc == 3) {
    rc = GrabKey(dpy, argv[2]);
  } else if (command == "tray" && argc == 4) {
    rc = Tray(dpy, arg(2), arg(3));
  } else if (command == "card" && argc == 6) {
    rc = Card(dpy, arg(2), arg(3), arg(4), arg(5));
  } else if (command == "close" && argc == 3) {
    rc = Close(dpy, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
  } else {
    rc = Usage();
  }
  XCloseDisplay(dpy);
  return rc;
}
