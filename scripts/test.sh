#!/usr/bin/env bash
# Builds and runs every test: the unit, widget and end-to-end tests in the normal build and again
# under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, the command line's tests in
# a build without the window, then the fuzzers for a bounded time. Fails when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_packages "${TEST_PACKAGES[@]}" || exit 1

passed=0
failed=0
stage() {  # stage NAME COMMAND...
  echo "=== $1"
  if "${@:2}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "=== $1: FAILED"
  fi
}
build_and_test() { build_preset "$1" && ctest --preset "$1"; }
# The command line built without the window: it must not so much as look for Qt.
headless_build_and_test() {
  build_and_test headless || return 1
  if grep -q '^Qt6_DIR:' build/headless/CMakeCache.txt; then
    echo "the headless build looked for Qt"
    return 1
  fi
}

stage "normal build" build_and_test dev
stage "sanitizer build" build_and_test asan
stage "headless build" headless_build_and_test
stage "fuzzing" bash scripts/fuzz.sh

echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
