#!/usr/bin/env bash
# `moyuan-gif optimize` against `gifsicle -O3` on three screen recordings of
# 1280x720 (a terminal session, a window dragged across a desktop with the
# pointer, a small full-motion video area), each FRAMES pictures drawn by
# bench/make_recordings.py and made into a plain file by
# `moyuan-gif make --delay 10`. ffmpeg's own GIF of the same pictures
# (palettegen=stats_mode=diff, paletteuse=diff_mode=rectangle) is shown
# beside them. Prints sizes and median wall times of REPEAT runs with the
# ratios, then checks the targets: output no larger than gifsicle's and at
# least 3x faster. Then `make --optimize` of the same pictures against plain
# `make` (median times) and against `optimize` of the plain file (size):
# at most 20 % slower and no larger. Exit status 1 when a target is missed.
#
# Usage: bench/optimize_vs_peers.sh   (MOYUAN_BUILD_DIR, default build;
#        REPEAT=N, default 5; FRAMES=N, default 60; KEEP=1 keeps the files)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${MOYUAN_BUILD_DIR:-build}"
tool="$build_dir/cli/moyuan-gif"
repeat="${REPEAT:-5}"
frames="${FRAMES:-60}"
[ -x "$tool" ] || { echo "optimize_vs_peers: $tool is missing; build it first" >&2; exit 2; }
tool="$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")"
for peer in gifsicle ffmpeg /usr/bin/python3; do
  command -v "$peer" >/dev/null || { echo "optimize_vs_peers: $peer is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
script="$(pwd)/bench/make_recordings.py"

work="$(mktemp -d "${TMPDIR:-/tmp}/moyuan-optimize-bench.XXXXXX")"
if [ -n "${KEEP:-}" ]; then echo "files kept in $work"; else trap 'rm -rf "$work"' EXIT; fi
cd "$work"
/usr/bin/python3 "$script" . "$frames"

# Median wall seconds of $repeat runs of COMMAND.
median() {
  local times=()
  for _ in $(seq 1 "$repeat"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>run.err || { echo "optimize_vs_peers: failed: $*" >&2; cat run.err >&2; exit 1; }
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

kb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1024 }'; }

status=0
echo "$frames frames of 1280x720 per recording; median wall time of $repeat runs"
printf '%-9s %9s %9s %9s %9s %8s %8s %8s %10s %12s\n' recording 'plain KB' 'ours KB' 'gs-O3 KB' 'ffmpeg KB' \
  'ours s' 'gs s' 'ffmpeg s' 'size ours/gs' 'time gs/ours'
for kind in terminal ui video; do
  "$tool" make --delay 10 "$kind"/f*.png -o "$kind.plain.gif"
  ours_s=$(median "$tool" optimize "$kind.plain.gif" -o "$kind.ours.gif")
  gs_s=$(median gifsicle -O3 "$kind.plain.gif" -o "$kind.gifsicle.gif")
  ff_s=$(median ffmpeg -nostdin -v error -y -framerate 10 -i "$kind/f%03d.png" \
    -lavfi "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=diff_mode=rectangle" "$kind.ffmpeg.gif")
  ours_b=$(stat -c %s "$kind.ours.gif")
  gs_b=$(stat -c %s "$kind.gifsicle.gif")
  awk -v k="$kind" -v p="$(kb "$kind.plain.gif")" -v o="$(kb "$kind.ours.gif")" -v g="$(kb "$kind.gifsicle.gif")" \
      -v f="$(kb "$kind.ffmpeg.gif")" -v os="$ours_s" -v gs="$gs_s" -v fs="$ff_s" -v ob="$ours_b" -v gb="$gs_b" \
    'BEGIN { printf "%-9s %9.1f %9.1f %9.1f %9.1f %8.3f %8.3f %8.3f %10.3f %12.2f\n", k, p, o, g, f, os, gs, fs,
             ob / gb, (os > 0 ? gs / os : 0) }'
  awk -v a="$ours_b" -v b="$gs_b" 'BEGIN { exit !(a <= b) }' || { echo "target MISSED: $kind: larger than gifsicle -O3"; status=1; }
  awk -v a="$ours_s" -v b="$gs_s" 'BEGIN { exit !(b >= 3 * a) }' || { echo "target MISSED: $kind: less than 3x faster than gifsicle -O3"; status=1; }
done
[ "$status" = 0 ] && echo "targets met: no larger than gifsicle -O3 and at least 3x faster, on every recording"

echo
echo "make --optimize against plain make (time) and against optimize of the plain file (size)"
printf '%-9s %9s %12s %11s %13s %14s %15s
' recording 'make s' 'make-opt s' 'time ratio' 'make-opt KB' 'optimize KB' 'size ratio'
made_status=0
for kind in terminal ui video; do
  make_s=$(median "$tool" make --delay 10 "$kind"/f*.png -o "$kind.plain.gif")
  made_s=$(median "$tool" make --optimize --delay 10 "$kind"/f*.png -o "$kind.made.gif")
  made_b=$(stat -c %s "$kind.made.gif")
  ours_b=$(stat -c %s "$kind.ours.gif")
  awk -v k="$kind" -v m="$make_s" -v o="$made_s" -v mb="$made_b" -v ob="$ours_b" \
    'BEGIN { printf "%-9s %9.3f %12.3f %11.3f %13.1f %14.1f %15.3f\n", k, m, o, (m > 0 ? o / m : 0), mb / 1024, ob / 1024, mb / ob }'
  awk -v a="$made_s" -v b="$make_s" 'BEGIN { exit !(a <= 1.2 * b) }' || {
    echo "target MISSED: $kind: make --optimize more than 20 % slower than make"; made_status=1; }
  awk -v a="$made_b" -v b="$ours_b" 'BEGIN { exit !(a <= b) }' || {
    echo "target MISSED: $kind: make --optimize larger than optimize of the plain file"; made_status=1; }
done
[ "$made_status" = 0 ] && echo "targets met: make --optimize at most 20 % slower than make and no larger than optimize"
[ "$made_status" = 0 ] || status=1
exit $status
