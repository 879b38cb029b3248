#!/usr/bin/env bash
# Detection latencies of the real sentor, headless, with Timeout=2 on a scratch installation and
# the runtime stand-in as VoranX.exe under an X server of its own, in a process namespace of its
# own where one can be made. Each latency runs from the moment the test acts to the moment the
# line that answers it reaches Sentor's stdout, and is printed beside the rules' bound: the
# time-out plus one pass (a 1 s sleep and the pass's own time, at most a 500 ms ping), plus 1.5 s;
# a fresh dump has no time-out, only the pass.
#   hang (SIGUSR1: the stand-in stops answering pings)  -> "VORAN 무응답 감지" (the kill)
#   hang (SIGSTOP)                                       -> "VORAN 무응답 감지" (the kill)
#   outside SIGKILL                                      -> the relaunch attempt line
#   fresh dump (SIGUSR2: the stand-in writes one)        -> "새 DUMP 파일 생성 감지" (the kill)
# Then Sentor's CPU share over a minute of supervising the runtime, and its resident memory.
# Usage: bench/latency.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 3; SENTOR_CPU_SECONDS=60)
# SENTOR_CPU_PROCESSES=N fills the process table to N sleeping processes before the CPU share.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" != --inner ]; then
  build="$(cd "${1:-$root/build}" && pwd)"
  exec bash "$root/tests/e2e/isolated.sh" bash "$root/scripts/with-xvfb.sh" \
    bash "$0" --inner "$build" "${2:-3}"
fi
build="$2"
rounds="$3"
cpuSeconds="${SENTOR_CPU_SECONDS:-60}"

source "$root/tests/faults/faults-lib.sh"
faults_init "$build/programs/linux/sentor" "$build/tools/sentor-notify/sentor-notify" \
  "$build/tools/fixtures/sentor-fixture-runtime"
readonly TIMEOUT_S=2
readonly PASS_S=1.5 ALLOWANCE_S=1.5
calc() { awk "BEGIN { print $1 }"; }
readonly TIMED_BOUND_S=$(calc "$TIMEOUT_S + $PASS_S + $ALLOWANCE_S")
readonly PASS_BOUND_S=$(calc "$PASS_S + $ALLOWANCE_S")
write_ini "$TIMEOUT_S"
# Alive messages keep the launch budget full; dumps go where Sentor looks for them.
export SENTOR_FIXTURE_ARGS="--alive-every 500 --dump-dir $work/Dumps"

start_sentor_stamped

# ready_runtime: waits for a runtime that has been pinged for a while; prints its pid.
ready_runtime() {
  local pid=""
  for _ in $(seq 100); do pid=$(runtime_pids | head -n 1); [ -n "$pid" ] && break; sleep 0.1; done
  [ -n "$pid" ] || fail "no runtime"
  sleep 3
  running "$pid" || fail "the runtime did not stay"
  echo "$pid"
}

# arrival TEXT N: the arrival time of the Nth line holding TEXT (waits up to 20 s).
arrival() {
  wait_for out "$1" 20 "$2" || fail "no line '$1' number $2"
  grep -F -- "$1" "$work/out" | sed -n "${2}p" | cut -d' ' -f1
}

declare -A worst=() bound=()
declare -a names=()
# measure NAME BOUND TEXT ACTION: runs ACTION on a ready runtime, prints the time until the next
# line holding TEXT.
measure() {
  local name="$1" text="$3" action="$4" pid before t0 t1 ms
  if [ -z "${bound[$name]:-}" ]; then names+=("$name"); bound[$name]=$2; fi
  pid=$(ready_runtime)
  before=$(count_in out "$text")
  t0=$(now_ms)
  $action "$pid"
  t1=$(arrival "$text" $((before + 1)))
  ms=$((t1 - t0))
  printf '%-26s %6d ms   (bound %s s)\n' "$name" "$ms" "${bound[$name]}"
  [ "${worst[$name]:-0}" -ge "$ms" ] || worst[$name]=$ms
  # A stopped runtime is killed stopped; let it go before the next round.
  kill -CONT "$pid" 2>/dev/null || true
}
hang_usr1() { kill -USR1 "$1"; }
hang_stop() { kill -STOP "$1"; }
outside_kill() { kill -KILL "$1"; }
fresh_dump() { kill -USR2 "$1"; }

echo "sentor latencies, Timeout=${TIMEOUT_S} s, $rounds rounds each"
for _ in $(seq "$rounds"); do
  measure "hang (SIGUSR1) -> kill" "$TIMED_BOUND_S" "$MSG_HANG" hang_usr1
  measure "hang (SIGSTOP) -> kill" "$TIMED_BOUND_S" "$MSG_HANG" hang_stop
  measure "outside kill -> relaunch" "$TIMED_BOUND_S" "VORAN 자동 실행" outside_kill
  measure "fresh dump -> kill" "$PASS_BOUND_S" "$MSG_DUMP" fresh_dump
done
echo "worst of each:"
status=0
for name in "${names[@]}"; do
  verdict=within
  [ "$(calc "${worst[$name]} <= ${bound[$name]} * 1000")" -eq 1 ] || { verdict=OVER; status=1; }
  printf '  %-26s %6d ms   %s the bound of %s s\n' "$name" "${worst[$name]}" "$verdict" "${bound[$name]}"
done

# CPU share and memory while supervising a healthy runtime (pinged every pass, alive every 500 ms).
ready_runtime > /dev/null
processes() { ls -d /proc/[0-9]* | wc -l; }
sleepers=()
for _ in $(seq $((${SENTOR_CPU_PROCESSES:-0} - $(processes)))); do sleep 100000 & sleepers+=($!); done
echo "processes while measuring: $(processes)" 
source "$root/bench/cpu-time.sh"
hz=$(getconf CLK_TCK)
t0=$(ticks "$sentor_pid") n0=$(nanoseconds "$sentor_pid")
sleep "$cpuSeconds"
t1=$(ticks "$sentor_pid") n1=$(nanoseconds "$sentor_pid")
printf 'CPU over %s s of supervising: utime+stime %d ticks of 1/%s s = %s %% of one core\n' \
  "$cpuSeconds" $((t1 - t0)) "$hz" "$(calc "($t1 - $t0) * 100 / ($hz * $cpuSeconds)")"
printf '                                 scheduler %s ms = %s %% of one core\n' \
  "$(calc "($n1 - $n0) / 1000000")" "$(calc "($n1 - $n0) / ($cpuSeconds * 10000000)")"
ticks_agree sentor $((n1 - n0)) $((t1 - t0)) || status=1
grep -E '^(VmRSS|VmHWM|RssAnon|RssFile)' "/proc/$sentor_pid/status" | tr -s ' \t' ' ' |
  sed 's/^/resident memory, headless: /'
[ ${#sleepers[@]} -eq 0 ] || kill "${sleepers[@]}" 2> /dev/null || true
stop_sentor 5
exit "$status"
