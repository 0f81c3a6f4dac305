#!/usr/bin/env bash
# `moyuan-gif make` of many 1920x1080 PNG pictures (default 300, ffmpeg's
# changing test picture): peak resident memory and wall time per picture.
# The frames wait in a spool, so memory should not grow with the number of
# pictures: the run is repeated with a tenth of the pictures to show that.
# BASE_TOOL=path/to/another/moyuan-gif runs that one side by side (say, a
# build from before frames were spooled) and prints the ratios.
#
#   bench/make_memory_bench.sh [PICTURES]   (MOYUAN_BUILD_DIR, default build)
#
# Targets: peak RSS <= 200 MB for 300 pictures; wall time per picture no
# worse than BASE_TOOL's.
set -euo pipefail
cd "$(dirname "$0")/.."
pictures=${1:-300}
build_dir="${MOYUAN_BUILD_DIR:-build}"
tool="$(pwd)/$build_dir/cli/moyuan-gif"
[ -x "$tool" ] || { echo "make_memory_bench: $tool is missing; build it first" >&2; exit 2; }
for need in ffmpeg /usr/bin/time; do
  command -v "$need" >/dev/null || { echo "make_memory_bench: $need is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/moyuan-make-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=10" -frames:v "$pictures" p%04d.png

measure() {  # measure LABEL TOOL COUNT -> "label count wall_s peak_MB s_per_picture"
  local label=$1 exe=$2 count=$3
  local list=()
  for i in $(seq 1 "$count"); do list+=("$(printf 'p%04d.png' "$i")"); done
  /usr/bin/time -v -o time.txt "$exe" make --delay 10 "${list[@]}" -o out.gif >/dev/null
  awk -F': ' -v l="$label" -v n="$count" '
    /Elapsed \(wall clock\)/ { k = split($2, p, ":"); s = 0; for (i = 1; i <= k; i++) s = s * 60 + p[i]; wall = s }
    /Maximum resident set size/ { kb = $2 }
    END { printf "%-10s %6d pictures  wall %7.2f s  peak %7.1f MB  %6.1f ms a picture\n", l, n, wall, kb / 1024,
          1000 * wall / n }' time.txt
  rm -f out.gif
}

small=$(( pictures / 10 > 0 ? pictures / 10 : 1 ))
{
  measure ours "$tool" "$small"
  measure ours "$tool" "$pictures"
  if [ -n "${BASE_TOOL:-}" ]; then
    measure base "$BASE_TOOL" "$small"
    measure base "$BASE_TOOL" "$pictures"
  fi
} | tee results.txt
awk '
  { label = $1; n = $2; wall[label, n] = $5; peak[label, n] = $8; ms[label, n] = $10; if (n > max) max = n }
  END {
    printf "peak RSS for %d pictures %.1f MB (target <= 200): %s\n", max, peak["ours", max],
           ((peak["ours", max] <= 200) ? "met" : "NOT met")
    if (ms["base", max] > 0)
      printf "ratio base / ours: %.2f wall time a picture, %.2f peak memory\n", ms["base", max] / ms["ours", max],
             peak["base", max] / peak["ours", max]
  }' results.txt
