#!/usr/bin/env bash
# Real-time recording benchmark: `moyuan --record --real-time --delay 3`
# (33 frames a second asked for) of the whole screen of a private Xvfb at
# 1920x1080, kept busy with changing shapes and text. Prints the share of
# the frames asked for that were captured and how far the delays' sum is
# from the time recorded; a frame that came late lengthens the one before
# it, so the sum should stay within 2 % of the time however few came.
#
#   bench/real_time_bench.sh [SECONDS] [DELAY]  (default 10 seconds, delay 3)
#   BUILD=build-host bench/real_time_bench.sh   (build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
delay=${2:-3}
build=${BUILD:-build}

# shellcheck source=bench/lib/recorder_setup.bash
. bench/lib/recorder_setup.bash
bench_build moyuan moyuan-x-helper
moyuan=$build/host/moyuan
bench_scratch
bench_busy_display 1920 1080

run() {
  local title=$1
  shift
  echo
  echo "== $title, $seconds s at delay $delay"
  local out
  out=$("$moyuan" --record --verbose --real-time --delay "$delay" "$@" --seconds "$seconds" -o "$work/out.gif")
  sed -n 's/^\(frames captured\|tick cost\|saved\).*/&/p' <<<"$out"
  local recorded
  recorded=$(sed -n 's/^saved [0-9]* frames (\([0-9.]*\) seconds).*/\1/p' <<<"$out")
  /usr/bin/python3 - "$work/out.gif" "$recorded" "$delay" <<'PY'
import sys
from PIL import Image
path, recorded, delay = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
with Image.open(path) as gif:
    durations = []
    for i in range(gif.n_frames):
        gif.seek(i)
        durations.append(gif.info.get("duration", 0))
asked = recorded * 100 / delay
total = sum(durations) / 1000
late = sum(1 for d in durations[:-1] if d > delay * 10 * 1.5)
print(f"frames: {len(durations)} of {asked:.0f} asked for ({100 * len(durations) / asked:.1f} %), "
      f"{late} shown longer for a late tick")
# moyuan prints the time recorded to a tenth of a second: the sum is
# compared with the nearest end of that tenth.
gap = max(abs(total - recorded) - 0.05, 0)
print(f"delays: {total:.2f} s for {recorded:.1f} s recorded (off by at most {100 * gap / recorded:.2f} %; "
      f"target within 2 %: {'met' if gap <= 0.02 * recorded else 'NOT met'})")
PY
  rm -f "$work/out.gif"
}

run "whole screen 1920x1080"
run "rectangle 640x480 at (600, 300)" --rect 600,300,1240,780
