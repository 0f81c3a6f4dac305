#!/usr/bin/env bash
# Recorder benchmark: the real `moyuan --record` path (capture, compose with
# the pointer, AddFrame) under a private Xvfb at 1920x1080 whose screen is
# kept busy with changing shapes and text, for the whole screen and for a
# 320x240 rectangle. Prints the median and worst cost of a tick and the
# memory held per frame, and how the two capture methods (XShm, GetImage)
# compare.
#
#   bench/recorder_bench.sh [SECONDS]        (default 10 seconds a recording)
#   BUILD=build-host bench/recorder_bench.sh (build folder, default build)
#
# Targets: whole screen median <= 40 ms a tick, 320x240 median <= 5 ms,
# memory about width x height bytes a frame.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build=${BUILD:-build}

# shellcheck source=bench/lib/recorder_setup.bash
. bench/lib/recorder_setup.bash
bench_build moyuan moyuan-x-helper moyuan-capture-bench
moyuan=$build/host/moyuan
capture=$build/host/moyuan-capture-bench
bench_scratch
bench_busy_display 1920 1080

echo "== capture alone (50 rounds each)"
"$capture" 50

run() {
  local title=$1 target=$2
  shift 2
  echo
  echo "== $title, $seconds s"
  local out
  out=$("$moyuan" --record --verbose "$@" --seconds "$seconds" -o "$work/out.gif")
  echo "$out"
  local median
  median=$(sed -n 's/^tick cost.*median \([0-9.]*\) ms.*/\1/p' <<<"$out")
  if awk -v m="$median" -v t="$target" 'BEGIN { exit !(m <= t) }'; then
    echo "target median <= $target ms: met"
  else
    echo "target median <= $target ms: NOT met"
  fi
  rm -f "$work/out.gif"
}

run "whole screen 1920x1080" 40
run "rectangle 320x240 at (800, 400)" 5 --rect 800,400,1120,640
