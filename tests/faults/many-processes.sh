#!/usr/bin/env bash
# More than 1024 processes: the module-based search examines only the first 1024, so the runtime,
# started after 1100 others, is found by the snapshot search. It is found on every pass: launched
# once, never seen to vanish, its alive messages taken. Needs a process namespace of its own (the
# sleepers then end with it); runs without a display.
# Usage: many-processes.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 1
export SENTOR_FIXTURE_ARGS="--no-window --alive-every 500"

# The sleepers are children of a subshell, which lists them for the clean-up.
faults_extra_cleanup() { [ -s "$work/sleepers" ] && xargs kill -KILL < "$work/sleepers" 2>/dev/null; }
(
  for _ in $(seq 1100); do
    sleep 600 &
    echo $! >> "$work/sleepers"
  done
  echo done > "$work/sleepers-ready"
  exec sleep 600  # no shell left to report each sleeper's end
) &
faults_children+=($!)
for _ in $(seq 300); do [ -e "$work/sleepers-ready" ] && break; sleep 0.1; done
processes=$(ls /proc | grep -c '^[0-9]')
[ "$processes" -gt 1100 ] || fail "only $processes processes"

start_sentor
wait_for out "$MSG_FIRST_ALIVE" 10 || fail "the runtime was not found running"
pid=$(runtime_pids)
[ "$(echo "$pid" | wc -l)" -eq 1 ] || fail "runtimes: $pid"
position=$(ls /proc | grep '^[0-9]' | sort -n | grep -nx "$pid" | cut -d: -f1)
[ "$position" -gt 1024 ] || fail "the runtime is process number $position, within the first 1024"

sleep 5
expect_found_throughout "$pid" "many processes"
stop_sentor 3
echo "many processes: ok ($processes processes, the runtime number $position)"
