#!/usr/bin/env bash
# Input made while an action runs reaches nobody. The real program on the X server of $DISPLAY
# runs a query over a large temp.txt; while it does, it is clicked, typed and pasted into with
# real input events through xdotool. Afterwards the query's result is shown, every other box is
# as it was, no message box appeared, no latlon.txt was written and the program still runs. (A
# request to close the window meanwhile is no input to drop: it cancels the work and ends the
# program, as progress_e2e.sh shows.)
#
# To stay busy long enough on any machine, the program is held on one core at the lowest priority
# while loops of this script keep that core busy; they end once the input is made. (A message
# box shown at the end of an action would swallow the queued input itself, so the query, which
# shows none, is the action that is kept busy.)
# Usage: busy_input_e2e.sh PROGRAM CLOSE_WINDOW
set -euo pipefail
program=$1 close_window=$2
source "$(dirname "$0")/e2e_lib.sh"

dir=$(mktemp -d)
pid= hogs=() clips=()
stop_hogs() {
  for hog in "${hogs[@]}"; do kill "$hog" 2>/dev/null || true; done
  hogs=()
}
cleanup() {
  stop_hogs
  for job in "${clips[@]}" $pid; do kill "$job" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
copy_program "$dir"
# 500,000 records around Shanghai, the nearest to P = 0,0 being the last one.
LC_ALL=C awk 'BEGIN {
  for (i = 500000; i >= 1; --i) printf "%.6f,%.6f,p%d\r\n", 121 + i / 1e6, 31 + i / 1e6, i
}' >"$dir/temp.txt"

start_program "$dir"

xdotool mousemove --window "$window" ${at[Text1]} click 1 key --clearmodifiers ctrl+a type 0,0
initial1=$(read_text Text1)
initial5=$(read_text Text5)

# Something to paste with ctrl+v and with the middle button, served until this script ends.
printf 'pasted' | xclip -quiet -selection clipboard >/dev/null 2>&1 & clips+=($!)
printf 'primary' | xclip -quiet -selection primary >/dev/null 2>&1 & clips+=($!)
sleep 0.3

core=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)
taskset -a -cp "$core" "$pid" >/dev/null  # threads made later inherit it
for task in /proc/"$pid"/task/*; do renice -n 19 -p "${task##*/}" >/dev/null; done
for _ in 1 2; do
  taskset -c "$core" bash -c 'while :; do :; done' & hogs+=($!)
done

querying() {  # whether the query has temp.txt open
  local fd
  for fd in /proc/"$pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$dir/temp.txt" ] && return 0
  done
  return 1
}
box_up() { xdotool search --onlyvisible --name '^计算最近点和线段$' >/dev/null 2>&1; }
input() { xdotool mousemove --window "$window" ${at[$1]} "${@:2}"; }

input Command2 click 1
for _ in $(seq 300); do querying && break; sleep 0.1; done
querying || fail "the query did not start"
input Command3 click 1 click 1 click 1
input Text5 click 1 type 777
xdotool key ctrl+v
input Text5 click 2
input Text2 click 4 click 5
input Command4 click 1  # last: its "OK" box, were it replayed, would swallow what follows
querying || fail "the query had already ended when the last input was made: this run proves nothing"
stop_hogs
echo "ok: clicks, keys, pastes and the wheel were made while the query ran"

for _ in $(seq 300); do querying || break; sleep 0.1; done
faults=()
for _ in $(seq 20); do
  box_up && { faults+=("a message box appeared: a click on Command4 was replayed"); break; }
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && xwininfo -id "$window" 2>/dev/null | grep -q IsViewable ||
  fail "the window is gone"
[ ! -e "$dir/latlon.txt" ] || faults+=("latlon.txt was written: a click on Command4 was replayed")
box_up && dismiss_message
[ "$(read_text Text1)" = "$initial1" ] || faults+=("Text1 changed: a Command3 click was replayed")
text5=$(read_text Text5)
[ "$text5" = "$initial5" ] || faults+=("Text5 holds '$text5': typing or a paste was replayed")
text2=$(read_text Text2)
[[ $text2 == p1,X=121.000001,y=31.000001,* ]] || faults+=("Text2 holds '$text2', not the result")
[ ${#faults[@]} -eq 0 ] || fail "$(printf '%s; ' "${faults[@]}")"
echo "ok: the query's result is shown; Text1, Text5 and the program directory are as they were"

click Command3
[ "$(read_text Text1)" != "$initial1" ] || fail "the window takes no input after the action"
close_program
echo "ok: the window takes input again and closes"
