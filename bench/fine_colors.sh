#!/usr/bin/env bash
# Colour quality, size and time of `moyuan-gif make` in its three colour modes
# against ffmpeg (palettegen=stats_mode=diff, paletteuse=diff_mode=rectangle)
# on three screen recordings of 1280x720 (a terminal session, a UI demo with a
# dragged window, a small video area; bench/fine_colors_pictures.py draws
# them, the same every run). PSNR is of every frame as shown against its
# source picture (bench/gif_psnr.py). Prints the figures and the ratios, then
# checks the targets of --colors fine on each recording: PSNR at least
# ffmpeg's, at most twice the time of plain make, faster than ffmpeg; and of
# --colors fine --optimize (fine+opt): a file no larger than ffmpeg's,
# faster than ffmpeg, at most twice the time of plain make.
# Exit status 1 when a target is missed.
#
# Usage: bench/fine_colors.sh     (MOYUAN_BUILD_DIR, default build; REPEAT=N
#        best of N runs, default 3; FRAMES=N, default 60; KEEP=1 keeps files)
set -euo pipefail
cd "$(dirname "$0")/.."
here="$(pwd)"

build_dir="${MOYUAN_BUILD_DIR:-build}"
tool="$build_dir/cli/moyuan-gif"
repeat="${REPEAT:-3}"
frames="${FRAMES:-60}"
[ -x "$tool" ] || { echo "fine_colors: $tool is missing; build it first" >&2; exit 2; }
tool="$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")"
for peer in ffmpeg /usr/bin/time /usr/bin/python3; do
  command -v "$peer" >/dev/null || { echo "fine_colors: $peer is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/moyuan-colors.XXXXXX")"
if [ -n "${KEEP:-}" ]; then echo "pictures and outputs kept in $work"; else trap 'rm -rf "$work"' EXIT; fi
/usr/bin/python3 "$here/bench/fine_colors_pictures.py" "$work" "$frames"
cd "$work"

# Best wall time of $repeat runs, with that run's CPU seconds (user + system).
measure() {  # measure COMMAND...  -> "wall cpu"
  local best=""
  for _ in $(seq 1 "$repeat"); do
    /usr/bin/time -f '%e %U %S' -o time.txt "$@" >/dev/null 2>run.err || {
      echo "fine_colors: failed: $*" >&2; cat run.err >&2; exit 1; }
    local run
    run=$(awk '{ print $1, $2 + $3 }' time.txt)
    if [ -z "$best" ] || awk -v a="${run%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$run; fi
  done
  echo "$best"
}

status=0
check() {  # check DESCRIPTION AWK-CONDITION
  if awk "BEGIN { exit !($2) }"; then echo "target met:    $1"; else echo "target MISSED: $1"; status=1; fi
}

echo "$frames frames of 1280x720 per recording; best of $repeat runs; PSNR over all frames"
for rec in terminal ui video; do
  pictures=("$rec"/f*.png)
  declare -A wall=() cpu=() size=() psnr=()
  for mode in popularity cube fine fine+opt ffmpeg; do
    out="$rec-$mode.gif"
    if [ "$mode" = fine+opt ]; then
      result=$(measure "$tool" make --delay 10 --colors fine --optimize "${pictures[@]}" -o "$out")
    elif [ "$mode" = ffmpeg ]; then
      result=$(measure ffmpeg -v error -y -framerate 10 -i "$rec/f%03d.png" -filter_complex \
        "[0:v]split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=diff_mode=rectangle" "$out")
    else
      result=$(measure "$tool" make --delay 10 --colors "$mode" "${pictures[@]}" -o "$out")
    fi
    wall[$mode]=${result%% *}
    cpu[$mode]=${result##* }
    size[$mode]=$(stat -c %s "$out")
    psnr[$mode]=$(/usr/bin/python3 "$here/bench/gif_psnr.py" "$out" "${pictures[@]}")
  done
  echo
  echo "== $rec"
  # cpu/plain: the CPU seconds' ratio, steadier than the wall's on a busy machine.
  printf '%-12s %8s %8s %10s %9s %10s %9s\n' mode 'wall s' 'cpu s' 'output KB' 'PSNR dB' 'wall/plain' 'cpu/plain'
  for mode in popularity cube fine fine+opt ffmpeg; do
    awk -v m="$mode" -v w="${wall[$mode]}" -v c="${cpu[$mode]}" -v s="${size[$mode]}" -v p="${psnr[$mode]}" \
        -v plain="${wall[popularity]}" -v plain_cpu="${cpu[popularity]}" \
      'BEGIN { printf "%-12s %8.2f %8.2f %10.0f %9s %10.2f %9.2f\n", m, w, c, s / 1024, p, (plain > 0 ? w / plain : 0),
               (plain_cpu > 0 ? c / plain_cpu : 0) }'
  done
  f=${psnr[fine]}; g=${psnr[ffmpeg]}
  [ "$f" = inf ] && f=999; [ "$g" = inf ] && g=999
  check "$rec: fine PSNR ${psnr[fine]} dB >= ffmpeg's ${psnr[ffmpeg]} dB" "$f >= $g"
  check "$rec: fine at most 2x plain make (${wall[fine]} s <= 2 x ${wall[popularity]} s)" \
        "${wall[fine]} <= 2 * ${wall[popularity]}"
  check "$rec: fine faster than ffmpeg (${wall[fine]} s < ${wall[ffmpeg]} s)" "${wall[fine]} < ${wall[ffmpeg]}"
  check "$rec: fine+opt no larger than ffmpeg (${size[fine+opt]} <= ${size[ffmpeg]} bytes)" \
        "${size[fine+opt]} <= ${size[ffmpeg]}"
  check "$rec: fine+opt faster than ffmpeg (${wall[fine+opt]} s < ${wall[ffmpeg]} s)" "${wall[fine+opt]} < ${wall[ffmpeg]}"
  check "$rec: fine+opt at most 2x plain make (${wall[fine+opt]} s <= 2 x ${wall[popularity]} s)" \
        "${wall[fine+opt]} <= 2 * ${wall[popularity]}"
  check "$rec: fine+opt shows what fine shows (PSNR ${psnr[fine+opt]} = ${psnr[fine]} dB)" \
        "\"${psnr[fine+opt]}\" == \"${psnr[fine]}\""
  unset wall cpu size psnr
done
exit $status
