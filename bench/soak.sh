#!/usr/bin/env bash
# A long run of the real sentor, headless, against the demo runtime and its web server on a scratch
# installation, under an X server of its own and in a process namespace of its own where one can be
# made. At random moments (a fixed seed) the runtime hangs, crashes, writes a dump, sends a dump
# notice, stops or resumes its alive messages, announces its project, is killed from outside, or the
# web server falls silent. Every minute Sentor's resident memory, open descriptors, threads and CPU
# time are sampled; at the end the figures and the log's reactions are printed, and the run fails if
# Sentor died, did not end cleanly, lost its runtime for good, or its memory or descriptors grew.
# Usage: bench/soak.sh [BUILD_DIR] [MINUTES] [SEED]   (defaults: build, 30, 7)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" != --inner ]; then
  build="$(cd "${1:-$root/build}" && pwd)"
  exec bash "$root/tests/e2e/isolated.sh" bash "$root/scripts/with-xvfb.sh" \
    bash "$0" --inner "$build" "${2:-30}" "${3:-7}"
fi
build="$2"
minutes="$3"
RANDOM="$4"

source "$root/tests/faults/faults-lib.sh"
faults_init "$build/programs/linux/sentor" "$build/tools/sentor-notify/sentor-notify" \
  "$build/tools/demo/sentor-demo-runtime"
cp "$build/tools/demo/sentor-demo-webserver" "$work/WebServer.exe"
readonly TIMEOUT_S=5
write_ini "$TIMEOUT_S"

start_sentor
for _ in $(seq 100); do [ -n "$(runtime_pids)" ] && break; sleep 0.1; done
[ -n "$(runtime_pids)" ] || fail "the demo runtime was not launched"

webserver_pids() { installed_pids WebServer.exe; }
faults_extra_cleanup() { kill -KILL $(webserver_pids) 2>/dev/null; }

# The faults, each a signal to one of the demo programs (see scripts/demo.sh).
faults=(hang crash dump notice silence announce outside-kill web-silence)
declare -A injected=()
inject() {
  local fault="$1" target=VoranX.exe signal pids
  case "$fault" in
    hang) signal=USR1 ;;
    crash) signal=QUIT ;;
    dump) signal=USR2 ;;
    notice) signal=HUP ;;
    silence) signal=WINCH ;;
    announce) signal=URG ;;
    outside-kill) signal=KILL ;;
    web-silence) signal=USR1 target=WebServer.exe ;;
  esac
  if [ "$target" = VoranX.exe ]; then pids=$(runtime_pids); else pids=$(webserver_pids); fi
  [ -n "$pids" ] || return 0  # nothing to hit at this moment
  kill -s "$signal" $pids 2>/dev/null || return 0
  injected[$fault]=$((${injected[$fault]:-0} + 1))
}

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$sentor_pid/stat"; }
status_kb() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$sentor_pid/status"; }
descriptors() { ls "/proc/$sentor_pid/fd" | wc -l; }

samples="$work/samples"
sample() {
  printf '%s %s %s %s %s\n' "$1" "$(status_kb VmRSS)" "$(descriptors)" "$(status_kb Threads)" \
    "$(cpu_ticks)" >> "$samples"
}

echo "soak: $minutes min, Timeout=${TIMEOUT_S} s, seed $4, installation $work"
ticks0=$(cpu_ticks)
start=$SECONDS
end=$((start + minutes * 60))
next_sample=$start
next_fault=$((start + 20))
while [ "$SECONDS" -lt "$end" ]; do
  sentor_alive "after $((SECONDS - start)) s"
  if [ "$SECONDS" -ge "$next_sample" ]; then
    sample $(((SECONDS - start) / 60))
    next_sample=$((next_sample + 60))
  fi
  if [ "$SECONDS" -ge "$next_fault" ]; then
    inject "${faults[RANDOM % ${#faults[@]}]}"
    # Between 10 and 40 s: time for Sentor to react and the runtime to come back.
    next_fault=$((SECONDS + 10 + RANDOM % 31))
  fi
  sleep 1
done
sample "$minutes"
ticks1=$(cpu_ticks)
# Back to health before the end: resumed alive messages and a runtime that runs.
sleep $((TIMEOUT_S * 3))
runtime_alive=yes
[ -n "$(runtime_pids)" ] || runtime_alive=no

echo "faults injected:"
for fault in "${faults[@]}"; do printf '  %-14s %4d\n' "$fault" "${injected[$fault]:-0}"; done
echo "Sentor's reactions in its log:"
for text in "$MSG_HANG" "$MSG_NO_WINDOW" "$MSG_DUMP" "dump 자료를 생성하였습니다." "$MSG_ALIVE_LOST" \
            "$MSG_VANISHED" "$MSG_LAUNCH" "$MSG_LAST_LAUNCH" "$MSG_ANNOUNCED" \
            "Alive 메시지가 WebServer.exe로 부터 수신되지 않습니다." "[오류]"; do
  printf '  %4d  %s\n' "$(count_in log "$text")" "$text"
done
printf '  %4d  lines in all\n' "$(log_text | wc -l)"
echo "samples (minute, VmRSS kB, descriptors, threads, CPU ticks):"
sed 's/^/  /' "$samples"
awk -v hz="$hz" -v seconds=$((minutes * 60)) -v t0="$ticks0" -v t1="$ticks1" '
  NR == 2 { rss0 = $2; fd0 = $3 }
  { if ($2 > rssMax) rssMax = $2; if ($3 > fdMax) fdMax = $3; rss = $2; fd = $3 }
  END {
    printf "resident memory: %d kB after a minute, %d kB at the end, %d kB at most\n", rss0, rss, rssMax
    printf "descriptors: %d after a minute, %d at the end, %d at most\n", fd0, fd, fdMax
    printf "CPU: %d ticks of 1/%d s in %d s = %.3f %% of one core\n", t1 - t0, hz, seconds,
           (t1 - t0) * 100 / (hz * seconds)
  }' "$samples"
echo "runtime running at the end: $runtime_alive"

stop_sentor 5
[ "$runtime_alive" = yes ] || fail "no runtime at the end"
# Flat: at the end no more than 256 kB and 2 descriptors above the first minute's figures.
awk 'NR == 2 { rss0 = $2; fd0 = $3 } END { exit !($2 <= rss0 + 256 && $3 <= fd0 + 2) }' "$samples" ||
  fail "memory or descriptors grew"
echo "soak: passed"
