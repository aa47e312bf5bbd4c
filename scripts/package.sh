#!/usr/bin/env bash
# Builds the program with the release preset and makes its two packages into build/packages/:
# pointtool_<version>-1_<arch>.deb (install with: sudo apt install ./pointtool_…deb) and
# pointtool-<version>-linux-<arch>.tar.gz (unpack anywhere, run ./pointtool in its folder).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_packages "${PACKAGE_PACKAGES[@]}"
build_preset release --target pointtool manpage
out=build/packages
rm -rf "$out/_CPack_Packages"
cpack --config build/release/CPackConfig.cmake -B "$out"
rm -rf "$out/_CPack_Packages"
ls -l "$out"/pointtool_*.deb "$out"/pointtool-*.tar.gz
