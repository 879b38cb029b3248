#!/usr/bin/env bash
# The "Log" folder is removed while Sentor supervises, and made again later. The lines of the gap
# reach stdout only; Sentor never makes the folder itself, goes on supervising (an outside kill of
# the runtime is seen and the runtime launched again) and writes to the file again once the
# folder is back. Needs a process namespace of its own; runs without a display.
# Usage: log-folder.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 1
export SENTOR_FIXTURE_ARGS="--no-window"

start_sentor
wait_for out "$MSG_LAUNCH" 10 1 || fail "no first launch"
sleep 1.5
wait_for log "$MSG_LAUNCH" 1 || fail "the first launch is not in the log file"

rm -r "$work/Log"
kill_runtime out 2
"$notify" project /srv/during-the-gap
wait_for out "${MSG_ANNOUNCED}/srv/during-the-gap)" 5 || fail "the announcement was not taken"
sleep 1.5
[ ! -e "$work/Log" ] || fail "Sentor made the log folder"
sentor_alive "without its log folder"

mkdir "$work/Log"
before=$(wc -l < "$work/out")
"$notify" project /srv/after-the-gap
wait_for log "${MSG_ANNOUNCED}/srv/after-the-gap)" 5 || fail "logging did not resume"
kill_runtime out 3
sleep 1.5
wait_for log "$MSG_VANISHED" 1 || fail "the vanish after the gap is not in the log file"
# The file now holds exactly the lines since the folder came back, each with its CR LF.
diff <(tail -n +"$((before + 1))" "$work/out") <(log_text | sed 's/\r$//') ||
  fail "the log file differs from stdout since the folder came back"
[ "$(log_text | grep -c $'\r$')" -eq "$(log_text | wc -l)" ] || fail "a line without CR LF"
[ "$(count_in log during-the-gap)" -eq 0 ] || fail "a line of the gap reached the file"
expect_no_kill "log folder"
stop_sentor 3
wait_for log "$MSG_END" 1 || fail "the end line is not in the log file"
echo "log folder: ok"
