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
at[Text7]="336 144"

# Starts the program as the child of a small perl parent that writes how it ended, "exit N" or
# "signal N", into $root/ended: a shell reports both as status 128 + N. Sets pid (the program's)
# and window.
start_watched() {  # start_watched DIR
  rm -f "$root/ended" "$root/pid"
  perl -e '
    my ($report, @command) = @ARGV;
    defined(my $child = fork()) or die "fork: $!";
    if ($child == 0) { exec { $command[0] } @command; die "exec: $!" }
    open(my $out, ">", "$report.pid.new") or die; print $out "$child\n"; close $out;
    rename("$report.pid.new", "$report.pid") or die;
    waitpid($child, 0);
    my $how = ($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8);
    open($out, ">", $report) or die; print $out "$how\n"; close $out;
  ' "$root/ended" "$1/pointtool" &
  watcher=$!
  for _ in $(seq 100); do
    [ -e "$root/ended.pid" ] && break
    sleep 0.05
  done
  pid=$(cat "$root/ended.pid")
  rm -f "$root/ended.pid"
  window=$(timeout 20 xdotool search --sync --pid "$pid" --name '^计算最近点和线段－ByWendrel$' | head -n 1)
  [ -n "$window" ] || fail "the window did not appear"
  sleep 0.5
}

old=$'1,2,the old file\r\n3,4,kept whole\r\n'

type_into() {  # type_into CONTROL TEXT: replaces the box's text as a user would
  click "$1"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 "$2"
  sleep 0.3
}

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

folder() { ls -A "$1" | tr '\n' ' '; }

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
  cp "$program" "$dir/pointtool"  # the program directory is the executable's own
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
      [ "$(folder "$dir")" = "latlon.txt pointtool " ] ||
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

  [ "$(folder "$dir")" = "latlon.txt pointtool " ] ||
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
