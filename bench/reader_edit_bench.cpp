// Editing one setting of an ~8 MB GIF and saving it: our GifReader (LoadGif,
// SetFrameInfo of one frame, SaveGif) against `gifsicle --delay` on the same
// file, both as wall time. Prints gifsicle/ours time ratios at the end.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "moyuan/gif_reader.h"
#include "reader_gif_files.h"

extern char** environ;

namespace {

reader_bench::TempFile input("edit-in.gif");
reader_bench::TempFile oursOut("edit-ours.gif");
reader_bench::TempFile peerOut("edit-gifsicle.gif");

// 18 frames of 1024 x 600: desktop-like content and noise mixed, about 8 MB.
bool MakeInput() {
  std::vector<reader_bench::Frame> frames;
  const auto desktop = reader_bench::DesktopFrames(9, 1024, 600);
  const auto noise = reader_bench::NoiseFrames(9, 1024, 600);
  for (int i = 0; i < 9; ++i) {
    frames.push_back(desktop[static_cast<std::size_t>(i)]);
    frames.push_back(noise[static_cast<std::size_t>(i)]);
  }
  return reader_bench::WriteGif(input.path(), frames, 1024, 600);
}

void Ours(benchmark::State& state) {
  for (auto _ : state) {
    moyuan::GifReader reader;
    moyuan::FrameInfo frame;
    bool ok = reader.Create() && reader.LoadGif(input.path());
    if (ok) {
      frame = reader.GetFrameInfo(1).value();
      frame.DelayTime = 25;
      ok = reader.SetFrameInfo(frame, 1) && reader.SaveGif(oursOut.path());
    }
    if (!ok) {
      state.SkipWithError(reader.GetError().c_str());
      break;
    }
  }
}

void Gifsicle(benchmark::State& state) {
  const std::string in = input.path(), out = peerOut.path();
  for (auto _ : state) {
    const char* argv[] = {"gifsicle", "--delay", "25", in.c_str(), "-o", out.c_str(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "gifsicle", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("gifsicle failed");
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!MakeInput()) {
    std::fprintf(stderr, "cannot write the benchmark GIF\n");
    return 1;
  }
  struct stat st {};
  ::stat(input.path().c_str(), &st);
  std::printf("input: %.1f MB\n", static_cast<double>(st.st_size) / (1 << 20));
  benchmark::RegisterBenchmark("ours/delay_one_frame", Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("gifsicle/delay_one_frame", Gifsicle)->Unit(benchmark::kMillisecond)->UseRealTime();
  return bench_content::RunWithRatios(argc, argv);
}
