// Frame extraction: our GifReader's GetGifData of every frame against
// giflib's DGifSlurp (open, read and decode every frame) on the same 20-frame
// 1920 x 1080 files, screen content and noise. The "extract" cases load the
// file once beforehand; the "load_extract" cases time LoadGif as well, which
// like DGifSlurp reads the whole file. Prints giflib/ours time ratios.
#include <cstdlib>
#include <string>

#include "moyuan/gif_reader.h"
#include "reader_gif_files.h"

namespace {

// Frames are numbered from 1 to kFrames, as GetGifData takes them.
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr int kFrames = 20;

// Each TempFile's path is built at static initialisation from TMPDIR and the process id, and its
// destructor removes the file at exit; main writes both files before any benchmark runs.
reader_bench::TempFile screenFile("screen.gif");
reader_bench::TempFile noiseFile("noise.gif");

// Extracts all kFrames frames once; DoNotOptimize keeps each extracted BMP from being optimised
// away.
void Extract(benchmark::State& state, moyuan::GifReader& reader) {
  for (int frame = 1; frame <= kFrames; ++frame) {
    const moyuan::Bytes bmp = reader.GetGifData(frame);
    if (bmp.empty()) state.SkipWithError("extraction failed");
    benchmark::DoNotOptimize(bmp.data());
  }
}

// The frame-count check makes a run fail instead of quietly timing fewer than kFrames frames.
bool Load(moyuan::GifReader& reader, const reader_bench::TempFile* file) {
  return reader.Create() && reader.LoadGif(file->path()) && reader.GetGifInfo().FrameCount == kFrames;
}

// Loading happens once, outside the timed loop, so only GetGifData is measured; each iteration
// counts kFrames items.
void Ours(benchmark::State& state, const reader_bench::TempFile* file) {
  moyuan::GifReader reader;
  if (!Load(reader, file)) state.SkipWithError("load failed");
  for (auto _ : state) Extract(state, reader);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames);
}

// A fresh reader per iteration puts LoadGif, which reads the whole file, inside the timed loop,
// matching what DGifSlurp does.
void OursWithLoad(benchmark::State& state, const reader_bench::TempFile* file) {
  for (auto _ : state) {
    moyuan::GifReader reader;
    if (!Load(reader, file)) {
      state.SkipWithError("load failed");
      break;
    }
    Extract(state, reader);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames);
}

// Each iteration opens, slurps and closes the file, so giflib is always timed with its file read;
// one function serves both the extract and load_extract names.
void Giflib(benchmark::State& state, const reader_bench::TempFile* file) {
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file->path().c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount != kFrames) {
      state.SkipWithError("giflib failed");
      // DGifOpenFileName may return a handle even when the slurp fails, so it is closed before
      // leaving.
      if (gif) DGifCloseFile(gif, &error);
      break;
    }
    // Touching the last frame's raster keeps the decode from being optimised away.
    benchmark::DoNotOptimize(gif->SavedImages[kFrames - 1].RasterBits);
    DGifCloseFile(gif, &error);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames);
}

}  // namespace

int main(int argc, char** argv) {
  // Both files must exist before registration; if either fails to write, the program exits with 1
  // and nothing is timed.
  if (!reader_bench::WriteGif(screenFile.path(), reader_bench::DesktopFrames(kFrames, kWidth, kHeight), kWidth, kHeight) ||
      !reader_bench::WriteGif(noiseFile.path(), reader_bench::NoiseFrames(kFrames, kWidth, kHeight), kWidth, kHeight)) {
    std::fprintf(stderr, "cannot write the benchmark GIFs\n");
    return 1;
  }
  const struct {
    const char* name;
    const reader_bench::TempFile* file;
  } contents[] = {{"screen_20x1920x1080", &screenFile}, {"noise_20x1920x1080", &noiseFile}};
  for (const auto& content : contents) {
    for (const char* step : {"extract_", "load_extract_"}) {
      const std::string name = std::string(step) + content.name;
      // Only our side differs between the two steps: withLoad picks OursWithLoad, otherwise Ours.
      const bool withLoad = std::string(step) == "load_extract_";
      // The "ours/" and "giflib_slurp/" names share one suffix, e.g.
      // "extract_screen_20x1920x1080", which is how RunWithRatios pairs them for its ratio lines;
      // UseRealTime reports wall time.
      benchmark::RegisterBenchmark(("ours/" + name).c_str(), withLoad ? OursWithLoad : Ours, content.file)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("giflib_slurp/" + name).c_str(), Giflib, content.file)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return bench_content::RunWithRatios(argc, argv);
}
