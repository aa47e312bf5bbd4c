#!/usr/bin/env bash
# Takes the README's picture of the window: the real program on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
ensure_packages "${TEST_PACKAGES[@]}"
build_preset release --target pointtool >/dev/null

out=${1:-docs/form1.png}
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  build/release/bin/pointtool & pid=$!
  window=$(timeout 20 xdotool search --sync --name "^计算最近点和线段－ByWendrel$" | head -n 1)
  sleep 1
  import -window "$window" "$0"
  kill $pid' "$out"
echo "wrote $out"
