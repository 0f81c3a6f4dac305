#!/usr/bin/env bash
# Brings the recorder's translation up to date with the texts of app/ and
# host/: new texts are added unfinished, texts no longer used are dropped.
# Then translate the unfinished ones (Qt Linguist, or by hand).
#   scripts/update-translations.sh [LUPDATE [TS_FILE]]
# LUPDATE defaults to Qt 6's lupdate, TS_FILE to host/translations/moyuan_en.ts
# (tests/host/translations_test.py runs it on a copy). Also: ninja
# moyuan_update_translations.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lupdate=${1:-/usr/lib/qt6/bin/lupdate}
ts=$(realpath -m "${2:-$root/host/translations/moyuan_en.ts}")
cd "$root"
# app::Tr(context, text) reads as translate, MOYUAN_TEXT_NOOP as
# QT_TRANSLATE_NOOP (app/texts.h). No line numbers: the file changes only
# when the texts do.
"$lupdate" -silent -tr-function-alias translate+=Tr,QT_TRANSLATE_NOOP+=MOYUAN_TEXT_NOOP \
  -locations none -no-obsolete -extensions cpp,h -source-language zh_CN -target-language en \
  -I "$root" app host -ts "$ts"
