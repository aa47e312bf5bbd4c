#!/usr/bin/env bash
# The real program's map: 地图 opens a window named 地图 beside Form1, which goes on taking
# clicks, and the picture changes after the actions that put something new on it.
# Usage: map_e2e.sh PROGRAM CLOSE_WINDOW
set -euo pipefail
program=$1 close_window=$2

dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
source "$(dirname "$0")/e2e_lib.sh"
copy_program "$dir"
printf '121.45806,31.22222,上海\r\n121.84306,31.02917,老港\r\n' >"$dir/temp.txt"

start_program "$dir"
click Command7
map=$(timeout 20 xdotool search --sync --pid "$pid" --name '^地图$' | head -n 1)
[ -n "$map" ] || fail "no window named 地图 after the click on 地图"

picture() {  # the map window's pixels, as a digest, once it has settled
  sleep 1.5
  import -window "$map" rgb:- | md5sum | cut -d' ' -f1
}
before=$(picture)

# Form1 is not blocked by the map: a new P, then the query, each change the picture.
text1=$(read_text Text1)
click Command3
[ "$(read_text Text1)" != "$text1" ] || fail "Form1 took no click while the map was open"
after_p=$(picture)
[ "$after_p" != "$before" ] || fail "the map did not change after 1生成已知点P"
click Command2
after_query=$(picture)
[ "$after_query" != "$after_p" ] || fail "the map did not change after 2查询最近点"
click Command5
click Command6
after_foot=$(picture)
[ "$after_foot" != "$after_query" ] || fail "the map did not change after the segment and its foot"
echo "ok: the map opened and followed P, the query, the segment and the foot"
close_program
