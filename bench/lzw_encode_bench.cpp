// LZW compression of one 1920 x 1080 8-bit frame, ours against giflib's
// EGifPutLine on the same indices, both writing to memory. Screen-like
// content and random noise. Prints giflib/ours time ratios at the end.
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "gif/format/byte_output.h"
#include "gif/format/lzw_encoder.h"
#include "screen_content.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// Our encoder reads bottom-up rows: store image row y at row height-1-y.
std::vector<std::uint8_t> BottomUp(const std::vector<std::uint8_t>& top_first) {
  // Sized from the input, which must hold kWidth * kHeight indices.
  std::vector<std::uint8_t> rows(top_first.size());
  // For example, image row 0 is copied to offset 1079 * 1920, and row 1079 to offset 0.
  for (std::uint32_t y = 0; y < kHeight; ++y)
    std::memcpy(&rows[static_cast<std::size_t>(kHeight - 1 - y) * kWidth], &top_first[static_cast<std::size_t>(y) * kWidth],
                kWidth);
  return rows;
}

void Ours(benchmark::State& state, const std::vector<std::uint8_t>& top_first) {
  const std::vector<std::uint8_t> rows = BottomUp(top_first);
  // Built once, outside the timed loop, so that only encoding is measured.
  const moyuan::detail::PixelRows pixels{rows.data(), kWidth, kWidth, kHeight, 8};
  moyuan::detail::MemoryOutput out;
  // 4 MiB exceeds the 1920 * 1080 raw frame, so even noise should not make the vector grow inside
  // the timing.
  out.bytes.reserve(4 << 20);
  for (auto _ : state) {
    // clear keeps the reserved capacity for the next iteration.
    out.bytes.clear();
    moyuan::detail::ImageDataSink sink(out);
    // A failure at Allocate, at encoding or at Flush skips the benchmark with an error.
    if (!sink.Allocate() || moyuan::detail::EncodeImageData(pixels, false, sink) != moyuan::detail::EncodeStatus::Ok ||
        !sink.Flush()) {
      state.SkipWithError("encoding failed");
      break;
    }
    benchmark::DoNotOptimize(out.bytes.data());
  }
  // Reports the last iteration's output size, so the compressed sizes can be set beside giflib's.
  state.counters["bytes"] = static_cast<double>(out.bytes.size());
}

// giflib's output callback. UserData is the vector given to EGifOpen, and returning the full
// length tells giflib that every byte was written.
int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + length);
  return length;
}

void Giflib(benchmark::State& state, const std::vector<std::uint8_t>& top_first) {
  std::vector<GifColorType> colors(256);
  // Any 256-entry map will do here; its size gives the 8-bit indices that are encoded.
  for (int i = 0; i < 256; ++i) colors[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(i), 0};
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4 << 20);
  std::vector<GifPixelType> line(kWidth);
  for (auto _ : state) {
    bytes.clear();
    int error = 0;
    // The file is opened and closed in every iteration, so giflib's header and setup cost is
    // timed, just as the sink setup is timed for ours.
    GifFileType* gif = EGifOpen(&bytes, AppendToVector, &error);
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    bool ok = gif != nullptr && map != nullptr &&
              EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
    // giflib takes rows top-down, straight from the input, unlike the bottom-up copy our encoder
    // needs.
    for (std::uint32_t y = 0; ok && y < kHeight; ++y) {
      // EGifPutLine takes a non-const line; copying a row costs little.
      std::memcpy(line.data(), &top_first[static_cast<std::size_t>(y) * kWidth], kWidth);
      ok = EGifPutLine(gif, line.data(), kWidth) == GIF_OK;
    }
    GifFreeMapObject(map);
    // Closing is inside the timing because it finishes writing the file.
    if (gif != nullptr) EGifCloseFile(gif, &error);
    if (!ok) {
      state.SkipWithError("giflib failed");
      break;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Generated once, before any benchmark runs, so generating the content is never timed.
  static const std::vector<std::uint8_t> screen = bench_content::DesktopIndices(kWidth, kHeight);
  static const std::vector<std::uint8_t> noise = bench_content::NoiseIndices(kWidth, kHeight);
  for (auto* b : {benchmark::RegisterBenchmark("ours/screen", Ours, screen),
                  benchmark::RegisterBenchmark("giflib/screen", Giflib, screen),
                  benchmark::RegisterBenchmark("ours/noise", Ours, noise),
                  benchmark::RegisterBenchmark("giflib/noise", Giflib, noise)})
    b->Unit(benchmark::kMillisecond)->UseRealTime();
  return bench_content::RunWithRatios(argc, argv);
}
