#!/bin/bash
# The message catalogue against the sources: xgettext lists the texts marked with Tr() and N_(),
# and each must be translated in exactly one of po/zh_CN.po and po/en.po, with the same places.
set -euo pipefail
xgettext=$1 python=$2 root=$3
pot=$(mktemp --suffix=.pot)
trap 'rm -f "$pot"' EXIT
cd "$root/src"
mapfile -t sources < <(find . -name '*.cc' -o -name '*.h' | sort)
"$xgettext" -k --keyword=Tr --keyword=N_ --language=C++ --from-code=UTF-8 --no-location \
  -o "$pot" "${sources[@]}"
"$python" "$root/scripts/po_table.py" check "$pot" "$root/po/zh_CN.po" "$root/po/en.po"
