#!/usr/bin/env bash
# Texts too long for a box, in the real program on the X server of $DISPLAY: a query whose
# record has a name of 1,000,000 characters shows its result shortened in the middle, and the
# window answers at once afterwards; a paste of 2 MB into Text8 is refused with a message box
# and Text8 keeps its text. The timeouts are generous: they catch a frozen window, not a slow one.
# Usage: long_text_e2e.sh PROGRAM CLOSE_WINDOW CONTROLS_H
set -euo pipefail
program=$1 close_window=$2 controls=$3
source "$(dirname "$0")/e2e_lib.sh"
export LC_ALL=C.UTF-8  # ${#text} counts characters

box_max=$(sed -n 's/.*kBoxMaxChars = \([0-9]*\);.*/\1/p' "$controls")
[ -n "$box_max" ] || { echo "FAIL: no kBoxMaxChars in $controls" >&2; exit 1; }

dir=$(mktemp -d)
pid= clips=()
cleanup() {
  for job in "${clips[@]}" $pid; do kill "$job" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
copy_program "$dir"
name_length=1000000
{
  printf '121.5,31.25,HEAD'
  head -c $((name_length - 8)) /dev/zero | tr '\0' 'n'
  printf 'TAIL\r\n'
} >"$dir/temp.txt"


# read_slowly CONTROL OLD: as read_text, but waits up to 90 s for a copy that differs from OLD.
read_slowly() {
  xdotool mousemove --window "$window" ${at[$1]} click 1 key --clearmodifiers ctrl+a ctrl+c
  local text= deadline=$((SECONDS + 90))
  while [ $SECONDS -lt $deadline ]; do
    text=$(timeout 10 xclip -o -selection clipboard 2>/dev/null) && [ "$text" != "$2" ] && break
    sleep 0.5
  done
  printf '%s' "$text"
}

start_program "$dir"

# --- P is 0,0 (Text1 holds no number); the one record lies east of it.
click Command2
text2=$(read_slowly Text2 "")
expected_end=$(LC_ALL=C awk 'BEGIN {
  printf ",X=121.5,y=31.25,Dis=%.15g,东", sqrt(121.5 * 121.5 + 31.25 * 31.25) * 111319.9338
}')
[[ $text2 == HEADnnn* ]] || fail "Text2 does not start with the name: '${text2:0:40}'"
[[ $text2 == *"nnnTAIL$expected_end" ]] || fail "Text2 does not end in the result: '${text2: -80}'"
[[ $text2 =~ …［此处省略了([0-9,]+)个字符］… ]] || fail "Text2 has no note of what was left out"
left_out=${BASH_REMATCH[1]//,/}
[ "${#text2}" -le "$box_max" ] || fail "Text2 holds ${#text2} characters, more than $box_max"
[ $((${#text2} - ${#BASH_REMATCH[0]} + left_out)) -eq $((name_length + ${#expected_end})) ] ||
  fail "the note says $left_out characters were left out of ${#text2}, which does not add up"
echo "ok: a result of $((name_length + ${#expected_end})) characters is shown in ${#text2}," \
  "$left_out left out"

# --- The window answers at once: a key in Text2, then the box read back.
xdotool mousemove --window "$window" ${at[Text2]} click 1 key --clearmodifiers ctrl+End BackSpace Z
edited=$(read_slowly Text2 "$text2")
[ "$edited" = "${text2%?}Z" ] || fail "the key typed into Text2 did not take: '${edited: -20}'"
echo "ok: a key typed into Text2 took at once"

# --- 2 MB pasted into Text8: refused with a box, Text8 as it was.
text8=$(read_text Text8)
head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' 'p' | xclip -quiet -selection clipboard \
  >/dev/null 2>&1 & clips+=($!)
sleep 0.5
xdotool mousemove --window "$window" ${at[Text8]} click 1 key --clearmodifiers ctrl+End ctrl+v
dismiss_message
[ "$(read_text Text8)" = "$text8" ] || fail "Text8 changed although the paste was refused"
echo "ok: a paste of 2 MB into Text8 was refused with a message and Text8 kept its text"

close_program
echo "ok: closing the window ended the program"
