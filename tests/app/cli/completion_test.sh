#!/usr/bin/env bash
# The bash completion, loaded into a fresh bash as the shell loads it: the commands, each
# command's options and their values, and file names where a command takes a file. Every
# option that a command's --help names must be offered, and every option of the table of
# commands both offered and named by the manual's synopsis.
#
#   completion_test.sh COMPLETION PROGRAM DOCS MANPAGE
set -euo pipefail

completion=$(realpath "$1") program=$(realpath "$2") docs=$(realpath "$3") manpage=$(realpath "$4")
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/dir"
touch "$scratch/places.txt" "$scratch/places.csv" "$scratch/other.geojson"

# What completing the last word of WORDS... offers, sorted, on one line.
offers() {
  (cd "$scratch" && bash --norc --noprofile -c '
    source "$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _pointtool pointtool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ $//"
  ' _ "$completion" "$@")
}

expect() {  # expect "OFFERS" WORDS...
  local want=$1
  shift
  local got
  got=$(offers "$@")
  [ "$got" = "$want" ] || fail "completing '$*' offered '$got', not '$want'"
}

bash --norc --noprofile -c 'source "$1"; complete -p pointtool' _ "$completion" |
  grep -q -- '-F _pointtool pointtool' || fail "the completion does not register for pointtool"

expect "foot known map nearest points segment" pointtool ""
expect "map" pointtool ma
expect "nearest" pointtool ne
expect "nearest" pointtool --dir dir ne
expect "dir" pointtool --dir d
expect "--max-distance --metric" pointtool nearest --m
expect "geodesic plane" pointtool nearest --metric ""
expect "geodesic" pointtool nearest --batch q.csv --metric ge
expect "geodesic" pointtool nearest --metric = ge
expect "--metric=geodesic" pointtool nearest --metric=ge
expect "csv geojson jsonl text tsv" pointtool nearest -f ""
expect "csv geojson jsonl text tsv" pointtool nearest 1,1 --format ""
expect "csv geojson lines tsv" pointtool nearest --input-format ""
expect "0.1 1" pointtool known --spread ""
expect "" pointtool nearest -k ""
expect "" pointtool nearest ""           # P: no file
expect "places.csv places.txt" pointtool nearest 121.47,31.23 pl
expect "places.csv places.txt" pointtool nearest -121.47,31.23 pl
expect "places.csv places.txt" pointtool nearest -k 3 --metric geodesic 121.47,31.23 pl
expect "other.geojson" pointtool nearest --batch o
expect "places.csv places.txt" pointtool nearest --batch places.csv pl
expect "places.csv places.txt" pointtool points -o pl
expect "" pointtool points -n ""
expect "" pointtool foot 1,1 ""
expect "--batch" pointtool nearest --ba
expect "" pointtool nearest --batch --ba  # given once
expect "--strict" pointtool nearest --batch --st
expect "--segment --size" pointtool map --s
expect "places.csv places.txt" pointtool map --point 1,1 pl
expect "places.csv places.txt" pointtool map -o pl
expect "" pointtool map --size ""

# Every option that a command's help names.
commands="nearest points foot known segment"
# The map's help comes from the window module, in a build with the window.
"$program" map --help >/dev/null 2>&1 && commands+=" map"
for command in $commands; do
  offered=" $(offers pointtool "$command" -) "
  for option in $("$program" "$command" --help | grep -oE -- '(^|[ ,])--?[a-zA-Z][-a-zA-Z]*' |
                  sed 's/^[ ,]*//' | sort -u); do
    [[ $offered == *" $option "* ]] || fail "'$command -' does not offer $option: $offered"
  done
done
top=" $(offers pointtool -) "
for option in --help -h --version -V --dir; do
  [[ $top == *" $option "* ]] || fail "'pointtool -' does not offer $option: $top"
done

# Every option of the table, offered after its command and named in its command's lines of the
# manual's synopsis (the help's own in the line of COMMAND --help).
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/p' "$manpage")
# The words of the synopsis lines of COMMAND ("-": all of them), one a line, as roff has them.
synopsis_words() {
  awk -v command="$1" '
    /^\.br/ { if (command == "-" || mine) print block; block = ""; mine = 0; next }
    { block = block " " $0; if ($0 ~ ("^\\.B " command "( |$)") || $0 ~ "^\\.I COMMAND") mine = 1 }
    END { if (command == "-" || mine) print block }' <<<"$synopsis" | tr ' ' '\n'
}
rows=0
while read -r command option; do
  rows=$((rows + 1))
  if [[ $command == - ]]; then
    offered=" $(offers pointtool -) "
  else
    offered=" $(offers pointtool "$command" -) "
  fi
  [[ $offered == *" $option "* ]] || fail "'$command -' does not offer $option of the table"
  synopsis_words "$command" | grep -xF -- "${option//-/\\-}" >/dev/null ||
    fail "the manual's synopsis of $command does not name $option"
done < <("$docs" options)
((rows > 30)) || fail "the table lists only $rows options"
echo "bash completion: ok"
