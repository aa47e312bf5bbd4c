#!/usr/bin/env bash
# The command line against the real window, each after a fresh start: "pointtool points" writes
# latlon.txt byte for byte as the first click of Command4 does, and "pointtool known" and
# "pointtool segment" print what the first click of Command3 or Command5 shows.
# Usage: cli_window_e2e.sh PROGRAM CLOSE_WINDOW
set -euo pipefail
program=$1 close_window=$2
source "$(dirname "$0")/e2e_lib.sh"

dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
copy_program "$dir"  # the program directory is the executable's own


start_program "$dir"
click Command4
dismiss_message
close_program
mv "$dir/latlon.txt" "$dir/window.txt"
"$dir/pointtool" points
cmp -s "$dir/window.txt" "$dir/latlon.txt" ||
  fail "pointtool points wrote other bytes than the window's first click"
[ "$(wc -l <"$dir/latlon.txt")" -eq 30000 ] || fail "latlon.txt does not hold 30000 lines"
echo "ok: points = the window's first click, $(wc -c <"$dir/latlon.txt") bytes"

check_first_click() {  # check_first_click BUTTON BOX COMMAND...: one fresh start, one click
  local button=$1 box=$2
  shift 2
  start_program "$dir"
  [ "$button" = Option2 ] && { click Option2; button=Command3; }
  click "$button"
  local shown printed
  shown=$(read_text "$box")
  close_program
  printed=$("$dir/pointtool" "$@")
  [ "$shown" = "$printed" ] || fail "pointtool $* printed '$printed', the window shows '$shown'"
  echo "ok: pointtool $* = $shown"
}
check_first_click Command3 Text1 known
check_first_click Option2 Text1 known --spread 1
check_first_click Command5 Text8 segment
