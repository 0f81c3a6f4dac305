// The X11 screen grabber against a real Xvfb: a picture asked for ahead (at
// the end of one recording tick, for the next) is the screen as it was when
// asked, and is used only by a capture of the same area soon after; any
// other capture reads the screen as it is, never a stale answer.
#include "host/x11/screen_grabber.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "host/x11/x11_connection.h"

namespace moyuan::host {
namespace {

// A private Xvfb of 320 x 240 for this test program, made $DISPLAY.
class PrivateXvfb {
 public:
  PrivateXvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) {
      display_ = ":" + number;
      ::setenv("DISPLAY", display_.c_str(), 1);
    }
  }
  ~PrivateXvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Running() const { return !display_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Paints the whole root window one colour (0xRRGGBB).
void Paint(X11Connection& x11, std::uint32_t color) {
  xcb_connection_t* conn = x11.Get();
  xcb_change_window_attributes(conn, x11.Root(), XCB_CW_BACK_PIXEL, &color);
  xcb_clear_area(conn, 0, x11.Root(), 0, 0, 0, 0);
  xcb_flush(conn);
}

// The colour (0xRRGGBB) of the top-left pixel of a 24-bit BMP; ~0 when none.
std::uint32_t TopLeft(const Bytes& bmp, std::int32_t height) {
  if (bmp.size() < 54) return ~0u;
  const std::size_t width = bmp[18] | std::size_t{bmp[19]} << 8;
  const std::size_t stride = (width * 3 + 3) / 4 * 4;
  const std::size_t at = 54 + stride * static_cast<std::size_t>(height - 1);  // rows bottom-up
  if (bmp.size() < at + 3) return ~0u;
  return std::uint32_t{bmp[at + 2]} << 16 | std::uint32_t{bmp[at + 1]} << 8 | bmp[at];
}

TEST(ScreenGrabber, APictureAskedAheadIsUsedOnlyFreshAndForItsOwnArea) {
  PrivateXvfb xvfb;
  ASSERT_TRUE(xvfb.Running()) << "Xvfb did not start (scripts/install-deps.sh installs it)";
  std::string error;
  const std::unique_ptr<X11Connection> x11 = X11Connection::Open(error);
  ASSERT_NE(x11, nullptr) << error;
  ScreenGrabber grabber(*x11);
  ASSERT_TRUE(grabber.ShmAvailable()) << "a local Xvfb offers MIT-SHM";
  using namespace std::chrono_literals;
  constexpr std::uint32_t kRed = 0xff0000, kBlue = 0x0000ff, kGreen = 0x00ff00, kGray = 0x808080;
  const auto capture = [&](std::int32_t x) { return TopLeft(grabber.Capture(x, 10, 64, 48), 48); };

  for (const auto method : {ScreenGrabber::Method::kShm, ScreenGrabber::Method::kGetImage}) {
    SCOPED_TRACE(method == ScreenGrabber::Method::kShm ? "shared memory" : "GetImage");
    ASSERT_TRUE(grabber.UseMethod(method));
    Paint(*x11, kRed);
    EXPECT_EQ(capture(10), kRed);

    // The server answers requests in order: the picture asked ahead shows
    // the screen before the blue that was painted after it.
    grabber.AskAhead(10, 10, 64, 48, 250ms);
    EXPECT_TRUE(grabber.HasAhead(10, 10, 64, 48));
    EXPECT_FALSE(grabber.HasAhead(11, 10, 64, 48));
    Paint(*x11, kBlue);
    EXPECT_EQ(capture(10), kRed);
    EXPECT_FALSE(grabber.HasAhead(10, 10, 64, 48)) << "an answer is used once";
    EXPECT_EQ(capture(10), kBlue);

    // Another area reads the screen now and throws the answer away.
    grabber.AskAhead(10, 10, 64, 48, 250ms);
    Paint(*x11, kGreen);
    EXPECT_EQ(capture(11), kGreen);
    EXPECT_EQ(capture(10), kGreen);

    // Too old: read now.
    grabber.AskAhead(10, 10, 64, 48, 50ms);
    Paint(*x11, kGray);
    std::this_thread::sleep_for(120ms);
    EXPECT_FALSE(grabber.HasAhead(10, 10, 64, 48));
    EXPECT_EQ(capture(10), kGray);

    // Dropped (the recording stopped): nothing stale comes back later.
    grabber.AskAhead(10, 10, 64, 48, 250ms);
    grabber.DropAhead();
    Paint(*x11, kRed);
    EXPECT_EQ(capture(10), kRed);
  }
}

}  // namespace
}  // namespace moyuan::host
