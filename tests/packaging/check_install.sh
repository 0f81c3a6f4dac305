#!/usr/bin/env bash
# Installs the library from a build folder into a temporary prefix and builds
# and runs the example program against it, once through the CMake package
# and once through pkg-config; then the same for a static library build
# (BUILD_SHARED_LIBS=OFF) of the sources, library only.
# Usage: check_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }
pictures=("$src/fuzz/corpus/add_frame/bmp_24bit_bottom_up.bmp" "$src/fuzz/corpus/add_frame/bmp_24bit_top_down.bmp")

# What a consumer sees: the example composes, reads back and prints a line.
check_example() {  # NAME PROGRAM
  local out="$work/$1.gif" line
  line=$("$2" "$out" "${pictures[@]}") || fail "$1: the example failed"
  [[ $line == "$out: "*", 2 frames (moyuan "*")" ]] || fail "$1: the example printed '$line'"
  /usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); assert im.n_frames == 2' "$out" ||
    fail "$1: Pillow does not read the example's GIF as two frames"
}

# Both routes a consumer can take to an installed prefix.
check_prefix() {  # NAME PREFIX
  local name=$1 prefix=$2
  for header in gif.h gif_types.h gif_maker.h gif_reader.h gif_composer.h export.h version.h; do
    [ -f "$prefix/include/moyuan/$header" ] || fail "$name: $header is not installed"
  done
  # Internal headers stay home.
  [ -z "$(find "$prefix/include" -name '*.h' ! -path '*/moyuan/*')" ] || fail "$name: stray headers installed"
  [ ! -e "$prefix/include/moyuan/version.h.in" ] || fail "$name: version.h.in installed"

  cmake -S "$src/examples" -B "$work/$name-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1 &&
    cmake --build "$work/$name-cmake" >>"$work/log" 2>&1 || { cat "$work/log" >&2; fail "$name: CMake package route failed"; }
  check_example "$name-cmake" "$work/$name-cmake/compose_gif"

  local flags
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs ${3:-} moyuan-gif) ||
    fail "$name: pkg-config does not know moyuan-gif"
  # shellcheck disable=SC2086
  g++ -std=c++20 -o "$work/$name-pc" "$src/examples/compose_gif.cpp" $flags >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "$name: pkg-config route failed to build ($flags)"; }
  LD_LIBRARY_PATH="$prefix/lib" check_example "$name-pkg-config" "$work/$name-pc"
}

# The build folder's own (shared) library.
cmake --install "$build" --prefix "$work/shared" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "install failed"; }
lib=$(readlink -f "$work/shared/lib/libmoyuan-gif.so")
[ -f "$lib" ] || fail "no libmoyuan-gif.so installed"
soname=$(objdump -p "$lib" | awk '/SONAME/{print $2}')
[[ $soname =~ ^libmoyuan-gif\.so\.[0-9]+$ ]] || fail "SONAME is '$soname'"
[ -e "$work/shared/lib/$soname" ] || fail "$soname is not installed"
# Only the public face is exported: no internal symbol leaks into the ABI.
leaked=$(nm -DC --defined-only "$lib" | grep -c 'moyuan::detail::' || true)
[ "$leaked" -eq 0 ] || fail "$leaked internal symbols exported"
check_prefix shared "$work/shared"

# A static library from the same sources.
cmake -S "$src" -B "$work/static-build" -G Ninja -DBUILD_SHARED_LIBS=OFF -DMOYUAN_BUILD_RECORDER=OFF \
      -DMOYUAN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >"$work/log" 2>&1 &&
  cmake --build "$work/static-build" --target moyuan_gif_lib >>"$work/log" 2>&1 &&
  cmake --install "$work/static-build" --prefix "$work/static" --component library >>"$work/log" 2>&1 ||
  { cat "$work/log" >&2; fail "static build or install failed"; }
[ -f "$work/static/lib/libmoyuan-gif.a" ] || fail "no libmoyuan-gif.a installed"
check_prefix static "$work/static" --static
echo "check_install: shared ($soname) and static libraries install and link through CMake and pkg-config"
