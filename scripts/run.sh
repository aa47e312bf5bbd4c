#!/usr/bin/env bash
# Builds the program and starts it, with the sample point list as temp.txt when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_packages "${RUN_PACKAGES[@]}"
build_preset release --target pointtool

program_dir=build/release/bin
# The query reads temp.txt beside the program; a file the user put there is never replaced.
[ -e "$program_dir/temp.txt" ] || cp data/places-shanghai.txt "$program_dir/temp.txt"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display to show the window on; start it under Xvfb with: xvfb-run -a $program_dir/pointtool" >&2
  exit 1
fi
exec "$program_dir/pointtool"
