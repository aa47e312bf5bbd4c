#!/usr/bin/env bash
# Ends the real program with SIGTERM, SIGINT and SIGHUP, on the X server of $DISPLAY: in the
# middle of a large write of latlon.txt (on one core, so that it lasts), while no action runs,
# and while the "OK" box is up. Each time the program must end by itself with 128 + the signal's
# number and leave in its folder the old latlon.txt (or, after "OK", the complete new one) and
# nothing else, not even while the write goes on.
# Usage: signals_e2e.sh PROGRAM CLOSE_WINDOW
set -euo pipefail
program=$1 close_window=$2

root=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$root"' EXIT

source "$(dirname "$0")/e2e_lib.sh"

old=$'1,2,the old file\r\n3,4,kept whole\r\n'

written_so_far() {  # the size of the largest file the program holds open in DIR, 0 if none
  local fd target size largest=0
  for fd in /proc/"$pid"/fd/*; do
    target=$(readlink "$fd" 2>/dev/null) || continue
    [[ $target == "$1"/* ]] || continue
    size=$(stat -L -c %s "$fd" 2>/dev/null) || continue
    [ "$size" -gt "$largest" ] && largest=$size
  done
  echo "$largest"
}

# The cases: when the signal comes, which signal, the status expected.
cases=(
  "write TERM 143"
  "write INT 130"
  "write HUP 129"
  "idle TERM 143"
  "box TERM 143"
)
for entry in "${cases[@]}"; do
  read -r moment signal expected <<<"$entry"
  dir=$root/$moment-$signal
  mkdir "$dir"
  copy_program "$dir"  # the program directory is the executable's own
  printf '%s' "$old" >"$dir/latlon.txt"
  inode=$(stat -c %i "$dir/latlon.txt")
  start_watched "$dir"
  note=
  case $moment in
    write)
      taskset -a -cp 0 "$pid" >/dev/null  # threads made later inherit it
      type_into Text7 100000000           # about 4 GB; the free space check admits it
      click Command4
      size=0
      for _ in $(seq 200); do
        size=$(written_so_far "$dir")
        [ "$size" -ge $((8 << 20)) ] && break
        sleep 0.1
      done
      [ "$size" -ge $((8 << 20)) ] || fail "SIG$signal: no write of 8 MiB under way"
      [ "$(folder "$dir")" = "latlon.txt pointtool pointtool_window.so " ] ||
        fail "SIG$signal: the folder shows more than the old file while writing: $(folder "$dir")"
      note=", $((size >> 20)) MiB written when it came"
      ;;
    box)
      type_into Text7 10
      click Command4
      timeout 30 xdotool search --sync --onlyvisible --name '^计算最近点和线段$' >/dev/null ||
        fail "SIG$signal: no box appeared"
      ;;
  esac

  sent=$(date +%s%N)
  kill -"$signal" "$pid"
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "SIG$signal ($moment): the program still runs after 10 s"
  took=$((($(date +%s%N) - sent) / 1000000))
  pid=
  wait "$watcher"
  ended=$(cat "$root/ended")
  [ "$ended" = "exit $expected" ] ||
    fail "SIG$signal ($moment): the program ended with '$ended', not by itself with $expected"

  [ "$(folder "$dir")" = "latlon.txt pointtool pointtool_window.so " ] ||
    fail "SIG$signal ($moment): left in the folder: $(folder "$dir")"
  if [ "$moment" = box ]; then
    [ "$(grep -c $'\r$' "$dir/latlon.txt")" -eq 10 ] ||
      fail "SIG$signal ($moment): latlon.txt is not the 10 points saved before the box"
  else
    cmp -s "$dir/latlon.txt" <(printf '%s' "$old") ||
      fail "SIG$signal ($moment): latlon.txt changed"
    [ "$(stat -c %i "$dir/latlon.txt")" = "$inode" ] ||
      fail "SIG$signal ($moment): latlon.txt was replaced"
  fi
  echo "ok: SIG$signal ($moment) ended the program with status $expected in $took ms$note"
done
