#!/usr/bin/env bash
# The real program started with the user's point list: `pointtool FILE` and `pointtool -- FILE`
# (for a file named like a command) open the window, whose query then reads FILE and not
# temp.txt of its folder; the window has its icon.
# Usage: point_list_e2e.sh PROGRAM CLOSE_WINDOW
set -euo pipefail
program=$1 close_window=$2

dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
source "$(dirname "$0")/e2e_lib.sh"
copy_program "$dir"
printf '1,1,文件夹的点\r\n' >"$dir/temp.txt"
mkdir "$dir/mine"
printf '2,2,用户的点\r\n' >"$dir/mine/my points.txt"
printf '3,3,名叫命令的点\r\n' >"$dir/mine/nearest"

query_reads() {  # query_reads NAME: Command2 with P at 0,0 finds the record called NAME
  click Command2
  local text
  text=$(read_text Text2)
  [[ $text == "$1,"* ]] || fail "the query answered '$text', not from the file of '$1'"
  echo "ok: ${start_args[*]:-no file}: $1"
}

cd "$dir/mine"  # a relative FILE is taken from the folder the program starts in
for args in "" "my points.txt" "-- nearest"; do
  case $args in
    "") start_args=(); name=文件夹的点 ;;
    "my points.txt") start_args=("my points.txt"); name=用户的点 ;;
    *) start_args=(-- nearest); name=名叫命令的点 ;;
  esac
  start_program "$dir"
  query_reads "$name"
  close_program
done

# A FILE named like a command, without "--", is the command.
status=0
"$dir/pointtool" nearest </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "'pointtool nearest' with no point ran as the window"

# In English for an English-speaking user, the point list named as before.
LC_ALL=en_US.UTF-8 "$dir/pointtool" "my points.txt" &
pid=$!
window=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Nearest point and segment - ByWendrel$' |
  head -n 1)
[ -n "$window" ] || fail "no window with the English caption"
sleep 0.5
place_controls
start_args=("my points.txt")
query_reads 用户的点
close_program

# The window's icon, as the window manager reads it.
if command -v xprop >/dev/null; then
  start_args=()
  start_program "$dir"
  # Its width and height first, then the pixels.
  xprop -id "$window" -notype 32c _NET_WM_ICON | grep -q '^_NET_WM_ICON = [1-9][0-9]*, [1-9]' ||
    fail "the window has no _NET_WM_ICON"
  echo "ok: the window has its icon"
  close_program
fi
echo "point list e2e: ok"
