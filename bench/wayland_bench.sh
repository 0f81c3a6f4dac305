#!/usr/bin/env bash
# Wayland capture benchmark beside X11: the real `moyuan --record` path
# (capture, compose, AddFrame) for the whole 1280x720 screen and for a
# 320x240 rectangle, on a private Xvfb (X11: XShm) and on a private headless
# sway session (Wayland: the screen-cast portal and PipeWire, see
# tests/wayland/sway_session.sh), with something changing on screen in both.
# Prints the median and worst tick cost and how many of the 10 frames a
# second were taken, then the Wayland/X11 ratios.
#
#   bench/wayland_bench.sh [SECONDS]        (default 10 seconds a recording)
#   BUILD=build-host bench/wayland_bench.sh (build folder, default build)
#
# Targets on Wayland: whole screen median <= 40 ms a tick, 320x240 median
# <= 5 ms, at least 95 % of the 10 frames a second taken.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build=${BUILD:-build}
# shellcheck source=bench/lib/recorder_setup.bash
. bench/lib/recorder_setup.bash
bench_build moyuan moyuan-x-helper moyuan-changing-window moyuan_screencopy_shim
build=$(cd "$build" && pwd)
moyuan=$build/host/moyuan
bench_scratch
chmod 0777 "$work"

# One recording: prints "NAME median worst frames".
cat >"$work/measure.sh" <<'INNER'
measure() {
  local name=$1
  shift
  local out
  out=$("$MOYUAN" --record --verbose "$@" --seconds "$MOYUAN_BENCH_SECONDS" -o "$MOYUAN_BENCH_WORK/$name.gif")
  rm -f "$MOYUAN_BENCH_WORK/$name.gif"
  local median worst frames
  median=$(sed -n 's/^tick cost.*median \([0-9.]*\) ms.*/\1/p' <<<"$out")
  worst=$(sed -n 's/^tick cost.*worst \([0-9.]*\) ms.*/\1/p' <<<"$out")
  frames=$(sed -n 's/^frames captured: \([0-9]*\)/\1/p' <<<"$out")
  echo "$name $median $worst $frames"
}
INNER
chmod 0644 "$work/measure.sh"
export MOYUAN=$moyuan MOYUAN_BENCH_SECONDS=$seconds MOYUAN_BENCH_WORK=$work MOYUAN_BENCH_MEASURE=$work/measure.sh
# shellcheck source=/dev/null
. "$work/measure.sh"

# ---- X11 -------------------------------------------------------------------
bench_xvfb 1280 720
(
  export DISPLAY=$xvfb_display
  unset XAUTHORITY WAYLAND_DISPLAY XDG_SESSION_TYPE
  "$build/host/e2e/moyuan-x-helper" busy 1280 720 &
  busy=$!
  sleep 1
  measure x11-screen --backend x11
  measure x11-rect --backend x11 --rect 400,200,720,440
  kill "$busy"
) >"$work/x11.txt"

# ---- Wayland -----------------------------------------------------------------
MOYUAN_BENCH_WINDOW=$build/tests/wayland/moyuan-changing-window
[ -x "$MOYUAN_BENCH_WINDOW" ] || MOYUAN_BENCH_WINDOW=$build/host/wayland/moyuan-changing-window
export MOYUAN_BENCH_WINDOW
tests/wayland/sway_session.sh --shim "$build/host/wayland/libmoyuan_screencopy_shim.so" \
  --timeout $((seconds * 4 + 120)) -- bash -c '
    cd "$HOME"
    . "$MOYUAN_BENCH_MEASURE"
    "$MOYUAN_BENCH_WINDOW" >/dev/null &
    sleep 1
    swaymsg "[app_id=moyuan-test-window] move absolute position 480 280" >/dev/null
    measure wayland-screen
    measure wayland-rect --rect 400,200,720,440' >"$work/wayland.txt" 2>"$work/wayland.err" || { cat "$work/wayland.err" >&2; exit 1; }

echo "== moyuan --record, $seconds s each; tick = capture + compose + AddFrame"
printf '%-16s %12s %12s %16s\n' run "median ms" "worst ms" "frames taken"
cat "$work/x11.txt" "$work/wayland.txt" | while read -r name median worst frames; do
  printf '%-16s %12s %12s %9s (%s %%)\n' "$name" "$median" "$worst" "$frames" \
    "$(awk -v f="$frames" -v s="$seconds" 'BEGIN { printf "%.0f", 100 * f / (10 * s) }')"
done
ratio() {
  local a b
  a=$(awk -v n="$1" '$1 == n { print $2 }' "$work/wayland.txt")
  b=$(awk -v n="$2" '$1 == n { print $2 }' "$work/x11.txt")
  awk -v a="$a" -v b="$b" -v what="$3" 'BEGIN { printf "%s: Wayland/X11 median = %.2f\n", what, (b > 0 ? a / b : 0) }'
}
ratio wayland-screen x11-screen "whole screen 1280x720"
ratio wayland-rect x11-rect "rectangle 320x240"
check() {
  awk -v n="$1" -v t="$2" -v s="$seconds" '$1 == n {
    ok = ($2 <= t && $4 >= 0.95 * 10 * s)
    printf "target %s: median <= %s ms and >= 95 %% of frames: %s\n", n, t, ok ? "met" : "NOT met" }' \
    "$work/wayland.txt"
}
check wayland-screen 40
check wayland-rect 5
