// AddFrame of a 1920 x 1080 24-bit BMP screenshot with thousands of colours
// (popularity palette, no dithering), as the recorder hands it over every
// 100 ms; and the reduction alone. Target: median at most 15 ms.
#include <cstdio>

#include "gif/color/color_reduction.h"
#include "gif/maker/maker_object.h"
#include "gif/picture/picture.h"
#include "moyuan/gif_maker.h"
#include "screen_content.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

const std::vector<std::uint8_t>& Screenshot() {
  static const std::vector<std::uint8_t> bmp = bench_content::DesktopBmp(kWidth, kHeight);
  return bmp;
}

void AddFrame(benchmark::State& state, bool dither) {
  const auto& bmp = Screenshot();
  moyuan::GifMaker maker;
  maker.Create({});
  moyuan::FrameInfo frame;
  frame.Dither = dither;
  for (auto _ : state) {
    if (!maker.AddFrame(frame, std::nullopt, moyuan::ByteView(bmp))) {
      state.SkipWithError(maker.GetError().c_str());
      break;
    }
    state.PauseTiming();
    maker.Reset();  // keep memory flat; the recorder keeps its frames
    state.ResumeTiming();
  }
}

void PopularityTable(benchmark::State& state) {
  moyuan::picture::TrueColorImage image;
  moyuan::picture::DecodePicture(Screenshot(), image);
  moyuan::detail::KeyCounts counts{};
  moyuan::detail::CountKeys(image, counts);
  std::size_t keys = 0;
  for (auto c : counts) keys += c != 0;
  for (auto _ : state) {
    moyuan::detail::PopularityTable table;
    moyuan::detail::MakePopularityTable(counts, table);
    benchmark::DoNotOptimize(table.index_of_key.data());
  }
  state.counters["keys"] = static_cast<double>(keys);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("add_frame/popularity", AddFrame, false)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("add_frame/dither", AddFrame, true)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("popularity_table", PopularityTable)->Unit(benchmark::kMillisecond)->UseRealTime();
  return bench_content::RunWithRatios(argc, argv);
}
