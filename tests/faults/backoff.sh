#!/usr/bin/env bash
# Launching again after a spent launch budget (--backoff=120). A runtime that ends right after each
# start is launched five times; a wait line follows, five more launches after the wait, and a
# second wait twice as long. A runtime that then holds (its alive messages) returns the wait to
# its first length. The status, the metrics and sentor-report tell the waits. The first wait is
# shortened to 3 s by the test hook; the lengths that follow are the option's own doubling.
# Needs a process namespace of its own; runs without a display (the runtime has no window).
# Usage: backoff.sh SENTOR NOTIFY RUNTIME SENTOR_REPORT
source "$(dirname "$0")/faults-lib.sh"
report="$4"
faults_init "$1" "$2" "$3"
unset DISPLAY
write_ini 1

readonly MSG_WAIT='VORAN 자동 실행 횟수 소진. '
wait_line() { echo "VORAN 자동 실행 횟수 소진. $1초 후 다시 시도합니다. ($2번째 대기)"; }
readonly MSG_BUDGET='VORAN 자동 실행 재개 : 다시 5회 시도합니다.'

export SENTOR_TEST_HOOK_BACKOFF_FIRST_SECONDS=3
# What each launch brings; rewritten below to change the next one.
export SENTOR_FIXTURE_ARGS_FILE="$work/args"
echo "--no-window --exit-after 100" > "$work/args"
launches() { echo $(($(count_in out "$MSG_LAUNCH") + $(count_in out "$MSG_LAST_LAUNCH"))); }
stamp() { grep -F -- "$1" "$work/out" | sed -n "${2:-1}p" | cut -d' ' -f1; }

start_sentor_stamped --backoff=120 --metrics="$work/sentor.prom"
wait_for out "$(wait_line 3 1)" 40 || fail "no first wait line"
[ "$(launches)" -eq 5 ] || fail "launches before the first wait: $(launches)"
out_text | grep -F -e "$MSG_LAUNCH" -e "$MSG_LAST_LAUNCH" -e "$MSG_WAIT" | tail -n 2 | head -n 1 |
  grep -qF "$MSG_LAST_LAUNCH" || fail "the wait does not follow the last attempt"

wait_for out "$(wait_line 6 2)" 40 || fail "no second, longer wait line"
[ "$(launches)" -eq 10 ] || fail "launches before the second wait: $(launches)"
[ "$(count_in out "$MSG_BUDGET")" -eq 1 ] || fail "new budgets: $(count_in out "$MSG_BUDGET")"
waited=$(($(stamp "$MSG_BUDGET") - $(stamp "$MSG_WAIT")))
echo "first wait: $waited ms from its line to the new budget"
[ "$waited" -ge 3000 ] && [ "$waited" -le 5000 ] || fail "the first wait took $waited ms"

# While it waits: the status tells the next attempt; Sentor still counts as given up.
status=$("$notify" status --json) || fail "no status reply"
grep -qF '"backoff":{"waiting":true,"wait_seconds":6,"round":2,' <<< "$status" ||
  fail "the status does not tell the wait: $status"
sleep 1.5  # the metrics file follows the status refresh
grep -q '^sentor_gave_up{.*} 1$' "$work/sentor.prom" || fail "not given up while waiting"
grep -q '^sentor_backoff_seconds{.*} 6$' "$work/sentor.prom" || fail "metrics: $(grep backoff "$work/sentor.prom")"

# The next launch brings a runtime that holds: alive messages, so the wait goes back to 3 s.
echo "--no-window --alive-every 500" > "$work/args"
wait_for out "$MSG_FIRST_ALIVE" 20 || fail "the runtime that holds sent no alive message"
sleep 2  # its second alive message gives the budget back
pid=$(runtime_pids | head -n 1)
[ -n "$pid" ] || fail "the runtime that holds is not running"
echo "--no-window --exit-after 100" > "$work/args"
kill -KILL "$pid"
wait_for out "$(wait_line 3 1)" 40 2 || fail "the wait did not return to 3 s after a runtime held"
[ "$(launches)" -eq 16 ] || fail "launches: $(launches)"

sleep 1.5
grep -q '^sentor_backoff_rounds_total{.*} 3$' "$work/sentor.prom" ||
  fail "metrics: $(grep backoff "$work/sentor.prom")"
stop_sentor 3
"$report" --format=json "$work/Log" > "$work/report.json" || fail "sentor-report failed"
grep -qF '"backoff_waits":3' "$work/report.json" || fail "sentor-report: $(cat "$work/report.json")"
grep -qF '"unknown_lines":0' "$work/report.json" || fail "sentor-report does not know the new lines"
echo "backoff: ok"
