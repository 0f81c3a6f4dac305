#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks what it holds:
# the control fields, every file a user needs, a valid desktop entry,
# manual pages that render cleanly, bash completion that completes, and a
# packaged moyuan-gif that runs from the unpacked tree.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = moyuan ] || fail "Package is '$(field Package)'"
[ -n "$(field Version)" ] || fail "no Version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for lib in libc6 libstdc++6 libpng16-16 libjpeg62-turbo libqt6widgets6 libxcb1 qt6-qpa-plugins fonts-noto-cjk; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for f in /usr/bin/moyuan /usr/bin/moyuan-gif \
         /usr/share/applications/moyuan.desktop \
         /usr/share/icons/hicolor/scalable/apps/moyuan.svg \
         /usr/share/icons/hicolor/48x48/apps/moyuan.png \
         /usr/share/icons/hicolor/256x256/apps/moyuan.png \
         /usr/share/man/man1/moyuan.1.gz /usr/share/man/man1/moyuan-gif.1.gz \
         /usr/share/bash-completion/completions/moyuan-gif \
         /usr/include/moyuan/gif.h /usr/include/moyuan/version.h \
         /usr/lib/libmoyuan-gif.so /usr/lib/pkgconfig/moyuan-gif.pc \
         /usr/lib/cmake/Moyuan/MoyuanConfig.cmake /usr/lib/cmake/Moyuan/MoyuanTargets.cmake; do
  grep -qx "$f" "$work/files" || fail "the package lacks $f"
done

grep -Eqx '/usr/lib/libmoyuan-gif\.so\.[0-9]+' "$work/files" || fail "the package lacks libmoyuan-gif.so.N"
dpkg-deb -e "$deb" "$work/control"
grep -q '^libmoyuan-gif ' "$work/control/shlibs" || fail "no shlibs entry for libmoyuan-gif"

root="$work/root"
dpkg-deb -x "$deb" "$root"
# The packaged pkg-config file points into the package.
includedir=$(PKG_CONFIG_PATH="$root/usr/lib/pkgconfig" pkg-config --variable=includedir moyuan-gif)
[ "$(realpath "$includedir")" = "$root/usr/include" ] || fail "moyuan-gif.pc points at $includedir"
desktop-file-validate "$root/usr/share/applications/moyuan.desktop" || fail "invalid desktop entry"
for size in 48 256; do
  got=$(/usr/bin/python3 -c "import sys; from PIL import Image; print(Image.open(sys.argv[1]).size)" \
        "$root/usr/share/icons/hicolor/${size}x${size}/apps/moyuan.png")
  [ "$got" = "($size, $size)" ] || fail "icon of ${size}x${size} is $got"
done
for page in moyuan moyuan-gif; do
  warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | groff -k -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q '@PROJECT_VERSION@' && fail "man page $page: version not filled in"
done

help=$("$root/usr/bin/moyuan-gif" --help) || fail "packaged moyuan-gif --help failed"
[[ $help == "Usage: moyuan-gif"* ]] || fail "packaged moyuan-gif --help printed: $help"
for command in make info extract edit; do
  "$root/usr/bin/moyuan-gif" "$command" --help >/dev/null || fail "packaged moyuan-gif $command --help failed"
done

# Completion: what bash offers after a few typed words.
complete_words() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _moyuan_gif moyuan-gif "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
  ' _ "$root/usr/share/bash-completion/completions/moyuan-gif" "$@"
}
got=$(complete_words moyuan-gif e); [ "$got" = "edit extract " ] || fail "completing 'e' gave '$got'"
got=$(complete_words moyuan-gif make --no-); [ "$got" = "--no-dither --no-loop " ] || fail "completing 'make --no-' gave '$got'"
got=$(complete_words moyuan-gif info --); [ "$got" = "--help --json " ] || fail "completing 'info --' gave '$got'"
got=$(complete_words moyuan-gif make --colors f); [ "$got" = "fine " ] || fail "completing 'make --colors f' gave '$got'"
# Every command the tool lists, and every option its help names, is offered by
# the completion and documented in the manual page.
manual=$(zcat "$root/usr/share/man/man1/moyuan-gif.1.gz" | groff -k -man -Tutf8 -P-cbou 2>/dev/null)
commands=$(printf '%s\n' "$help" | awk '/^Commands:/{on=1; next} on && /^  [a-z]+ /{print $1} on && /^$/{exit}')
[ -n "$commands" ] || fail "no commands found in moyuan-gif --help"
for command in $commands; do
  offered=" $(complete_words moyuan-gif "$command" --)"
  for option in $("$root/usr/bin/moyuan-gif" "$command" --help | grep -oE -- '--[a-z][a-z-]*' | grep -vx -- '--option' | sort -u); do
    [[ $offered == *" $option "* ]] || fail "completion of '$command' lacks $option"
    grep -qF -- "$option" <<<"$manual" || fail "moyuan-gif(1) does not document $command $option"
  done
  grep -qE "^ {0,7}$command\b" <<<"$manual" || fail "moyuan-gif(1) has no section for $command"
done
recorder_manual=$(zcat "$root/usr/share/man/man1/moyuan.1.gz" | groff -k -man -Tutf8 -P-cbou 2>/dev/null)
for option in $("$root/usr/bin/moyuan" --help | grep -oE -- '--[a-z][a-z-]*' | grep -vx -- '--option' | sort -u); do
  grep -qF -- "$option" <<<"$recorder_manual" || fail "moyuan(1) does not document $option"
done

mkdir -p "$work/files-here/sub" && touch "$work/files-here/a.gif" "$work/files-here/b.png"
got=$(cd "$work/files-here" && complete_words moyuan-gif info "")
[ "$got" = "a.gif sub " ] || fail "completing a file for 'info' gave '$got'"
echo "check_package: $(basename "$deb") ok"
