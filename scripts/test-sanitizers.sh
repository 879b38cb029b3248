#!/usr/bin/env bash
# Builds the unit tests and the Linux tests with real processes and sockets under
# AddressSanitizer + UndefinedBehaviorSanitizer, then under ThreadSanitizer, and runs them.
# Every process of a run (tests, stand-ins, sentor-notify, sentor) writes its reports to one
# folder; the run fails on a failing test or on any report at all.
#
# Usage: scripts/test-sanitizers.sh [address] [thread]      (both when none is named)
# Build folders: build-asan, build-tsan. SENTOR_JOBS sets the parallelism (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${SENTOR_JOBS:-$(nproc)}
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(address thread)

# Only what the tests run; the Qt window and the demo are not built.
targets=(sentor_unit_tests sentor_soak_tests sentor_linux_tests sentor_linux_window_tests
         sentor_socket_tests sentor_e2e_tests sentor_settings_file_tests sentor sentor-notify
         sentor-fixture-runtime sentor-fixture-popup sentor-fixture-deadlock
         sentor-report report-month-fixture report_month_test report-log-gen)
# Tests that measure resident memory. AddressSanitizer holds freed blocks back (its quarantine) so
# that it can catch a late use, and keeps returned stack frames on a heap of its own; these tests
# run with both turned off, everything else with them on.
residentTests='Flood|HostileSender|FleetView'
# The X server's loss and return is half a minute of waiting on a server the sanitizers do not
# see into; the plain build runs it. The plain build alone runs the alert chain too: beyond
# Sentor's metrics file (FleetView, run here) it is Prometheus's and Alertmanager's work.
notHere='XServerGoneAndBack|AlertChain'


status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    address) dir=build-asan ;;
    thread) dir=build-tsan ;;
    *) echo "$0: unknown sanitizer '$kind' (address or thread)" >&2; exit 64 ;;
  esac
  start=$SECONDS
  # -g1: the line tables that reports need, without the full debug information (a fifth faster).
  cmake -S . -B "$dir" -G Ninja -DSENTOR_SANITIZE="$kind" -DSENTOR_BUILD_QT=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
  available=$(cmake --build "$dir" --target help | sed -n 's/^\([A-Za-z0-9_.-]*\): .*/\1/p')
  wanted=()
  for t in "${targets[@]}"; do
    grep -qx "$t" <<<"$available" && wanted+=("$t")
  done
  cmake --build "$dir" -j"$jobs" --target "${wanted[@]}"
  built=$SECONDS

  reports="$PWD/$dir/sanitizer-reports"
  rm -rf "$reports" && mkdir -p "$reports"
  # A scenario runs sentor as another user: its reports must reach the folder as well.
  chmod 1777 "$reports"
  common="log_path=$reports/report:halt_on_error=1"
  export ASAN_OPTIONS="$common:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
  export UBSAN_OPTIONS="$common:print_stacktrace=1"
  export TSAN_OPTIONS="$common:second_deadlock_stack=1"
  testsPassed=1
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" -E "$residentTests|$notHere" || testsPassed=0
  if [ "$kind" = address ]; then
    ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=0:thread_local_quarantine_size_kb=0:detect_stack_use_after_return=0" \
      ctest --test-dir "$dir" --output-on-failure -j"$jobs" -R "$residentTests" || testsPassed=0
  else
    # ThreadSanitizer's allocator and shadow memory grow the resident set by their own design:
    # here these tests run for the races they may show, their memory bound is not judged.
    ctest --test-dir "$dir" -j"$jobs" -R "$residentTests" >/dev/null || true
  fi

  found=$(find "$reports" -type f | wc -l)
  echo "sanitizers ($kind): build $((built - start)) s, tests $((SECONDS - built)) s, $found report(s)"
  if [ "$found" -ne 0 ]; then
    for f in "$reports"/*; do
      echo "---- $f"
      head -n 60 "$f"
    done
    status=1
  fi
  [ "$testsPassed" = 1 ] || status=1
done
exit "$status"
