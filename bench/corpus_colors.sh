#!/usr/bin/env bash
# Colours on every corpus recording (bench/corpus/make_corpus.py; tuning and
# checking sets alike): `moyuan-gif make` with popularity, cube and fine
# colours (all with --optimize) beside ffmpeg (palettegen stats_mode=diff,
# paletteuse diff_mode=rectangle) and gifski at quality 50, 70, 90 and 100
# at the recording's own size. For each: size in KB, PSNR in dB of every
# moment of the recording as the GIF shows it (bench/gif_psnr.py --every
# 100) and wall seconds. Then, per recording, fine colours against ffmpeg
# (size ratio, PSNR difference) and where fine sits on gifski's scale: the
# qualities whose file is both no larger and no less faithful ("dominates"),
# and whether some gifski file is both smaller and more faithful than ours
# ("beaten by"). Only prints.
#
# gifski comes from its npm package (a Debian binary in bin/debian/), packed
# into build/peers on first use; it is a peer for this bench only.
#
# Usage: bench/corpus_colors.sh  (MOYUAN_BUILD_DIR, default
#        build-bench; CORPUS=DIR, default build/corpus; ONLY="name ...")
set -euo pipefail
cd "$(dirname "$0")/.."
here="$(pwd)"

build_dir="${MOYUAN_BUILD_DIR:-build-bench}"
tool="$build_dir/cli/moyuan-gif"
corpus="${CORPUS:-build/corpus}"
[ -x "$tool" ] || { echo "corpus_colors: $tool is missing; build it first" >&2; exit 2; }
for peer in ffmpeg npm /usr/bin/python3 /usr/bin/time; do
  command -v "$peer" >/dev/null || { echo "corpus_colors: $peer is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
gifski="$here/build/peers/package/bin/debian/gifski"
if [ ! -x "$gifski" ]; then
  mkdir -p build/peers
  (cd build/peers && npm pack --silent gifski >/dev/null && tar xzf gifski-*.tgz)
fi
[ -x "$gifski" ] || { echo "corpus_colors: no gifski binary in its npm package" >&2; exit 2; }
/usr/bin/python3 bench/corpus/make_corpus.py "$corpus" "$tool" >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/moyuan-colors-corpus.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# "size_kb psnr seconds" of OUT made by COMMAND... from the pictures in DIR.
judge() {  # judge DIR OUT COMMAND...
  local dir=$1 out=$2
  shift 2
  /usr/bin/time -f '%e' -o "$work/time" "$@" </dev/null >/dev/null 2>"$work/err" || {
    echo "corpus_colors: failed: $*" >&2; cat "$work/err" >&2; exit 1; }
  local psnr
  psnr=$(/usr/bin/python3 bench/gif_psnr.py --every 100 "$out" "$dir"/f*.png)
  awk -v s="$(stat -c %s "$out")" -v p="$psnr" -v t="$(cat "$work/time")" 'BEGIN { printf "%.1f %s %s", s / 1024, p, t }'
}

printf '%-13s %-9s %-12s %10s %8s %8s\n' recording set maker 'size KB' 'PSNR' seconds
while read -r name set; do
  if [ -n "${ONLY:-}" ] && [[ " $ONLY " != *" $name "* ]]; then continue; fi
  dir="$corpus/$name"
  rows="$work/$name.rows"
  : >"$rows"
  for colors in popularity cube fine; do
    echo "$colors $(judge "$dir" "$work/$colors.gif" "$tool" make --colors "$colors" --optimize --delay 10 \
      "$dir"/f*.png -o "$work/$colors.gif")" >>"$rows"
  done
  echo "ffmpeg $(judge "$dir" "$work/ffmpeg.gif" sh -c "ffmpeg -v error -y -framerate 10 -pattern_type glob -i '$dir/f*.png' \
    -filter_complex '[0:v]split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=diff_mode=rectangle' \
    '$work/ffmpeg.gif'")" >>"$rows"
  width=$(/usr/bin/python3 -c "from PIL import Image; import glob; print(Image.open(sorted(glob.glob('$dir/f*.png'))[0]).width)")
  for q in 50 70 90 100; do
    echo "gifski-q$q $(judge "$dir" "$work/gifski.gif" "$gifski" -q --fps 10 --quality "$q" --width "$width" \
      -o "$work/gifski.gif" "$dir"/f*.png)" >>"$rows"
  done
  while read -r maker size psnr secs; do
    printf '%-13s %-9s %-12s %10s %8s %8s\n' "$name" "$set" "$maker" "$size" "$psnr" "$secs"
  done <"$rows"
  awk -v n="$name" '
    { size[$1] = $2; psnr[$1] = ($3 == "inf" ? 1000 : $3); time[$1] = $4 }
    END {
      dom = ""; beaten = ""
      for (m in size) if (m ~ /^gifski/) {
        if (size["fine"] <= size[m] && psnr["fine"] >= psnr[m]) dom = dom " " m
        if (size[m] < size["fine"] && psnr[m] > psnr["fine"]) beaten = beaten " " m
      }
      printf "  %s: fine/ffmpeg size %.3f, PSNR %+.2f dB, time %.2f; fine dominates:%s; beaten by:%s\n",
        n, size["fine"] / size["ffmpeg"], psnr["fine"] - psnr["ffmpeg"],
        (time["ffmpeg"] > 0 ? time["fine"] / time["ffmpeg"] : 0), (dom == "" ? " none" : dom),
        (beaten == "" ? " none" : beaten)
    }' "$rows"
done < "$corpus/corpus.txt"
