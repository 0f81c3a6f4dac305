// Saving a long recording kept in a spool file: SaveGif assembles the GIF
// from the spool without compressing anything, so it should run near the
// speed of copying the file. The spool holds 1920 x 1080 screen frames,
// about SPOOL_MB megabytes (default 1024). Target: 1 GB saved in at most 5 s.
// The peer is a plain copy of the spool file (ratio copy / ours).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gif/maker/maker_object.h"
#include "gif/util/object_access.h"
#include "moyuan/gif_maker.h"
#include "screen_content.h"

namespace {

struct SpoolFixture {
  std::string folder;
  moyuan::GifMaker maker;
  std::uint64_t bytes = 0;

  SpoolFixture() {
    char name[] = "/var/tmp/moyuan-spool-bench-XXXXXX";
    folder = ::mkdtemp(name) != nullptr ? name : "/var/tmp";
    const char* env = std::getenv("SPOOL_MB");
    const std::uint64_t target = (env != nullptr ? std::strtoull(env, nullptr, 10) : 1024) << 20;
    maker.Create({});
    maker.SpoolTo(folder + "/rec.spool");
    // One frame made ready, then stored again and again (screen content that
    // changes little compresses to a few hundred KB; noise is added so a
    // frame is about 2 MB, as a busy screen can be).
    std::vector<std::uint8_t> bmp = bench_content::DesktopBmp(1920, 1080);
    for (std::size_t i = 54; i < bmp.size(); i += 7) bmp[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    moyuan::PreparedFrame prepared;
    std::string error;
    moyuan::GifMaker::PrepareFrame({}, std::nullopt, moyuan::ByteView(bmp), prepared, error);
    moyuan::GifMaker::EncodeAhead(prepared, false);
    moyuan::GifMaker one;
    one.Create({});
    one.AddPreparedFrame(std::move(prepared));
    const moyuan::detail::StoredFrame model = moyuan::detail::ObjectOf(one)->frames[0];
    auto& object = const_cast<moyuan::detail::GifMakerObject&>(*moyuan::detail::ObjectOf(maker));
    while (bytes < target) {
      moyuan::detail::StoredFrame frame = model;
      if (!object.AppendFrame(moyuan::detail::ObjectOf(one)->records[0], frame, error)) {
        std::fprintf(stderr, "spool: %s\n", error.c_str());
        break;
      }
      bytes += model.image.size() + 800;
    }
    if (object.Width == 0) {
      object.Width = model.width;
      object.Depth = model.height;
    }
  }
  ~SpoolFixture() {
    maker.Clear();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

SpoolFixture& Fixture() {
  static SpoolFixture fixture;
  return fixture;
}

void SaveFromSpool(benchmark::State& state) {
  SpoolFixture& f = Fixture();
  const std::string out = f.folder + "/out.gif";
  for (auto _ : state) {
    if (!f.maker.SaveGif(out)) {
      state.SkipWithError(f.maker.GetError().c_str());
      break;
    }
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(out)) / (1 << 20);
  state.counters["frames"] = static_cast<double>(f.maker.FrameCount());
  std::filesystem::remove(out);
}

void CopySpool(benchmark::State& state) {
  SpoolFixture& f = Fixture();
  const std::string out = f.folder + "/copy.spool";
  for (auto _ : state) {
    std::filesystem::copy_file(f.maker.SpoolPath(), out, std::filesystem::copy_options::overwrite_existing);
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(out)) / (1 << 20);
  std::filesystem::remove(out);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("ours/save_spool", SaveFromSpool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  benchmark::RegisterBenchmark("copy/save_spool", CopySpool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  return bench_content::RunWithRatios(argc, argv);
}
