#!/usr/bin/env bash
# The progress dialog of a long write, on the X server of $DISPLAY. The real program writes
# 150,000,000 points (fewer could be written whole on a fast machine before the test acts); its
# dialog comes up, and the write is stopped three ways: Esc in the dialog, closing the window,
# and SIGTERM. Each time the old latlon.txt stays as it was and
# nothing else is left in the folder. After Esc the window goes on as if the click had not been
# made (a small write then gives what a fresh program's first click gives); closing the window
# ends the program with status 0, SIGTERM with 143.
# Usage: progress_e2e.sh PROGRAM CLOSE_WINDOW
set -euo pipefail
program=$1 close_window=$2

root=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$root"' EXIT

source "$(dirname "$0")/e2e_lib.sh"
dir=$root/app
mkdir "$dir"
copy_program "$dir"
old=$'1,2,the old file\r\n3,4,kept whole\r\n'
printf '%s' "$old" >"$dir/latlon.txt"

dialog_up() { xdotool search --onlyvisible --name '^正在写入 latlon.txt…$' 2>/dev/null | head -n 1; }

# Starts the long write and waits for its dialog; sets `dialog`.
start_long_write() {
  type_into Text7 150000000
  local clicked
  clicked=$(date +%s%N)
  click Command4
  dialog=
  for _ in $(seq 100); do
    dialog=$(dialog_up) && [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || fail "no progress dialog came up within 10 s of the click"
  echo "ok: the progress dialog came up $((($(date +%s%N) - clicked) / 1000000)) ms after the click"
  [ "$(folder "$dir")" = "latlon.txt pointtool pointtool_window.so " ] ||
    fail "the folder shows more than the old file while writing: $(folder "$dir")"
  sleep 0.5  # let it show some progress
}

expect_old_file() {  # expect_old_file WHAT CONTENTS
  [ "$(folder "$dir")" = "latlon.txt pointtool pointtool_window.so " ] || fail "$1: left in the folder: $(folder "$dir")"
  cmp -s "$dir/latlon.txt" <(printf '%s' "$2") || fail "$1: latlon.txt changed"
}

wait_ended() {  # wait_ended WHAT STATUS: the program ends by itself within 10 s with STATUS
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "$1: the program still runs after 10 s"
  pid=
  wait "$watcher"
  [ "$(cat "$root/ended")" = "exit $2" ] || fail "$1: the program ended with '$(cat "$root/ended")', not $2"
}

# Esc cancels: no box, the old file, and the window takes input again.
start_watched "$dir"
start_long_write
xdotool mousemove --window "$dialog" 10 10 key Escape
for _ in $(seq 100); do
  [ -z "$(dialog_up)" ] && break
  sleep 0.1
done
[ -z "$(dialog_up)" ] || fail "Esc: the dialog is still up after 10 s"
sleep 1
xdotool search --onlyvisible --name '^计算最近点和线段$' >/dev/null 2>&1 && fail "Esc: a message box came up"
expect_old_file Esc "$old"
echo "ok: Esc cancelled the write; latlon.txt is the old file"
type_into Text7 3
click Command4
dismiss_message
after_cancel=$(cat "$dir/latlon.txt")
[ "$(grep -c $'\r$' "$dir/latlon.txt")" -eq 3 ] || fail "Esc: Command4 then wrote no 3 points"
close_program_watched() { "$close_window" "$window"; wait_ended "$1" 0; }
close_program_watched "after Esc"

# A fresh program's first click of 3 points: the same file, since Esc left the sequence as
# it was before the cancelled click. Then closing the window mid-write ends the program with 0.
start_watched "$dir"
type_into Text7 3
click Command4
dismiss_message
[ "$(cat "$dir/latlon.txt")" = "$after_cancel" ] ||
  fail "Esc: the cancelled click moved the random sequence"
echo "ok: after Esc, Command4 works and draws from where the sequence was"
saved=$(cat "$dir/latlon.txt"; printf x)
saved=${saved%x}
start_long_write
"$close_window" "$window"
wait_ended "closing the window" 0
expect_old_file "closing the window" "$saved"
echo "ok: closing the window cancelled the write and ended the program with status 0"

# SIGTERM while the dialog is up.
start_watched "$dir"
start_long_write
kill -TERM "$pid"
wait_ended SIGTERM 143
expect_old_file SIGTERM "$saved"
echo "ok: SIGTERM while the dialog was up ended the program with status 143"
