#!/bin/sh
# The recipe of the GIFs in this folder, which the reader's conformance tests
# read: files written by ImageMagick, gifsicle, Pillow (make_pillow_gifs.py)
# and ffmpeg. The tests use the checked-in files, so that their results do
# not change with the versions of those tools installed; the recipe is run
# by hand only when a file is to be added or changed:
#
#   sh tests/reader/data/make_peer_gifs.sh            # into this folder
#   sh tests/reader/data/make_peer_gifs.sh FOLDER     # elsewhere
#
# The files here were made by LCDF Gifsicle 1.93, ImageMagick 6.9.11-60 Q16,
# Pillow 9.4.0 (Python 3.11.2) and ffmpeg 5.1.9-0+deb12u1. Other versions
# write other bytes; check the files with the tests before committing them.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
out="$(cd "${1:-$here}" && pwd)"
cd "$out"
im() { timeout 60 /usr/bin/convert "$@"; }
ff() { timeout 60 ffmpeg -nostdin -v error "$@"; }
long="$(printf 'comment%.0s' $(seq 60))"

# ImageMagick: 256, 16 (interlaced), 4 (GIF87a) and 2 colours, an animation
# with local tables.
im -size 61x37 -seed 3 plasma:fractal -colors 256 +dither im_256.gif
im -size 61x37 -seed 3 plasma:fractal -colors 16 -interlace GIF im_16_interlaced.gif
im -size 33x20 -seed 4 plasma:fractal -colors 4 GIF87:im_87a_4.gif
im -size 20x10 xc:black -fill white -draw "point 3,3" -colors 2 im_2.gif
im -delay 7 -comment "made for the reader" -size 40x30 -seed 1 plasma:fractal -seed 2 plasma:fractal \
  -seed 3 plasma:fractal -colors 16 -loop 3 im_anim_local.gif
im -size 50x40 -seed 9 plasma:fractal -colors 256 +dither im_other_256.gif

# gifsicle: reduced colours, a comment of several sub-blocks before an
# interlaced frame, merged files with local tables, application and
# plain-text extensions, optimised frames with offsets and transparency.
gifsicle --colors 4 im_anim_local.gif -o gs_4.gif
gifsicle -i --comment "$long" im_256.gif -o gs_comment_interlaced.gif
gifsicle im_87a_4.gif im_anim_local.gif im_2.gif -o gs_merged.gif
gifsicle im_256.gif im_other_256.gif -o gs_local_256.gif 2>/dev/null
gifsicle --app-extension "XMP DataXMP" ",,,!!,," --extension 1 "plain,text" --comment "a,b" im_2.gif -o gs_extensions.gif
gifsicle -O3 im_anim_local.gif -o gs_optimized.gif

# Pillow.
/usr/bin/python3 "$here/make_pillow_gifs.py" "$out"

# ffmpeg: frame differencing with offsets and transparency; per-frame
# palettes without a global table; grey.
ff -f lavfi -i testsrc=size=64x48:rate=5:duration=0.8 -y ff_offsets.gif
ff -f lavfi -i testsrc2=size=64x48:rate=5:duration=0.8 \
  -lavfi "split[a][b];[a]palettegen=max_colors=32:stats_mode=single[p];[b][p]paletteuse=new=1" \
  -global_palette 0 -gifflags 0 -y ff_no_global.gif
ff -f lavfi -i testsrc=size=64x48:rate=5:duration=0.6 -pix_fmt gray -y ff_gray.gif
