#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
# Each part runs whatever became of the one before, so that one red part hides no other; the
# command fails when any part did, and its last lines say which parts passed and how long each took.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j"$(nproc)"

status=0 passed=0 failed=0
summary=()
part() {
  local name="$1" start=$SECONDS
  shift
  if "$@"; then
    summary+=("$name: passed in $((SECONDS - start)) s")
    passed=$((passed + 1))
  else
    summary+=("$name: FAILED after $((SECONDS - start)) s")
    failed=$((failed + 1))
    status=1
  fi
}
part "tests" ctest --test-dir build --output-on-failure -j"$(nproc)"
part "sanitizers" bash scripts/test-sanitizers.sh
part "fuzzers" bash scripts/fuzz.sh 10
if [ "${SENTOR_WINDOWS:-1}" = "1" ]; then part "windows" bash scripts/test-windows.sh; fi
printf 'test.sh: %s\n' "${summary[@]}"
echo "parts: $passed passed, $failed failed"
exit "$status"
