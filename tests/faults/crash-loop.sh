#!/usr/bin/env bash
# The runtime ends right after each start. Sentor launches it five times, the fifth with the
# last-attempt line, and then no more; it still answers a close request and still reports an
# error-report pop-up. Needs a display (the pop-up) and a process namespace of its own.
# Usage: crash-loop.sh SENTOR NOTIFY RUNTIME POPUP
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
write_ini 1
# Each start of the runtime replaces this file: its inode counts the starts, whatever Sentor logs.
export SENTOR_FIXTURE_ARGS="--no-window --exit-after 100 --ready $work/ready"

(
  last="" n=0
  while :; do
    inode=$(stat -c %i "$work/ready" 2>/dev/null || true)
    if [ -n "$inode" ] && [ "$inode" != "$last" ]; then
      last=$inode n=$((n + 1))
      echo "$n" > "$work/starts.new" && mv "$work/starts.new" "$work/starts"
    fi
    sleep 0.02
  done
) &
faults_children+=($!)
starts() { cat "$work/starts" 2>/dev/null || echo 0; }

start_sentor
wait_for out "$MSG_LAST_LAUNCH" 30 || fail "no last launch attempt"
# Four more time-outs and passes: a sixth launch would have come by now.
sleep 5
sentor_alive "after the launches"
[ "$(count_in out "$MSG_LAUNCH")" -eq 4 ] || fail "launch attempts before the last: $(count_in out "$MSG_LAUNCH")"
[ "$(count_in out "$MSG_LAST_LAUNCH")" -eq 1 ] || fail "last attempts: $(count_in out "$MSG_LAST_LAUNCH")"
numbers=$(out_text | grep -oP "(?<=자동 실행 시도 \()[0-9]+(?=회 째\))" | tr '\n' ' ')
[ "$numbers" = "1 2 3 4 " ] || fail "attempt numbers: $numbers"
out_text | grep -F -e "$MSG_LAUNCH" -e "$MSG_LAST_LAUNCH" | tail -n 1 | grep -qF "$MSG_LAST_LAUNCH" ||
  fail "the last attempt is not the fifth"
[ "$(starts)" -eq 5 ] || fail "the runtime started $(starts) times"
[ -z "$(runtime_pids)" ] || fail "a runtime is running"

# Sentor still watches for pop-ups: one about another program is reported once and left alone.
# The pop-up takes its name only once its window is up: a pass that saw the process before its
# window would rightly report a pop-up without details, once, and nothing more about it.
env -u SENTOR_FIXTURE_ARGS "$popup" --title "Calculator" --name-when-ready WerFault.exe &
popup_pid=$!
faults_children+=($popup_pid)
wait_for out "Calculator $MSG_OTHER_POPUP" 10 || fail "the pop-up was not reported"
sleep 2.5
[ "$(count_in out "$MSG_OTHER_POPUP")" -eq 1 ] || fail "pop-up reports: $(count_in out "$MSG_OTHER_POPUP")"
kill -0 "$popup_pid" 2>/dev/null || fail "the pop-up about another program was removed"
[ "$(starts)" -eq 5 ] || fail "the runtime started again: $(starts) starts"

stop_sentor 3
# What stdout showed is what the file holds.
diff <(out_text) <(log_text | tr -d '\r') > /dev/null || fail "stdout and the log file differ"
echo "crash loop: ok"
