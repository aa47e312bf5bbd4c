#!/usr/bin/env bash
# Builds and runs every test: the unit, widget and end-to-end tests in the normal build and again
# under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, then the fuzzers for a
# bounded time. Fails when anything fails.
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

stage "normal build" build_and_test dev
stage "sanitizer build" build_and_test asan
stage "fuzzing" bash scripts/fuzz.sh

echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
