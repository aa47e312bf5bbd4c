#!/usr/bin/env bash
# Starts the real program on the X server of $DISPLAY, clicks it with real input events through
# xdotool, reads its text boxes back through the clipboard and closes it as a user would.
# Usage: window_e2e.sh PROGRAM CLOSE_WINDOW SAMPLE_POINTS
set -euo pipefail
program=$1 close_window=$2 sample=$3

dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
cp "$program" "$dir/pointtool"  # the program directory is the executable's own
cp "$sample" "$dir/temp.txt"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Control centres in pixels, from the control table (twips / 15).
declare -A at=(
  [Command3]="60 24" [Text1]="248 24" [Option1]="404 24" [Option2]="448 24"
)

"$dir/pointtool" &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^计算最近点和线段－ByWendrel$' | head -n 1)
[ -n "$window" ] || fail "the window did not appear"
sleep 0.5

click() {  # click CONTROL
  xdotool mousemove --window "$window" ${at[$1]} click 1
  sleep 0.3
}

read_text() {  # read_text CONTROL: the box's whole text, through select all and copy
  click "$1"
  xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 0.3
  timeout 5 xclip -o -selection clipboard
}

# Known point P in the 0.1-degree box, then in the 1-degree box.
check_point() {  # check_point X_MIN X_MAX Y_MIN Y_MAX
  click Command3
  local text
  text=$(read_text Text1)
  [[ $text =~ ^[0-9.]+,[0-9.]+$ ]] || fail "Text1 holds '$text', not a point"
  awk -v t="$text" -v a="$1" -v b="$2" -v c="$3" -v d="$4" \
    'BEGIN { split(t, p, ","); exit !(p[1] >= a && p[1] < b && p[2] >= c && p[2] < d) }' ||
    fail "P '$text' lies outside [$1, $2) x [$3, $4)"
  echo "ok: P = $text"
}
check_point 121.4 121.5 31.2 31.3
click Option2
check_point 121 122 31 32

"$close_window" "$window"
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end when its window was closed"
wait "$pid" || fail "the program ended with status $?"
echo "ok: closing the window ended the program"
