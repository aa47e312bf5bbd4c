#!/usr/bin/env bash
# The English translation is complete: lupdate, run over the sources of the window and of the
# map it draws into a copy of the translation file kept in the tree, finds no text without its
# translation (new or unfinished) and none that the sources no longer have.
# Usage: translations_test.sh LUPDATE SOURCE_DIR TS_FILE
set -euo pipefail
lupdate=$1 src=$2 ts=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$ts" "$scratch/copy.ts"
"$lupdate" -I "$src" -locations none "$src/app/qt" "$src/map" -ts "$scratch/copy.ts" >"$scratch/log" 2>&1 ||
  { cat "$scratch/log" >&2; echo "FAIL: lupdate failed" >&2; exit 1; }
cat "$scratch/log"
grep -q 'Found [1-9][0-9]* source text' "$scratch/log" || { echo "FAIL: lupdate found no text" >&2; exit 1; }
if grep -nE 'type="(unfinished|vanished|obsolete)"' "$scratch/copy.ts"; then
  echo "FAIL: $ts lacks the translations above, or holds texts the sources no longer have" >&2
  echo "(update it: lupdate -I src -locations none src/app/qt src/map -ts $ts, then translate)" >&2
  exit 1
fi
echo "translations complete"
