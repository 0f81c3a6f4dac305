#!/usr/bin/env bash
# A long recording: `moyuan --record` of a 1920x1080 Xvfb screen that keeps
# changing, with resident memory sampled every second. Prints the peak, how
# fast memory grows after the first 20 s, the share of the 10 frames a
# second that arrived, and the tick cost. (Saving a 1 GB spool is measured
# by bench_spool_save_bench.)
#
#   bench/recorder_long_bench.sh [SECONDS]    (default 300; targets below)
#   BUILD=build bench/recorder_long_bench.sh   (build folder, default build)
#
# Targets: peak RSS <= 150 MB, growth <= 5 MB/min after 20 s, >= 95 % of the
# frames, tick median <= 20 ms and worst <= 60 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
build=${BUILD:-build}

# shellcheck source=bench/lib/recorder_setup.bash
. bench/lib/recorder_setup.bash
bench_build moyuan moyuan-x-helper
moyuan=$build/host/moyuan
bench_scratch
bench_busy_display 1920 1080

export XDG_CACHE_HOME=$work/cache
echo "== moyuan --record, whole screen 1920x1080, $seconds s"
"$moyuan" --record --verbose --seconds "$seconds" -o "$work/out.gif" >"$work/record.txt" 2>&1 &
rec=$!
start=$(date +%s.%N)
: >"$work/rss.txt"
while kill -0 "$rec" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$rec/status" 2>/dev/null || true)
  [ -n "$rss" ] && echo "$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }') $rss" >>"$work/rss.txt"
  sleep 1
done
wait "$rec" || true
cat "$work/record.txt"
frames=$(sed -n 's/^frames captured: \([0-9]*\).*/\1/p' "$work/record.txt")
median=$(sed -n 's/^tick cost.*median \([0-9.]*\) ms.*/\1/p' "$work/record.txt")
worst=$(sed -n 's/^tick cost.*worst \([0-9.]*\) ms.*/\1/p' "$work/record.txt")
awk -v secs="$seconds" -v frames="$frames" -v median="$median" -v worst="$worst" '
  { t[NR] = $1; r[NR] = $2 / 1024; if (r[NR] > peak) peak = r[NR] }
  $1 >= 20 && !base_t { base_t = $1; base_r = $2 / 1024 }
  END {
    last_t = t[NR]; last_r = r[NR]
    growth = (last_t > base_t + 10) ? (last_r - base_r) / ((last_t - base_t) / 60) : 0
    share = 100 * frames / (secs * 10)
    printf "peak RSS %.1f MB (target <= 150): %s\n", peak, ((peak <= 150) ? "met" : "NOT met")
    printf "growth after 20 s %.2f MB/min (%.1f -> %.1f MB; target <= 5): %s\n", growth, base_r, last_r,
           ((growth <= 5) ? "met" : "NOT met")
    printf "frames %d of %d = %.1f %% (target >= 95): %s\n", frames, secs * 10, share, ((share >= 95) ? "met" : "NOT met")
    printf "tick median %.2f ms (target <= 20): %s; worst %.2f ms (target <= 60): %s\n", median,
           ((median <= 20) ? "met" : "NOT met"), worst, ((worst <= 60) ? "met" : "NOT met")
  }' "$work/rss.txt"
ls -l "$work/out.gif" | awk '{ printf "GIF saved: %.1f MB\n", $5 / 1048576 }'

