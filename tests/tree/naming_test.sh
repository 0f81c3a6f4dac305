#!/usr/bin/env bash
# Every identifier in the tree follows the naming rule of docs/conventions.md,
# as .clang-tidy (and include/moyuan/.clang-tidy for the public records'
# legacy fields) states it: clang-tidy over every C++ source the build
# compiles. Usage: naming_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$2
command -v run-clang-tidy >/dev/null || {
  echo "naming: run-clang-tidy is missing (scripts/install-deps.sh installs clang-tidy)"
  exit 1
}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
pattern="^$(printf '%s' "$src" | sed 's/[][\.*^$+?(){}|]/\\&/g')/(gif|app|host|cli|tests|bench|fuzz|examples)/.*\\.cpp\$"
if ! run-clang-tidy -p "$build" -j "$(nproc)" -quiet "$pattern" >"$out" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$out" | grep -E 'error:' | sort -u | head -n 60
  echo "naming: the identifiers above break the rule of docs/conventions.md"
  exit 1
fi
checked=$(grep -c 'clang-tidy' "$out" || true)
echo "naming: $checked sources checked, every identifier follows the rule"
