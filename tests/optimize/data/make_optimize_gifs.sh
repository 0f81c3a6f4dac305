#!/bin/sh
# The recipe of the GIFs in this folder, which the optimiser's identity tests
# read: made by Pillow (make_optimize_gifs.py), ImageMagick, gifsicle and
# ffmpeg with transparency, offsets, local tables, interlacing,
# restore-to-background and restore-to-previous. The tests use the
# checked-in files, so that their results do not change with the versions of
# those tools installed; the recipe is run by hand only when a file is to be
# added or changed:
#
#   sh tests/optimize/data/make_optimize_gifs.sh          # into this folder
#   sh tests/optimize/data/make_optimize_gifs.sh FOLDER   # elsewhere
#
# The files here were made by Pillow 9.4.0 (Python 3.11.2), ImageMagick
# 6.9.11-60 Q16, LCDF Gifsicle 1.93 and ffmpeg 5.1.9-0+deb12u1. Other
# versions write other bytes; check the files with the tests before
# committing them.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
out="$(cd "${1:-$here}" && pwd)"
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

# The pictures the animations were made of are not kept.
rm -f ta_*.png tb_*.png
