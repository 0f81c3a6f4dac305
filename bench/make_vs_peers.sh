#!/usr/bin/env bash
# Composing a 20-frame 1920x1080 screen recording into a GIF: moyuan-gif make
# against gifsicle (merging the frames already converted to GIF), ImageMagick
# convert and ffmpeg. Prints wall seconds, peak resident memory and the ratios
# against moyuan-gif, then checks the targets: faster than ffmpeg, no slower
# than gifsicle, under 150 MB peak. Exit status 1 when a target is missed.
#
# Usage: bench/make_vs_peers.sh            (MOYUAN_BUILD_DIR, default build;
#        REPEAT=N best of N runs, default 3; FRAMES=N, default 20;
#        KEEP=1 keeps the frames and outputs)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${MOYUAN_BUILD_DIR:-build}"
tool="$build_dir/cli/moyuan-gif"
repeat="${REPEAT:-3}"
frames="${FRAMES:-20}"
[ -x "$tool" ] || { echo "make_vs_peers: $tool is missing; build it first" >&2; exit 2; }
tool="$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")"
for peer in gifsicle convert ffmpeg /usr/bin/time; do
  command -v "$peer" >/dev/null || { echo "make_vs_peers: $peer is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/moyuan-bench.XXXXXX")"
if [ -n "${KEEP:-}" ]; then echo "frames and outputs kept in $work"; else trap 'rm -rf "$work"' EXIT; fi
cd "$work"

# --- Screen-like frames: a desktop with an editor window; each frame types a
# little more, moves the caret, advances a progress bar and the clock.
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
text() {  # text X Y SIZE COLOUR STRING
  [ -f "$font" ] && printf '%s\n' -font "$font" -pointsize "$3" -fill "$4" -annotate "+$1+$2" "$5"
}
base_args=(-size 1920x1080 xc:'#1e3a5f'
  -fill '#f3f3f3' -draw 'rectangle 80,50 1840,1010'
  -fill '#3c6eb4' -draw 'rectangle 80,50 1840,86'
  -fill '#e1e4e8' -draw 'rectangle 80,86 400,980'
  -fill '#ffffff' -draw 'rectangle 410,96 1830,970'
  -fill '#d0d0d0' -draw 'rectangle 80,980 1840,1010'
  -fill '#202020' -draw 'rectangle 0,1040 1920,1080')
mapfile -t extra < <(text 96 76 18 white "report.txt - Editor")
base_args+=("${extra[@]}")
for i in $(seq 0 27); do
  mapfile -t extra < <(text 100 $((120 + i * 30)) 16 '#333333' "folder/item-$i.txt")
  base_args+=("${extra[@]}")
  mapfile -t extra < <(text 430 $((125 + i * 30)) 16 '#1a1a1a' \
    "$(printf '%3d  value_%02d = compute(%d, \"%s\");  // note %d' $i $i $((i * 7)) abcdefghij $((i * i)))")
  base_args+=("${extra[@]}")
done
convert "${base_args[@]}" base.png

typed="The quick brown fox jumps over the lazy dog while the recorder runs. "
for n in $(seq 1 "$frames"); do
  name=$(printf 'f%02d' "$n")
  len=$((n * 3))
  args=(base.png
    -fill '#ffffff' -draw "rectangle 410,930 1830,968"
    -fill '#4caf50' -draw "rectangle 90,988 $((90 + n * 80)),1002"
    -fill '#000000' -draw "rectangle $((430 + len * 10)),936 $((432 + len * 10)),962")
  mapfile -t extra < <(text 430 958 16 '#0033aa' "${typed:0:$len}")
  args+=("${extra[@]}")
  mapfile -t extra < <(text 1800 1068 16 white "$(printf '12:%02d' "$n")")
  args+=("${extra[@]}")
  convert "${args[@]}" "$name.png"
  convert "$name.png" "$name.gif"   # gifsicle's input; not timed
done

# --- Timing: best wall time of $repeat runs, with that run's CPU seconds
# (user + system; steadier than wall time on a busy machine) and peak memory.
measure() {  # measure LABEL COMMAND...
  local label="$1"; shift
  local best=""
  for _ in $(seq 1 "$repeat"); do
    /usr/bin/time -v -o time.txt "$@" >/dev/null 2>run.err || {
      echo "make_vs_peers: $label failed:" >&2; cat run.err >&2; exit 1; }
    local run
    run=$(awk -F': ' '
      /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; wall = s }
      /User time \(seconds\)/ { cpu += $2 }
      /System time \(seconds\)/ { cpu += $2 }
      /Maximum resident set size/ { kb = $2 }
      END { print wall, cpu, kb }' time.txt)
    if [ -z "$best" ] || awk -v a="${run%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best=$run
    fi
  done
  echo "$label $best"
}

pngs=(f*.png)
gifs=(f*.gif)
{
  measure moyuan-gif "$tool" make --delay 10 "${pngs[@]}" -o ours.gif
  measure gifsicle gifsicle --merge --delay 10 --loopcount=forever "${gifs[@]}" -o gifsicle.gif
  measure imagemagick convert -delay 10 -loop 0 "${pngs[@]}" imagemagick.gif
  measure ffmpeg ffmpeg -v error -y -framerate 10 -i f%02d.png ffmpeg.gif
} > results.txt

size_of() { case "$1" in moyuan-gif) f=ours.gif ;; *) f="$1.gif" ;; esac; stat -c %s "$f"; }

echo "$frames frames of 1920x1080 PNG screen content; best of $repeat runs"
printf '%-12s %8s %8s %8s %10s %10s %10s\n' tool 'wall s' 'cpu s' 'peak MB' 'output KB' 'wall/ours' 'mem/ours'
read -r _ ours_s _ ours_kb < <(head -1 results.txt)
while read -r label s cpu kb; do
  awk -v l="$label" -v s="$s" -v cpu="$cpu" -v kb="$kb" -v os="$ours_s" -v okb="$ours_kb" \
      -v size="$(size_of "$label")" \
    'BEGIN { printf "%-12s %8.2f %8.2f %8.1f %10.0f %10.2f %10.2f\n", l, s, cpu, kb / 1024, size / 1024,
             (os > 0 ? s / os : 0), (okb > 0 ? kb / okb : 0) }'
done < results.txt

status=0
check() {  # check DESCRIPTION AWK-CONDITION
  if awk "BEGIN { exit !($2) }"; then echo "target met:    $1"; else echo "target MISSED: $1"; status=1; fi
}
ff_s=$(awk '$1 == "ffmpeg" { print $2 }' results.txt)
gs_s=$(awk '$1 == "gifsicle" { print $2 }' results.txt)
check "faster than ffmpeg ($ours_s s < $ff_s s)" "$ours_s < $ff_s"
check "no slower than gifsicle merging ($ours_s s <= $gs_s s)" "$ours_s <= $gs_s"
check "peak memory under 150 MB ($((ours_kb / 1024)) MB)" "$ours_kb < 150 * 1024"
exit $status
