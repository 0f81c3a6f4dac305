// Ctrl+C and SIGTERM while a command writes: the half-written file goes,
// an existing output stays as it was, and the tool ends by the signal.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "moyuan/gif_maker.h"
#include "tests/cli/cli_support.h"
#include "tests/support/bmp_builder.h"

namespace moyuan::clitest {
namespace {

// A GIF that takes the optimiser a while: frames of noise, written to `path`.
void WriteNoisyAnimation(const std::string& path, int frames, int width, int height) {
  GifMaker maker;
  ASSERT_TRUE(maker.Create(AnimationInfo{}));
  // A fixed seed gives the same noise on every run; masking keeps 3, 3 and 2 bits of the three
  // components, so at most 8 x 8 x 4 = 256 colours appear.
  std::mt19937 random(7);
  for (int f = 0; f < frames; ++f) {
    const Bytes bmp = moyuan::testing::MakeBmp24(width, height, [&random](std::int32_t, std::int32_t) {
      const auto value = static_cast<std::uint32_t>(random());
      return moyuan::testing::BmpColor{static_cast<std::uint8_t>(value & 0xE0),
                                        static_cast<std::uint8_t>((value >> 8) & 0xE0),
                                        static_cast<std::uint8_t>((value >> 16) & 0xC0)};
    });
    FrameInfo info;
    info.DelayTime = 10;
    ASSERT_TRUE(maker.AddFrame(info, std::nullopt, ByteView(bmp))) << maker.GetError();
  }
  ASSERT_TRUE(maker.SaveGif(path)) << maker.GetError();
}

// Starts the tool with `args`, waits until a temporary file appears in
// `dir`, sends `signal` and returns the wait status; -1 when no temporary
// file appeared (the command finished or failed first).
int InterruptWhileWriting(const std::vector<std::string>& args, const std::string& dir, int signal) {
  // The watch is set before the fork, so a temporary file created by the child right after it
  // starts is not missed.
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || ::inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0) return -1;
  std::vector<std::string> argv{MOYUAN_BINARY_DIR "/cli/moyuan-gif"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // execv needs char* pointers; they point into argv, which outlives the call.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child's standard streams go to /dev/null, so the tool's messages stay out of the test
    // output.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  bool seen = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls in 100 ms steps for up to 20 seconds; a poll that times out just checks the deadline
  // again.
  while (!seen && std::chrono::steady_clock::now() < give_up) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    // Each event is a fixed header followed by len bytes of name, so the next event starts
    // sizeof(inotify_event) + len bytes on.
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && std::string(event->name).ends_with(".tmp")) seen = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  // Without a .tmp file no signal is sent, but the child is still reaped before returning -1.
  if (seen) ::kill(child, signal);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(watch);
  return seen ? status : -1;
}

using InterruptTest = CliTest;

TEST_F(InterruptTest, OptimizeLeavesNoTemporaryFileAndKeepsTheOldOutput) {
  WriteNoisyAnimation(Path("in.gif"), 12, 640, 480);
  struct Case {
    const char* name;
    int signal;
    bool output_existed;
  };
  const Case cases[] = {
      {"SIGINT, new output", SIGINT, false},
      {"SIGTERM, existing output", SIGTERM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An output that already exists must keep its bytes "earlier" after the interrupt.
    if (c.output_existed) WriteFile(Path("out.gif"), ToBytes("earlier"));
    const int status = InterruptWhileWriting({"optimize", Path("in.gif"), "-o", Path("out.gif")}, Dir(), c.signal);
    ASSERT_NE(status, -1) << "no temporary file appeared";
    // The tool must end by the signal itself, not by exit, so the wait status shows the signal
    // number.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "wait status " << status;
    if (c.output_existed) {
      // Only the input and the old output remain: the temporary file is gone and the output was
      // never replaced.
      EXPECT_EQ(ListFolder(Dir()), (std::vector<std::string>{"in.gif", "out.gif"}));
      EXPECT_EQ(ReadFile(Path("out.gif")), ToBytes("earlier"));
      ::unlink(Path("out.gif").c_str());
    } else {
      // With no earlier output, nothing but the input is left.
      EXPECT_EQ(ListFolder(Dir()), std::vector<std::string>{"in.gif"});
    }
  }
}

}  // namespace
}  // namespace moyuan::clitest
