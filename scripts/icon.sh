#!/usr/bin/env bash
# Makes the 256-pixel PNG icon from the drawn one, dist/pointtool.svg; run it after changing the
# drawing and commit both. Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
rsvg-convert --width 256 --height 256 --format png --output dist/pointtool.png dist/pointtool.svg
echo "wrote dist/pointtool.png"
