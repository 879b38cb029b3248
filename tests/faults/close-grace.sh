#!/usr/bin/env bash
# The close request before a kill (--close-grace=5). Under the memory rule a runtime that ends on
# SIGTERM ends by itself, and the file its handler writes proves the handler ran; one that ignores
# SIGTERM is killed five seconds (and at most a pass) after the request. A hung runtime is still
# killed at once, with no request. Needs a display (the hang rule pings the window) and a process
# namespace of its own.
# Usage: close-grace.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"

readonly MSG_MEMORY='시스템 메모리 사용량('
readonly MSG_ENDED_ITSELF='VoranX.exe 종료 요청 : '
readonly MSG_BY_ITSELF='초 안에 스스로 종료됨'
readonly MSG_GRACE_OVER='VoranX.exe 종료 요청 : 5초 안에 종료되지 않아 강제 종료함'
readonly MSG_ASKED='종료 요청'

# settings TIMEOUT MEMORY_CHECK: a threshold of 0 (only the window's Save checks the range) puts
# any machine over it.
settings() {
  printf '[WATCHDOG]\r\nEnable=1\r\nTimeout=%s\r\nMemory Check=%s\r\nMemory Threshold=0\r\n' "$1" "$2" \
    > "$work/VoranX.ini"
}

# runtime ARGS...: a runtime of the installation started from outside, up with its window; sets
# $runtime to its pid.
runtime=0
runtime() {
  rm -f "$work/ready"
  spawn "$work/VoranX.exe" --ready "$work/ready" "$@"
  runtime=$spawned
  for _ in $(seq 100); do [ -s "$work/ready" ] && return 0; sleep 0.05; done
  fail "the runtime did not come up"
}

# stamp TEXT: the millisecond stamp of the first line of stdout that holds TEXT.
stamp() { grep -F -- "$1" "$work/out" | head -n 1 | cut -d' ' -f1; }

# 1. It heeds the request: it ends by itself, and says so through its file.
settings 30 1
runtime --on-term "$work/termed"
start_sentor_stamped --close-grace=5
wait_for out "$MSG_BY_ITSELF" 20 || fail "the runtime that heeds SIGTERM was not seen to end by itself"
[ "$(cat "$work/termed" 2>/dev/null)" = "$runtime" ] || fail "its SIGTERM handler did not run"
out_text | grep -F "$MSG_ENDED_ITSELF" | grep -qF "$MSG_BY_ITSELF" || fail "the line names another program"
[ "$(count_in out "$MSG_GRACE_OVER")" -eq 0 ] || fail "it was killed all the same"
[ "$(stamp "$MSG_MEMORY")" -le "$(stamp "$MSG_BY_ITSELF")" ] || fail "the memory line does not come first"
stop_sentor 8

# 2. It ignores the request: the kill comes when the grace is over, not before.
settings 30 1
runtime --ignore-term
start_sentor_stamped --close-grace=5
wait_for out "$MSG_GRACE_OVER" 25 || fail "the runtime that ignores SIGTERM was not killed"
asked=$(stamp "$MSG_MEMORY")
killed=$(stamp "$MSG_GRACE_OVER")
took=$((killed - asked))
echo "ignored SIGTERM: killed line $took ms after the request"
# The grace, the kill's 500 ms pause, and a pass's worth of slack on a busy machine.
[ "$took" -ge 5000 ] || fail "killed after $took ms, before the grace was over"
[ "$took" -le 7500 ] || fail "killed after $took ms, well after the grace"
! running "$runtime" || fail "the runtime still runs"
stop_sentor 8

# 3. A hung runtime cannot close itself: killed at once, never asked.
settings 3 0
runtime --on-term "$work/termed-hung"
start_sentor_stamped --close-grace=5
sleep 2
kill -USR1 "$runtime"
wait_for out "$MSG_HANG" 15 || fail "the hung runtime was not killed"
for _ in $(seq 30); do running "$runtime" || break; sleep 0.05; done
! running "$runtime" || fail "the hung runtime still runs after its kill line"
[ ! -e "$work/termed-hung" ] || fail "the hung runtime was sent SIGTERM"
[ "$(count_in out "$MSG_ASKED")" -eq 0 ] || fail "a close request came before the hang rule's kill"
stop_sentor 3
echo "close grace: ok"
