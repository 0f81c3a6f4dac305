#!/usr/bin/env bash
# Every benchmark in one run, the peers side by side and the ratios printed:
# the library benchmarks (Google Benchmark, optimised build in build-bench:
# LZW encoding and decoding against giflib, AddFrame, picture decoding,
# edit-and-save against gifsicle), `moyuan-gif make` against gifsicle,
# ImageMagick and ffmpeg, the colour modes' quality, size and time against
# ffmpeg's palettes (fine_colors.sh), the recorder's tick cost under Xvfb, and
# its tick cost on Wayland (the portal and PipeWire, headless sway) beside X11's.
#
#   bench/run.sh [name-filter]      e.g. bench/run.sh lzw
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOYUAN_BUILD_BENCH=ON \
      -DMOYUAN_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench
filter="${1:-}"

for exe in build-bench/bench/bench_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  echo "=== $name"
  "$exe" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done

for script in bench/*.sh; do
  name=$(basename "$script" .sh)
  [ "$name" = run ] && continue
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  echo "=== $name"
  case "$name" in
    recorder_bench | recorder_long_bench | real_time_bench | wayland_bench) scripts/build.sh && BUILD=build bash "$script" ;;  # needs the test helpers
    *) MOYUAN_BUILD_DIR=build-bench bash "$script" ;;
  esac
done
