#!/bin/sh
# Writes the GIFs of the optimiser's identity tests into folder $1: made by
# Pillow, ImageMagick, gifsicle and ffmpeg with transparency, offsets, local
# tables, interlacing, restore-to-background and restore-to-previous.
set -eu
out="$1"
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 "$here/make_optimize_gifs.py" "$out"
cd "$out"
im() { timeout 60 /usr/bin/convert "$@"; }
ff() { timeout 60 ffmpeg -nostdin -v error "$@"; }

# ImageMagick: transparent frames restored to the background; opaque frames
# cut to their changed rectangles (offsets); restore-to-previous.
im -delay 8 -dispose Background ta_*.png -loop 0 im_background.gif
im -delay 9 -dispose None tb_*.png -layers OptimizeFrame im_offsets.gif
im -delay 6 -dispose Previous ta_*.png -loop 2 im_previous.gif

# gifsicle: its own optimisation (offsets and transparency), interlaced
# frames with local tables, restore-to-previous.
gifsicle -O3 im_offsets.gif -o gs_o3.gif
gifsicle -i --local-colormaps -O2 im_background.gif -o gs_interlaced_local.gif 2>/dev/null || \
  gifsicle -i -O2 im_background.gif -o gs_interlaced_local.gif
gifsicle --disposal previous -O1 im_previous.gif -o gs_previous.gif

# ffmpeg: frame differencing with offsets and transparency, and the
# palette made from changed areas only.
ff -framerate 10 -i tb_%02d.png -y ff_plain.gif
ff -framerate 10 -i tb_%02d.png \
  -lavfi "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=diff_mode=rectangle" -y ff_diff.gif
