#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks what it holds:
# the control fields, every file a user needs, the copyright in Debian's
# machine-readable format and the changelog of this version, a valid desktop
# entry, manual pages that render cleanly and name each option once, bash
# completion of every option of both programs, and packaged programs that
# run from the unpacked tree.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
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
         /usr/share/bash-completion/completions/moyuan \
         /usr/share/doc/moyuan/copyright \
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

# /usr/share/doc/moyuan: the copyright in the machine-readable format (read
# strictly), and the changelog as Debian names it, whose newest entry is
# this version.
version=$(field Version)
dpkg-deb -c "$deb" | awk '$6 ~ /^\.\/usr\/share\/doc\// && $1 !~ /^d/ {print $1, $6}' >"$work/doc-modes"
while read -r mode path; do
  [ "$mode" = "-rw-r--r--" ] || fail "$path has mode $mode"
done <"$work/doc-modes"
/usr/bin/python3 - "$root/usr/share/doc/moyuan/copyright" <<'PY' || fail "the copyright file is not in the machine-readable format"
import sys
from debian.copyright import Copyright
with open(sys.argv[1], encoding="utf-8") as f:
    copyright = Copyright(f, strict=True)
assert copyright.header.format.startswith("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0"), copyright.header.format
paragraphs = list(copyright.all_files_paragraphs())
assert any(p.files == ("*",) for p in paragraphs), "no Files: * paragraph"
licenses = {p.license.synopsis for p in copyright.all_license_paragraphs()}
for p in paragraphs:
    assert p.copyright, "a Files paragraph without Copyright"
    assert p.license.text or p.license.synopsis in licenses, "license %s has no text" % p.license.synopsis
PY
if [[ $version == *-* ]]; then changelog=changelog.Debian.gz; else changelog=changelog.gz; fi
[ -f "$root/usr/share/doc/moyuan/$changelog" ] || fail "the package lacks /usr/share/doc/moyuan/$changelog (version $version)"
zcat "$root/usr/share/doc/moyuan/$changelog" >"$work/changelog" || fail "$changelog is not gzip data"
got=$(dpkg-parsechangelog -l "$work/changelog" -S Version) || fail "$changelog does not parse"
[ "$got" = "$version" ] || fail "the changelog's newest entry is $got, the package $version"
got=$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)
[ "$got" = "$(field Maintainer)" ] || fail "the changelog is signed by '$got', the package kept by '$(field Maintainer)'"

# Both programs say the package's version.
for program in moyuan moyuan-gif; do
  got=$("$root/usr/bin/$program" --version) || fail "packaged $program --version failed"
  [ "$got" = "$program $version" ] || fail "$program --version printed '$got', the package is $version"
done

help=$("$root/usr/bin/moyuan-gif" --help) || fail "packaged moyuan-gif --help failed"
[[ $help == "Usage: moyuan-gif"* ]] || fail "packaged moyuan-gif --help printed: $help"
for command in make info extract edit; do
  "$root/usr/bin/moyuan-gif" "$command" --help >/dev/null || fail "packaged moyuan-gif $command --help failed"
done

# Completion: what bash offers after a few typed words (the program's name
# first; "=" is a word of its own, as bash splits it).
complete_words() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1/$2"; function=_${2//-/_}; shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_LINE=${COMP_LINE// = /=}; COMP_POINT=${#COMP_LINE}
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
  ' _ "$root/usr/share/bash-completion/completions" "$1" "$@"
}
# The options a help text lists: the long ones anywhere, and the short ones
# at the start of an option's line.
options_in() {
  local text
  text=$(cat)
  { grep -oE -- '--[a-z][a-z-]*' <<<"$text" || true; grep -oE -- '^ +-[a-z](,| |$)' <<<"$text" | tr -d ' ,' || true; } |
    sort -u
}
got=$(complete_words moyuan-gif e); [ "$got" = "edit extract " ] || fail "completing 'e' gave '$got'"
got=$(complete_words moyuan-gif make --no-); [ "$got" = "--no-dither --no-loop " ] || fail "completing 'make --no-' gave '$got'"
got=$(complete_words moyuan-gif info --); [ "$got" = "--help --json " ] || fail "completing 'info --' gave '$got'"
got=$(complete_words moyuan-gif make --colors f); [ "$got" = "fine " ] || fail "completing 'make --colors f' gave '$got'"
got=$(complete_words moyuan-gif make --colors ""); [ "$got" = "cube fine popularity " ] || fail "completing 'make --colors' gave '$got'"
got=$(complete_words moyuan-gif make --colors = c); [ "$got" = "cube " ] || fail "completing 'make --colors=c' gave '$got'"
got=$(complete_words moyuan-gif --); [ "$got" = "--help --version " ] || fail "completing 'moyuan-gif --' gave '$got'"
# moyuan: every option its help lists, and the values of --colors and --backend.
recorder_help=$("$root/usr/bin/moyuan" --help) || fail "packaged moyuan --help failed"
recorder_options=$(options_in <<<"$recorder_help" | grep -vx -- '--option')
[ "$(wc -l <<<"$recorder_options")" -ge 15 ] || fail "too few options found in moyuan --help: $recorder_options"
offered=" $(complete_words moyuan -)"
for option in $recorder_options; do
  [[ $offered == *" $option "* ]] || fail "completion of moyuan lacks $option"
done
for option in $(tr ' ' '\n' <<<"$offered"); do
  grep -qx -- "$option" <<<"$recorder_options" || fail "completion of moyuan offers $option, which moyuan --help does not list"
done
got=$(complete_words moyuan --record --colors ""); [ "$got" = "cube fine popularity " ] || fail "completing 'moyuan --colors' gave '$got'"
got=$(complete_words moyuan --colors = f); [ "$got" = "fine " ] || fail "completing 'moyuan --colors=f' gave '$got'"
got=$(complete_words moyuan --backend ""); [ "$got" = "wayland x11 " ] || fail "completing 'moyuan --backend' gave '$got'"
got=$(complete_words moyuan --record --seconds ""); [ -z "${got// /}" ] || fail "completing 'moyuan --seconds' gave '$got'"
# Every command the tool lists, and every option its help names, is offered by
# the completion and documented in the manual page.
manual=$(zcat "$root/usr/share/man/man1/moyuan-gif.1.gz" | groff -k -man -Tutf8 -P-cbou 2>/dev/null)
commands=$(printf '%s\n' "$help" | awk '/^Commands:/{on=1; next} on && /^  [a-z]+ /{print $1} on && /^$/{exit}')
[ -n "$commands" ] || fail "no commands found in moyuan-gif --help"
for command in $commands; do
  offered=" $(complete_words moyuan-gif "$command" -)"
  for option in $("$root/usr/bin/moyuan-gif" "$command" --help | options_in | grep -vx -- '--option'); do
    [[ $offered == *" $option "* ]] || fail "completion of '$command' lacks $option"
    grep -qF -- "$option" <<<"$manual" || fail "moyuan-gif(1) does not document $command $option"
  done
  grep -qE "^ {0,7}$command\b" <<<"$manual" || fail "moyuan-gif(1) has no section for $command"
done
recorder_manual=$(zcat "$root/usr/share/man/man1/moyuan.1.gz" | groff -k -man -Tutf8 -P-cbou 2>/dev/null)
for option in $recorder_options; do
  grep -qF -- "$option" <<<"$recorder_manual" || fail "moyuan(1) does not document $option"
done
# Each manual entry names its options once: within a section, an entry's
# options (the tag after .TP) are not those of another entry.
for page in moyuan moyuan-gif; do
  duplicates=$(zcat "$root/usr/share/man/man1/$page.1.gz" | awk '
    /^\.S[SH] / { section = $2 }
    /^\.TP/ {
      getline tag; gsub(/\\f[BIRP]/, " ", tag); gsub(/\\-/, "-", tag); options = ""
      while (match(tag, /(^|[ "(])--?[a-z][a-z-]*/)) {
        option = substr(tag, RSTART, RLENGTH); gsub(/[ "(]/, "", option)
        options = options " " option; tag = substr(tag, RSTART + RLENGTH)
      }
      if (options != "") print section ":" options
    }' | sort | uniq -d)
  [ -z "$duplicates" ] || fail "$page(1) describes more than once: $duplicates"
done
# Every entry of the window's context menu (its actions in main_window.cpp,
# written in Chinese) is in the manual in both languages, and in English
# (host/translations/moyuan_en.ts) in moyuan --help, which speaks English.
entries=$(grep -oE 'new QAction\([^"]*"[^"]+"' "$src/host/qt/main_window.cpp" | sed -E 's/.*"([^"]+)"$/\1/')
[ -n "$entries" ] || fail "no context menu entries found in host/qt/main_window.cpp"
while IFS= read -r entry; do
  english=$(/usr/bin/python3 -c '
import sys, xml.etree.ElementTree as ET
for message in ET.parse(sys.argv[1]).getroot().iter("message"):
    if message.findtext("source") == sys.argv[2]:
        print(message.findtext("translation"))
        break' "$src/host/translations/moyuan_en.ts" "$entry")
  [ -n "$english" ] || fail "the menu entry $entry has no English translation"
  grep -qF -- "$english" <<<"$recorder_help" || fail "moyuan --help does not describe the menu entry $english"
  grep -qF -- "$entry" <<<"$recorder_manual" || fail "moyuan(1) does not describe the menu entry $entry"
  grep -qF -- "$english" <<<"$recorder_manual" || fail "moyuan(1) does not describe the menu entry $english"
done <<<"$entries"

mkdir -p "$work/files-here/sub" && touch "$work/files-here/a.gif" "$work/files-here/b.png"
got=$(cd "$work/files-here" && complete_words moyuan-gif info "")
[ "$got" = "a.gif sub " ] || fail "completing a file for 'info' gave '$got'"
echo "check_package: $(basename "$deb") ok"
