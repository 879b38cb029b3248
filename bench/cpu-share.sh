#!/usr/bin/env bash
# Sentor's whole CPU while it supervises, beside the least a once-a-second walk of /proc costs and
# beside a peer's cycle (monit, `set daemon 1`, one `check process … matching`), all three at the
# same time on the same process table, so that they meet the same load. Sentor runs headless with
# a metrics file (its heartbeat written every second) against the runtime stand-in, which shows a
# window that every pass pings (Xvfb) and sends an alive message every 500 ms; the table is filled
# with sleeping processes. In a process namespace of its own.
# Usage: bench/cpu-share.sh [BUILD_DIR] [PROCESSES] [SECONDS]   (defaults: build, 400, 60)
# Each figure is the scheduler's count, checked against the process's ticks (bench/cpu-time.sh).
# SENTOR_NO_METRICS=1 leaves the metrics file out; without monit on PATH (apt-get install monit)
# the peer is left out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" != --inner ]; then
  build="$(cd "${1:-$root/build}" && pwd)"
  exec bash "$root/tests/e2e/isolated.sh" bash "$root/scripts/with-xvfb.sh" \
    bash "$0" --inner "$build" "${2:-400}" "${3:-60}"
fi
build="$2" want="$3" seconds="$4"

source "$root/tests/faults/faults-lib.sh"
faults_init "$build/programs/linux/sentor" "$build/tools/sentor-notify/sentor-notify" \
  "$build/tools/fixtures/sentor-fixture-runtime"
cc -O2 -o "$work/proc-floor" "$root/bench/proc-floor.c"
write_ini 2
export SENTOR_FIXTURE_ARGS="--alive-every 500"
mkdir "$work/metrics"
if [ -n "${SENTOR_NO_METRICS:-}" ]; then start_sentor; else start_sentor --metrics="$work/metrics/sentor.prom"; fi
wait_for out "$MSG_FIRST_ALIVE" 20 || fail "the runtime sent nothing"

processes() { ls -d /proc/[0-9]* | wc -l; }
sleepers=()
for _ in $(seq $((want - $(processes)))); do sleep 100000 & sleepers+=($!); done
faults_extra_cleanup() { [ ${#sleepers[@]} -eq 0 ] || kill "${sleepers[@]}" 2> /dev/null || true; }

monit_pid=""
if command -v monit > /dev/null; then
  cat > "$work/monitrc" <<RC
set daemon 1
set logfile $work/monit.log
set idfile $work/monit.id
set statefile $work/monit.state
set pidfile $work/monit.pid
check process voranx matching "VoranX.exe"
RC
  chmod 600 "$work/monitrc"
  monit -I -c "$work/monitrc" > /dev/null 2>&1 &
  monit_pid=$!
  faults_children+=("$monit_pid")
fi
sleep 3
echo "processes while measuring: $(processes)"

source "$root/bench/cpu-time.sh"
# share NAME NANOSECONDS TICKS: the figure, and the ticks' word on it.
share() {
  awk -v n="$2" -v t="$3" -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN {
    printf "%-7s %.2f ms CPU a second = %.3f %% of one core (%.1f s in all; the ticks: %.1f s)\n",
      ARGV[1], n / s / 1e6, n / s / 1e7, n / 1e9, t / hz }' "$1"
  ticks_agree "$1" "$2" "$3"
}
s0=$(nanoseconds "$sentor_pid") st0=$(ticks "$sentor_pid")
[ -z "$monit_pid" ] || { m0=$(nanoseconds "$monit_pid"); mt0=$(ticks "$monit_pid"); }
"$work/proc-floor" "$seconds" 1000
status=0
share sentor $(($(nanoseconds "$sentor_pid") - s0)) $(($(ticks "$sentor_pid") - st0)) || status=1
[ -z "$monit_pid" ] || share monit $(($(nanoseconds "$monit_pid") - m0)) $(($(ticks "$monit_pid") - mt0)) || status=1
stop_sentor 5
exit "$status"
