// moyuan-capture-bench [ROUNDS]: how long one screen capture (into BMP bytes)
// takes through MIT-SHM and through plain GetImage, for the whole screen and
// for a 320 x 240 area. Run it on the display to measure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/x11/screen_grabber.h"
#include "host/session/tick_stats.h"
#include "host/x11/x11_connection.h"

namespace {

using moyuan::host::ScreenGrabber;
using moyuan::host::TickStats;

// Times `rounds` captures of one area with the method the grabber currently uses. It prints the
// median and the worst duration in milliseconds, and the byte count of the last capture.
void Measure(ScreenGrabber& grabber, const char* method, int rounds, int x, int y, int width,
             int height) {
  TickStats stats;
  std::size_t bytes = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // The clock covers the whole round trip: the request, the server's answer and the conversion
    // into BMP bytes.
    bytes = grabber.Capture(x, y, width, height).size();
    stats.Add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("%-8s %4dx%-4d  median %7.2f ms  worst %7.2f ms  (%zu bytes)\n", method, width, height,
              stats.Median(), stats.Worst(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument means 50 rounds; std::atoi gives 0 for text that is not a number, which
  // leads to the usage message and exit code 2.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: moyuan-capture-bench [ROUNDS]\n");
    return 2;
  }
  std::string error;
  auto x11 = moyuan::host::X11Connection::Open(error);
  if (!x11) {
    std::fprintf(stderr, "moyuan-capture-bench: %s\n", error.c_str());
    return 1;
  }
  ScreenGrabber grabber(*x11);
  const moyuan::app::Size screen = x11->ScreenSize();
  // The small area is 320 x 240 at (100, 100), shrunk and moved so that it stays on the screen: on
  // a 300 x 200 screen it becomes 300 x 200 at (0, 0).
  const int small_w = std::min(320, screen.width);
  const int small_h = std::min(240, screen.height);
  const int small_x = std::min(100, screen.width - small_w);
  const int small_y = std::min(100, screen.height - small_h);
  for (const auto method : {ScreenGrabber::Method::kShm, ScreenGrabber::Method::kGetImage}) {
    const char* name = method == ScreenGrabber::Method::kShm ? "XShm" : "GetImage";
    // UseMethod refuses kShm only when the segment probe failed at construction; the switch is
    // what makes the second pair of measurements use GetImage.
    if (!grabber.UseMethod(method)) {
      std::printf("%-8s not available on this display\n", name);
      continue;
    }
    Measure(grabber, name, rounds, 0, 0, screen.width, screen.height);
    Measure(grabber, name, rounds, small_x, small_y, small_w, small_h);
  }
  return 0;
}
