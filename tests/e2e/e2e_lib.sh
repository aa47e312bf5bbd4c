# Shared by the end-to-end scripts: start the real program on the X server of $DISPLAY, click
# it with real input events through xdotool, read its text boxes back through the clipboard,
# dismiss its message boxes and close it as a user would. Source it after setting `close_window`
# (the helper that sends WM_DELETE_WINDOW). `pid` and `window` name the running program.
pid=
window=

fail() { echo "FAIL: $*" >&2; exit 1; }

# Control centres in pixels for the font the table was drawn for: (left + width / 2) / 15 and
# (top + height / 2) / 15 in twips. The window grows with its font, all its controls by the same
# factor; place_controls sets `at` from these for the window's width.
declare -A at_design=(
  [Command3]="60 24" [Text1]="248 24" [Option1]="404 24" [Option2]="448 24"
  [Command2]="48 64" [Text2]="328 64" [Command4]="248 144" [Text7]="336 144"
  [Text5]="72 160" [Command5]="44 216" [Text8]="336 216" [Command6]="48 256" [Text9]="336 256"
  [Command7]="384 304"
)
declare -A at=()
# Arguments for the program after its name, for start_program and start_watched.
start_args=()

place_controls() {  # control centres of `window`, whose client area is 579 pixels wide at design
  local width
  width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
  [ -n "$width" ] || fail "no geometry for the window"
  local name x y
  for name in "${!at_design[@]}"; do
    read -r x y <<<"${at_design[$name]}"
    at[$name]="$(((x * width + 289) / 579)) $(((y * width + 289) / 579))"
  done
}

start_program() {  # start_program DIR [FILE_SIZE_LIMIT_KIB]: sets pid and window
  if [ -n "${2:-}" ]; then
    (ulimit -f "$2" && exec "$1/pointtool" "${start_args[@]}") &
  else
    "$1/pointtool" "${start_args[@]}" &
  fi
  pid=$!
  window=$(timeout 20 xdotool search --sync --pid "$pid" --name '^计算最近点和线段－ByWendrel$' | head -n 1)
  [ -n "$window" ] || fail "the window did not appear"
  sleep 0.5
  place_controls
}

close_program() {  # closes the window as a user would and checks that the program ended well
  "$close_window" "$window"
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end when its window was closed"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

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

# Waits for the message box and dismisses it with the Return key, as its OK button is the
# default. (What the box says is checked by the unit tests: Qt on X11 offers no copy of it.)
dismiss_message() {
  local box
  box=$(timeout 30 xdotool search --sync --onlyvisible --name '^计算最近点和线段$' | head -n 1)
  [ -n "$box" ] || fail "no message box appeared"
  sleep 0.3
  xdotool mousemove --window "$box" 10 10 key Return
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^计算最近点和线段$' >/dev/null || return 0
    sleep 0.1
  done
  fail "the message box did not close"
}

# Starts the program as the child of a small perl parent that writes how it ended, "exit N" or
# "signal N", into $root/ended: a shell reports both as status 128 + N. Sets pid (the program's),
# watcher (the parent's) and window. Needs `root`, a scratch directory.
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
  ' "$root/ended" "$1/pointtool" "${start_args[@]}" &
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
  place_controls
}

type_into() {  # type_into CONTROL TEXT: replaces the box's text as a user would
  click "$1"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 "$2"
  sleep 0.3
}

# The names in DIR, hidden ones too, each followed by a blank.
folder() { ls -A "$1" | tr '\n' ' '; }

# Copies the program under test into DIR, which then is its program directory: the executable
# and, beside it, the window module it loads.
copy_program() {
  cp "$program" "$1/pointtool"
  cp "$(dirname "$program")/pointtool_window.so" "$1/"
}
