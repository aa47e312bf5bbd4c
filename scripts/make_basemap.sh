#!/usr/bin/env bash
# Makes data/basemap.bin, the map's land, coastlines and country borders at two scales, from the
# npm package world-atlas (Natural Earth in TopoJSON). Run it to change the basemap and commit
# the file it writes; the build only installs it. Needs Node 20 and npm.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
npm install --prefix "$work" --no-save --no-audit --no-fund --silent world-atlas@2.0.2 >/dev/null
node scripts/make_basemap.mjs "$work/node_modules/world-atlas" data/basemap.bin
