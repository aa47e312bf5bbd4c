#!/usr/bin/env bash
# Checks the two packages that cpack makes from a build tree, without installing anything into
# the machine's own folders: everything is unpacked into scratch folders (under OUT, and one
# under /tmp that an unprivileged user can reach).
#
#   package_test.sh build    BUILD_DIR OUT            makes the .deb and the .tar.gz into OUT
#   package_test.sh contents OUT SAMPLE CAPTION CAPTION_EN
#                                                     what the packages hold; the validators
#   package_test.sh lintian  OUT                      lintian finds no error in the .deb
#   package_test.sh window   OUT SAMPLE               the unpacked window, as a user starts it
#   package_test.sh commands OUT SAMPLE VERSION       the unpacked command line
#
# `window` needs a display (xvfb-run).
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
ulimit -c 0  # a program that aborts leaves no core behind

deb() { ls "$1"/pointtool_*.deb 2>/dev/null | head -n 1; }
archive() { ls "$1"/pointtool-*.tar.gz 2>/dev/null | head -n 1; }

build() {
  local build_dir=$1 out=$2
  rm -rf "$out"
  mkdir -p "$out"
  cpack --config "$build_dir/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; fail "cpack failed"; }
  [ -n "$(deb "$out")" ] || fail "cpack made no .deb"
  [ -n "$(archive "$out")" ] || fail "cpack made no .tar.gz"
}

contents() {
  local out=$1 sample=$2 caption=$3 caption_en=$4
  local package listing
  package=$(deb "$out")
  listing=$(dpkg-deb -c "$package" | awk '{print $6}')
  for path in ./usr/bin/pointtool ./usr/lib/pointtool/pointtool_window.so \
              ./usr/share/applications/pointtool.desktop \
              ./usr/share/icons/hicolor/scalable/apps/pointtool.svg \
              ./usr/share/icons/hicolor/256x256/apps/pointtool.png \
              ./usr/share/man/man1/pointtool.1.gz ./usr/share/pointtool/temp.txt \
              ./usr/share/bash-completion/completions/pointtool ./usr/share/pointtool/basemap.bin \
              ./usr/share/doc/pointtool/copyright ./usr/share/doc/pointtool/changelog.Debian.gz; do
    grep -qxF "$path" <<<"$listing" || fail "the .deb lacks $path"
  done
  grep -qE '^\./usr/share/metainfo/[^/]+\.metainfo\.xml$' <<<"$listing" ||
    fail "the .deb lacks the metainfo file"
  dpkg-deb -c "$package" | awk '$6 == "./usr/bin/pointtool" && $1 !~ /^-rwxr-xr-x/ {exit 1}' ||
    fail "the program is not executable in the .deb"

  local depends
  depends=$(dpkg-deb -f "$package" Depends)
  for library in libqt6widgets6 libqt6core6 libstdc++6 libc6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
  done
  # A font for the Chinese texts, or they show as boxes.
  grep -qF 'fonts-wqy-microhei | fonts-noto-cjk' <<<"$depends" || fail "Depends lacks a CJK font: $depends"

  local tree="$out/deb-contents"
  rm -rf "$tree"
  mkdir -p "$tree"
  dpkg-deb -x "$package" "$tree"
  local share="$tree/usr/share"
  cmp -s "$share/pointtool/temp.txt" "$sample" || fail "the .deb's sample differs from $sample"
  file "$share/icons/hicolor/256x256/apps/pointtool.png" | grep -q 'PNG image data, 256 x 256' ||
    fail "the PNG icon is not 256 pixels square"
  local entry="$share/applications/pointtool.desktop"
  grep -qx "Name=$caption_en" "$entry" ||
    fail "the desktop entry's Name is not the window's English caption $caption_en"
  grep -qx "Name\[zh_CN\]=$caption" "$entry" ||
    fail "the desktop entry's Name[zh_CN] is not the window's caption $caption"
  grep -qx 'Exec=pointtool %f' "$entry" || fail "the desktop entry does not hand over a file"
  for type in text/plain text/csv application/geo+json; do
    grep -q "^MimeType=.*$type;" "$entry" || fail "the desktop entry's MimeType lacks $type"
  done
  grep -q '^Comment=' "$share/applications/pointtool.desktop" || fail "no English comment"
  grep -q '^Comment\[zh_CN\]=' "$share/applications/pointtool.desktop" || fail "no Chinese comment"
  desktop-file-validate "$share/applications/pointtool.desktop" ||
    fail "desktop-file-validate refused the desktop entry"
  appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml ||
    fail "appstreamcli refused the metainfo"
  grep -q '<project_license>MIT</project_license>' "$share"/metainfo/*.metainfo.xml ||
    fail "the metainfo states no licence"
  grep -qF "<name xml:lang=\"zh-CN\">$caption</name>" "$share"/metainfo/*.metainfo.xml ||
    fail "the metainfo has no Chinese name"
  # The copyright in Debian's machine-readable form, with the project's own licence.
  local copyright="$share/doc/pointtool/copyright"
  head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright is not in the machine-readable form"
  grep -qx 'License: MIT' "$copyright" || fail "the copyright does not state the MIT licence"
  zcat "$share/doc/pointtool/changelog.Debian.gz" | head -n 1 | grep -q '^pointtool (' ||
    fail "changelog.Debian.gz does not start with the package's entry"

  # The bash completion, as bash-completion loads it for the command: it completes the commands.
  local completed
  completed=$(bash --norc --noprofile -c 'source "$1"; COMP_WORDS=(pointtool ne); COMP_CWORD=1
    _pointtool pointtool ne pointtool; echo "${COMPREPLY[*]}"' _ \
    "$share/bash-completion/completions/pointtool") || fail "the bash completion does not load"
  [ "$completed" = nearest ] || fail "the bash completion offered '$completed' for 'pointtool ne'"

  # The manual page: formats without a warning and covers every command and the rest.
  local page warnings
  page=$(zcat "$share/man/man1/pointtool.1.gz")
  warnings=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z <<<"$page" 2>&1)
  [ -z "$warnings" ] || fail "the manual page does not format cleanly: $warnings"
  local text
  text=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -P-cbou <<<"$page")
  for word in nearest --batch points foot known segment map --help --version --dir \
              temp.txt latlon.txt XDG_DATA_HOME HOME DISPLAY QT_QPA_PLATFORM 130 143 \
              "EXIT STATUS" ENVIRONMENT FILES; do
    grep -qF -- "$word" <<<"$text" || fail "the manual page does not mention $word"
  done

  # The portable archive: one folder, the program with its sample and the licence notes.
  local names folder
  names=$(tar -tzf "$(archive "$out")")
  folder=$(head -n 1 <<<"$names" | cut -d/ -f1)
  for name in pointtool pointtool_window.so temp.txt basemap.bin NOTICE.txt LICENSE; do
    grep -qxF "$folder/$name" <<<"$names" || fail "the archive lacks $folder/$name"
  done
  [ "$(cut -d/ -f1 <<<"$names" | sort -u)" = "$folder" ] || fail "the archive is not one folder"
  tar -xzOf "$(archive "$out")" "$folder/temp.txt" | cmp -s - "$sample" ||
    fail "the archive's temp.txt differs from $sample"
  tar -xzOf "$(archive "$out")" "$folder/NOTICE.txt" | grep -q 'Creative Commons Attribution' ||
    fail "the licence notes do not credit the sample"
  tar -xzOf "$(archive "$out")" "$folder/NOTICE.txt" | grep -q 'Natural Earth' ||
    fail "the licence notes do not credit the basemap"
  echo "package contents: ok"
}

# Starts the window of PROGRAM on the display of the caller, waits until the file WAIT_FOR
# exists (at most 10 s), ends it with SIGTERM and checks its exit status, 143.
window_until() {  # window_until WAIT_FOR PROGRAM [ARGS...]
  local wait_for=$1
  shift
  local log
  log=$(mktemp)
  "$@" >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 100); do
    [ -e "$wait_for" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.3
  kill -TERM "$pid" 2>/dev/null || true
  local status=0
  wait "$pid" || status=$?
  local output
  output=$(cat "$log")
  rm -f "$log"
  [ -e "$wait_for" ] || fail "$* did not make $wait_for; it printed: $output"
  [ "$status" -eq 143 ] || fail "$* ended by SIGTERM with status $status, not 143; it printed: $output"
}

# Unpacks both packages into the fresh scratch folder OUT/NAME; sets scratch, installed (the
# program of the .deb) and portable (the program of the archive), and HOME to a scratch folder.
unpack() {  # unpack OUT NAME
  scratch="$1/$2"
  rm -rf "$scratch"
  mkdir -p "$scratch/deb" "$scratch/home" "$scratch/xdg"
  dpkg-deb -x "$(deb "$1")" "$scratch/deb"
  tar -xzf "$(archive "$1")" -C "$scratch"
  installed="$scratch/deb/usr/bin/pointtool"
  portable=$(ls -d "$scratch"/pointtool-*/)pointtool
  export HOME="$scratch/home"
  unset XDG_DATA_HOME
}

window() {
  local out=$1 sample=$2
  unpack "$out" window

  # The window of the installed copy makes the user's data folder and seeds it, even for root,
  # who could write into the program's folder.
  XDG_DATA_HOME="$scratch/xdg" window_until "$scratch/xdg/pointtool/temp.txt" "$installed"
  cmp -s "$scratch/xdg/pointtool/temp.txt" "$sample" || fail "the seeded temp.txt is not the sample"
  [ ! -e "$scratch/deb/usr/bin/temp.txt" ] || fail "the installed copy wrote into its own folder"
  window_until "$HOME/.local/share/pointtool/temp.txt" "$installed"
  # The unpacked archive keeps to its folder.
  local before
  before=$(find "$scratch/home" | sort)
  window_until "$(dirname "$portable")/temp.txt" "$portable"
  [ "$(find "$scratch/home" | sort)" = "$before" ] || fail "the unpacked archive used the home folder"
  # Unpacked where its user may not write, it uses the user's data folder, seeded from its own
  # temp.txt. Root may write anywhere, so as root it runs as the unprivileged user nobody, in a
  # folder under /tmp that nobody can reach, with a copy of the display's key it can read.
  shut=$(mktemp -d)
  trap 'chmod -R u+w "$shut"; rm -rf "$shut"' EXIT
  chmod 755 "$shut"
  cp -R "$(dirname "$portable")" "$shut/app"
  mkdir -p "$shut/home" "$shut/xdg"
  local as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$shut/home" "$shut/xdg"
    if [ -n "${XAUTHORITY:-}" ]; then
      install -m 644 "$XAUTHORITY" "$shut/xauthority"
      as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env XAUTHORITY="$shut/xauthority")
    else
      as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
  else
    chmod 555 "$shut/app"
  fi
  HOME="$shut/home" XDG_DATA_HOME="$shut/xdg" \
    window_until "$shut/xdg/pointtool/temp.txt" "${as_user[@]}" "$shut/app/pointtool"
  cmp -s "$shut/xdg/pointtool/temp.txt" "$sample" || fail "the data folder got no copy of temp.txt"
  HOME="$shut/home" window_until "$shut/home/.local/share/pointtool/temp.txt" \
    "${as_user[@]}" "$shut/app/pointtool"
  [ "$(ls "$shut/app")" = "$(ls "$(dirname "$portable")")" ] || fail "the unwritable folder changed"
  # A --dir that is not a folder, or no folder after --dir.
  local status=0 message
  message=$("$installed" --dir "$scratch/none" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "--dir to a missing folder: status $status, not 1"
  grep -qF "$scratch/none" <<<"$message" || fail "--dir to a missing folder: no path in: $message"
  status=0
  "$installed" --dir >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "--dir without a folder: status $status, not 2"
  echo "package window: ok"
}

commands() {
  local out=$1 sample=$2 version=$3
  unpack "$out" commands
  # The command line, without any display.
  unset DISPLAY WAYLAND_DISPLAY
  local status=0
  timeout 10 "$installed" --version >"$scratch/version" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "'pointtool --version' exited with $status: $(cat "$scratch/version")"
  grep -qF "$version" "$scratch/version" ||
    fail "--version did not print $version: $(cat "$scratch/version")"

  # The nearest record of the sample, as the query compares: the smallest squared distance,
  # the first one on a tie.
  local expected
  expected=$(awk -F, 'BEGIN { best = -1 }
    { d = ($1 - 121.47) ^ 2 + ($2 - 31.23) ^ 2; if (best < 0 || d < best) { best = d; name = $3 } }
    END { sub(/\r$/, "", name); print name }' "$sample")
  local answer
  answer=$(XDG_DATA_HOME="$scratch/xdg2" "$installed" nearest 121.47,31.23) ||
    fail "nearest on the installed copy failed"
  grep -qF "$expected" <<<"$answer" || fail "nearest answered '$answer', not the sample's $expected"
  cmp -s "$scratch/xdg2/pointtool/temp.txt" "$sample" || fail "the command did not seed the sample"
  # A later start answers from the user's own temp.txt.
  printf '121.5,31.2,我的点\n' >"$scratch/xdg2/pointtool/temp.txt"
  answer=$(XDG_DATA_HOME="$scratch/xdg2" "$installed" nearest 121.47,31.23) ||
    fail "nearest on the user's temp.txt failed"
  grep -qF '我的点' <<<"$answer" || fail "nearest did not read the user's temp.txt: '$answer'"
  answer=$("$portable" nearest 121.47,31.23) || fail "nearest in the unpacked archive failed"
  grep -qF "$expected" <<<"$answer" || fail "the archive answered '$answer', not $expected"
  # The map, with the basemap that each copy finds from its own folder, where it has the window.
  if [ -e "$(dirname "$portable")/pointtool_window.so" ]; then
    local program
    for program in "$installed" "$portable"; do
      "$program" map --point 121.47,31.23 "$sample" -o "$scratch/map.png" 2>"$scratch/map.err" ||
        fail "map on $program failed: $(cat "$scratch/map.err")"
      [ ! -s "$scratch/map.err" ] || fail "map on $program said: $(cat "$scratch/map.err")"
      file "$scratch/map.png" | grep -q 'PNG image data, 1200 x 800' ||
        fail "map on $program wrote no 1200 x 800 PNG"
    done
  fi
  echo "package commands: ok"
}

# Lintian on the .deb: no error (an E: line); warnings are shown, not failed on.
lint() {
  local out=$1 report status=0
  report=$(lintian --fail-on error --no-tag-display-limit "$(deb "$out")" 2>&1) || status=$?
  echo "$report"
  grep -q '^E: ' <<<"$report" && fail "lintian found errors in the .deb"
  [ "$status" -eq 0 ] || fail "lintian failed with status $status"
  echo "package lintian: ok"
}

case ${1:-} in
  build) build "$2" "$3" ;;
  contents) contents "$2" "$3" "$4" "$5" ;;
  lintian) lint "$2" ;;
  window) window "$2" "$3" ;;
  commands) commands "$2" "$3" "$4" ;;
  *) fail "usage: $0 build|contents|lintian|window|commands ..." ;;
esac
