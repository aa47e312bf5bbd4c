#!/bin/bash
# The command line speaks the environment's language: Chinese for zh* and for the C locale,
# English for any other, the variables read in gettext's order. Usage errors, the help, a
# failure and a warning, each in every language, from the real program.
set -uo pipefail
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'lon,lat,name\n121,31,a\n' >"$dir/header.txt"
failures=0

# Runs the program with the environment's language variables cleared, then NAME=value
# settings up to "--", then the arguments; checks the exit status and one stream's first line.
check() {
  local what=$1 stream=$2 status=$3 expected=$4
  shift 4
  local settings=()
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done
  shift
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "${settings[@]}" "$program" "$@" \
    >"$dir/out" 2>"$dir/err" </dev/null
  local got=$?
  local line
  line=$(head -n 1 "$dir/$stream")
  if [ "$got" -ne "$status" ] || [ "$line" != "$expected" ]; then
    echo "FAIL: $what (${settings[*]}): status $got, $stream: $line"
    echo "      expected status $status, $stream: $expected"
    failures=$((failures + 1))
  fi
}

for lang in en_US.UTF-8 zh_CN.UTF-8 C POSIX ""; do
  case $lang in
    en_US.UTF-8)
      usage='pointtool: nearest: P must be two numbers, longitude,latitude: "1"'
      spread='pointtool: known: --spread must be 0.1 or 1: "2"'
      hint="Try 'pointtool nearest --help'."
      help='usage: pointtool                      open the window'
      missing="pointtool: Cannot open the file “$dir/none.txt”: No such file or directory"
      warning="pointtool: warning: field 1 or 2 on line 1 of the file “$dir/header.txt” holds no number; read as 0."
      ;;
    *)
      usage='pointtool: nearest: P必须是两个数，longitude,latitude："1"'
      spread='pointtool: known: --spread必须是0.1或1："2"'
      hint='请试试“pointtool nearest --help”。'
      help='用法：pointtool                      打开窗口'
      missing="pointtool: 无法打开文件“$dir/none.txt”：No such file or directory"
      warning="pointtool: 警告：文件“$dir/header.txt”第1行的第1或第2个字段没有数值，已按0读取。"
      ;;
  esac
  setting=("LANG=$lang")
  [ -n "$lang" ] || setting=()
  check "usage error" err 2 "$usage" "${setting[@]}" -- nearest 1
  sed -n 2p "$dir/err" | grep -qxF "$hint" ||
    { echo "FAIL: the hint after the usage error ($lang): $(sed -n 2p "$dir/err")"; failures=$((failures + 1)); }
  check "known --spread" err 2 "$spread" "${setting[@]}" -- known --spread 2
  check "--help" out 0 "$help" "${setting[@]}" -- --help
  check "missing file" err 1 "$missing" "${setting[@]}" -- nearest 1,1 "$dir/none.txt"
  check "warning" err 0 "$warning" "${setting[@]}" -- nearest 121,31 "$dir/header.txt"
done

# gettext's order: LC_ALL over LC_MESSAGES over LANG, LANGUAGE first unless the locale is C.
en="pointtool: nearest: too many arguments"
zh="pointtool: nearest: 参数太多"
check "LC_ALL first" err 2 "$en" LC_ALL=en_US.UTF-8 LANG=zh_CN.UTF-8 -- nearest 1,1 a b
check "LC_ALL C first" err 2 "$zh" LC_ALL=C LANG=en_US.UTF-8 -- nearest 1,1 a b
check "LC_MESSAGES over LANG" err 2 "$en" LC_MESSAGES=de_DE.UTF-8 LANG=zh_CN.UTF-8 -- nearest 1,1 a b
check "LANGUAGE first" err 2 "$en" LANGUAGE=en:zh LANG=zh_CN.UTF-8 -- nearest 1,1 a b
check "LANGUAGE to Chinese" err 2 "$zh" LANGUAGE=zh_TW LANG=fr_FR.UTF-8 -- nearest 1,1 a b
check "no LANGUAGE in the C locale" err 2 "$zh" LANGUAGE=en LANG=C.UTF-8 -- nearest 1,1 a b

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "languages: ok"
