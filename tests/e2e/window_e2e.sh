#!/usr/bin/env bash
# Starts the real program on the X server of $DISPLAY, clicks it with real input events through
# xdotool, reads its text boxes back through the clipboard and closes it as a user would. Every
# result is checked against the same computation made here in awk (doubles, the same order of
# operations, 15 significant digits).
# Usage: window_e2e.sh PROGRAM CLOSE_WINDOW SAMPLE_POINTS
set -euo pipefail
program=$1 close_window=$2 sample=$3

dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
source "$(dirname "$0")/e2e_lib.sh"
copy_program "$dir"  # the program directory is the executable's own
cp "$sample" "$dir/temp.txt"

start_program "$dir"

# --- Known point P in the 0.1-degree box, then in the 1-degree box.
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
click Option2
check_point 121 122 31 32
click Option1
check_point 121.4 121.5 31.2 31.3
point=$(read_text Text1)

# --- The nearest record of the sample data.
click Command2
text2=$(read_text Text2)
expected=$(LC_ALL=C awk -v p="$point" -f - "$dir/temp.txt" <<'AWK'
BEGIN { split(p, q, ","); px = q[1] + 0; py = q[2] + 0; FS = "," }
{ sub(/\r$/, ""); dx = px - $1; dy = py - $2; d = sqrt(dx * dx + dy * dy)
  if (NR == 1 || d < best) { best = d; name = $3; x = $1 + 0; y = $2 + 0 } }
END {
  dx = x - px; dy = y - py; ax = dx < 0 ? -dx : dx; ay = dy < 0 ? -dy : dy
  word = ""
  if (x >= px && ax > ay) word = "东"; else if (y >= py && ax < ay) word = "北"
  else if (x <= px && ax > ay) word = "西"; else if (y <= py && ax < ay) word = "南"
  printf "%s,X=%.15g,y=%.15g,Dis=%.15g,%s", name, x, y, best * 111319.9338, word
}
AWK
)
[ "$text2" = "$expected" ] || fail "Text2 holds '$text2', expected '$expected'"
echo "ok: nearest = $text2"

# --- The random point file with the initial texts: 30000 numbered lines in the box.
click Command4
dismiss_message
LC_ALL=C awk -f - "$dir/latlon.txt" <<'AWK' || fail "latlon.txt is not the 30000 points asked for"
BEGIN { FS = "," }
{ if ($0 !~ /\r$/) exit 1; sub(/\r$/, "")
  if (NF != 3 || $3 != "自定义名称" NR) exit 1
  if (!($1 >= 100 && $1 < 130 && $2 >= 20 && $2 < 50)) exit 1 }
END { exit NR != 30000 }
AWK
echo "ok: latlon.txt holds 30000 points"

# --- A drawn segment and the foot of the perpendicular from P.
click Command5
segment=$(read_text Text8)
[[ $segment =~ ^[0-9.]+,[0-9.]+,[0-9.]+,[0-9.]+$ ]] || fail "Text8 holds '$segment'"
click Command6
text9=$(read_text Text9)
expected=$(LC_ALL=C awk -v p="$point" -v s="$segment" -f - <<'AWK'
BEGIN {
  split(p, q, ","); px = q[1] + 0; py = q[2] + 0
  split(s, e, ","); x1 = e[1] + 0; y1 = e[2] + 0; x2 = e[3] + 0; y2 = e[4] + 0
  k = (y2 - y1) / (x2 - x1)
  fx = ((x1 * k + (py - y1)) + (1 / k) * px) / ((1 / k) + k)
  fy = ((fx * k) - (x1 * k)) + y1
  xmin = x1 > x2 ? x2 : x1; xmax = x1 > x2 ? x1 : x2
  ymin = y1 > y2 ? y2 : y1; ymax = y1 > y2 ? y1 : y2
  head = sprintf("垂足：X:%.15g,Y:%.15g", fx, fy)
  if (xmin <= fx && fx <= xmax && ymin <= fy && fy <= ymax) {
    dx = fx - px; dy = fy - py
    printf "%s,在线段上,距离:%.15g", head, sqrt(dx * dx + dy * dy) * 111319.9338
  } else {
    a = fx - x1; b = fy - y1; d1 = a * a + b * b
    a = fx - x2; b = fy - y2; d2 = a * a + b * b
    if (d2 > d1) { ex = x1; ey = y1 } else { ex = x2; ey = y2 }
    dx = px - ex; dy = py - ey
    printf "%s,不在线段上,最近点：X:%.15gY:%.15g距离:%.15g", head, ex, ey,
           sqrt(dx * dx + dy * dy) * 111319.9338
  }
}
AWK
)
[ "$text9" = "$expected" ] || fail "Text9 holds '$text9', expected '$expected'"
echo "ok: foot = $text9"

# --- No temp.txt: a message names the file, and afterwards the window and Command2 still work.
mv "$dir/temp.txt" "$dir/temp.txt.away"
click Command2
dismiss_message
[ "$(read_text Text2)" = "$text2" ] || fail "Text2 changed although the query failed"
click Command3
[ "$(read_text Text1)" != "$point" ] || fail "the window no longer answers after the message"
mv "$dir/temp.txt.away" "$dir/temp.txt"
click Command2
[ "$(read_text Text2)" != "$text2" ] || fail "Command2 did not work again after the failure"
echo "ok: a missing temp.txt is reported and the query works again afterwards"

# --- Closing the window ends the program.
close_program
echo "ok: closing the window ended the program"

# --- A file size limit hit part-way: a message, no half file, no temporary file, and the program
# lives on (the limit must not kill it).
limited=$dir/limited
mkdir "$limited"
cp "$dir/pointtool" "$dir/pointtool_window.so" "$limited/"
start_program "$limited" 64
click Command4
dismiss_message
kill -0 "$pid" 2>/dev/null || fail "the program died at the file size limit"
leftovers=$(ls "$limited" | grep -vx 'pointtool\|pointtool_window.so' || true)
[ -z "$leftovers" ] || fail "files left behind after the failed write: $leftovers"
close_program
echo "ok: a file size limit is reported and leaves nothing behind"
