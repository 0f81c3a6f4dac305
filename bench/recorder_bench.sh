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

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOYUAN_WERROR=ON >/dev/null
fi
cmake --build "$build" --target moyuan moyuan-x-helper moyuan-capture-bench >/dev/null

moyuan=$build/host/moyuan
helper=$build/host/e2e/moyuan-x-helper
capture=$build/host/moyuan-capture-bench
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private display on a free number.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 -u "$fd" number || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
unset XAUTHORITY

"$helper" busy 1920 1080 &
pids+=($!)
sleep 1
"$helper" move 700 500

echo "== capture alone (50 rounds each)"
"$capture" 50

run() {
  local title=$1 target=$2
  shift 2
  echo
  echo "== $title, $seconds s"
  local out
  out=$("$moyuan" --record "$@" --seconds "$seconds" -o "$work/out.gif")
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
