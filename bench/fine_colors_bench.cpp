// The fine colour reduction of one 1280 x 720 screen picture with thousands
// of colours (bench_content::DesktopBmp), against the popularity reduction of
// the same picture: a first frame (a palette made for it), a frame after the
// same picture (the palette kept), and the step that must run in frame order
// (choosing the palette) alone. The picture is decoded once, outside the
// timing. Target: a few milliseconds a frame.
#include "gif/color/color_reduction.h"
#include "gif/color/fine_colors.h"
#include "gif/maker/maker_object.h"
#include "gif/picture/picture.h"
#include "screen_content.h"

namespace {

namespace d = moyuan::detail;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

const moyuan::picture::TrueColorImage& Picture() {
  static const std::vector<std::uint8_t> bmp = bench_content::DesktopBmp(kWidth, kHeight);
  static const moyuan::picture::TrueColorImage image = [] {
    moyuan::picture::TrueColorImage decoded;
    moyuan::picture::DecodePicture(bmp, decoded);
    return decoded;
  }();
  return image;
}

void Popularity(benchmark::State& state) {
  d::FrameBitmap bitmap = d::FrameBitmap::Make8Bit(kWidth, kHeight);
  for (auto _ : state) {
    d::ReduceColors(Picture(), false, bitmap);
    benchmark::DoNotOptimize(bitmap.Rows());
  }
}

// `kept`: the palette of the frame before serves this one.
void Fine(benchmark::State& state, bool kept) {
  d::FrameBitmap bitmap = d::FrameBitmap::Make8Bit(kWidth, kHeight);
  d::FinePalettePtr previous;
  if (kept) {
    d::FineAnalysis first;
    d::AnalyzeFine(Picture(), first);
    d::FineChoice choice;
    d::ChooseFine(first, nullptr, choice);
    previous = choice.palette;
  }
  std::size_t colors = 0;
  for (auto _ : state) {
    d::FineAnalysis analysis;
    d::AnalyzeFine(Picture(), analysis);
    d::FineChoice choice;
    d::ChooseFine(analysis, previous, choice);
    d::MapFine(analysis, choice, bitmap);
    benchmark::DoNotOptimize(bitmap.Rows());
    if (kept && choice.palette != previous) state.SkipWithError("the palette was not kept");
    colors = analysis.colors.size();
  }
  state.counters["colours"] = static_cast<double>(colors);
}

// ChooseFine alone, as the ordered step of the prepared frames.
void Choose(benchmark::State& state, bool kept) {
  d::FineAnalysis analysis;
  d::AnalyzeFine(Picture(), analysis);
  d::FinePalettePtr previous;
  if (kept) {
    d::FineChoice choice;
    d::ChooseFine(analysis, nullptr, choice);
    previous = choice.palette;
  }
  for (auto _ : state) {
    d::FineChoice choice;
    d::ChooseFine(analysis, previous, choice);
    benchmark::DoNotOptimize(choice.palette.get());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("reduce_720p/popularity", Popularity)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("reduce_720p/fine_new_palette", Fine, false)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("reduce_720p/fine_palette_kept", Fine, true)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("choose_720p/new_palette", Choose, false)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("choose_720p/palette_kept", Choose, true)->Unit(benchmark::kMillisecond)->UseRealTime();
  return bench_content::RunWithRatios(argc, argv);
}
