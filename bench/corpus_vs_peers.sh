#!/usr/bin/env bash
# `moyuan-gif optimize` against `gifsicle -O3` on every recording of the
# corpus of bench/corpus/make_corpus.py (made first when missing), with the
# set each belongs to (tuning or checking; see bench/corpus/README.md).
# For each: optimize size / gifsicle -O3 size, the median wall time of
# REPEAT runs of optimize / that of gifsicle -O3, and `make --optimize`
# size / optimize size; then the sums of each set. Only prints: the
# targets of bench/optimize_vs_peers.sh are judged there.
#
# Usage: bench/corpus_vs_peers.sh   (MOYUAN_BUILD_DIR, default build-bench;
#        CORPUS=DIR, default build/corpus; REPEAT=N, default 3;
#        OUT=DIR keeps the outputs there, NAME.opt.gif and NAME.made.gif)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${MOYUAN_BUILD_DIR:-build-bench}"
tool="$build_dir/cli/moyuan-gif"
repeat="${REPEAT:-3}"
corpus="${CORPUS:-build/corpus}"
[ -x "$tool" ] || { echo "corpus_vs_peers: $tool is missing; build it first" >&2; exit 2; }
for peer in gifsicle /usr/bin/python3; do
  command -v "$peer" >/dev/null || { echo "corpus_vs_peers: $peer is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
/usr/bin/python3 bench/corpus/make_corpus.py "$corpus" "$tool"

work="$(mktemp -d "${TMPDIR:-/tmp}/moyuan-corpus-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
out="${OUT:-$work}"
mkdir -p "$out"

# Median wall seconds of $repeat runs of COMMAND.
median() {
  local times=()
  for _ in $(seq 1 "$repeat"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/run.err" || { echo "corpus_vs_peers: failed: $*" >&2; cat "$work/run.err" >&2; exit 1; }
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

echo "median wall time of $repeat runs; sizes in KB"
printf '%-13s %-9s %9s %9s %9s %11s %11s %13s\n' recording set 'plain' 'optimize' 'gs-O3' 'size opt/gs' \
  'time opt/gs' 'make-opt/opt'
while read -r name set; do
  plain="$corpus/$name.plain.gif"
  frames=$(ls "$corpus/$name"/f*.png | wc -l)
  opt_s=$(median "$tool" optimize "$plain" -o "$out/$name.opt.gif")
  gs_s=$(median gifsicle -O3 "$plain" -o "$work/$name.gs.gif")
  "$tool" make --optimize --delay 10 "$corpus/$name"/f*.png -o "$out/$name.made.gif" >/dev/null
  awk -v n="$name" -v s="$set" -v p="$(stat -c %s "$plain")" -v o="$(stat -c %s "$out/$name.opt.gif")" \
      -v g="$(stat -c %s "$work/$name.gs.gif")" -v m="$(stat -c %s "$out/$name.made.gif")" -v os="$opt_s" \
      -v gs="$gs_s" -v f="$frames" \
    'BEGIN { printf "%-13s %-9s %9.1f %9.1f %9.1f %11.3f %11.3f %13.3f   %d frames\n", n, s, p / 1024, o / 1024,
             g / 1024, o / g, (gs > 0 ? os / gs : 0), m / o, f }'
done < "$corpus/corpus.txt" | tee "$work/table"
awk '{ o[$2] += $4; g[$2] += $5; t[$2] += $7; c[$2]++ }
     END { for (s in o) printf "%-13s %-9s %9s %9.1f %9.1f %11.3f %11.3f\n", "sum", s, "", o[s], g[s], o[s] / g[s],
                                t[s] / c[s] }' "$work/table" | sort -k2
echo "(sum rows: summed sizes, their ratio, and the mean of the time ratios)"
