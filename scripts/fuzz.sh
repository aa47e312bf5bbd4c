#!/usr/bin/env bash
# Builds the libFuzzer targets with the fuzz preset and runs each one for a bounded time, starting
# from a copy of its seed corpus in fuzz/corpus/<target>/ (the committed seeds are never written
# to). Exits non-zero when any target crashes, leaks, times out or breaks a property, and prints
# where the input that did it was saved.
#
#   FUZZ_SECONDS  time per target (default 10)
#   FUZZ_TARGETS  space-separated targets to run (default: every fuzz/*.cc)
#   FUZZ_OUT      where crash inputs and logs go (default: build/fuzz/artifacts)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-10}"
out="${FUZZ_OUT:-$root/build/fuzz/artifacts}"

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

if [[ -n "${FUZZ_TARGETS:-}" ]]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for source in fuzz/*.cc; do targets+=("$(basename "$source" .cc)"); done
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

failed=()
for target in "${targets[@]}"; do
  binary="$root/build/fuzz/fuzz/$target"
  if [[ ! -x "$binary" ]]; then
    echo "fuzz: no binary for $target at $binary" >&2
    failed+=("$target")
    continue
  fi
  corpus="$work/$target"
  mkdir -p "$corpus" "$out/$target"
  if [[ -d "fuzz/corpus/$target" ]]; then cp -R "fuzz/corpus/$target/." "$corpus/"; fi
  log="$out/$target/last-run.log"

  echo "fuzz: $target for ${seconds}s"
  status=0
  "$binary" "$corpus" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/$target/" >"$log" 2>&1 || status=$?
  # libFuzzer's closing lines: executions, speed, coverage.
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|^#[0-9]+ *DONE' \
    "$log" || true
  if ((status != 0)); then
    echo "fuzz: $target FAILED (exit $status); log: $log" >&2
    grep -E 'ERROR:|property broken|runtime error|Test unit written to' "$log" >&2 || true
    echo "fuzz: to run it again: $binary <the file written above>" >&2
    failed+=("$target")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each without a finding"
