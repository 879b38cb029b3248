#!/usr/bin/env bash
# Sentor's standard output is a pipe nobody reads (a pager left alone, a stuck journal). Once the
# pipe is full Sentor goes on as before: every line reaches the log file, a runtime killed from
# outside is launched again, and SIGTERM ends it at once. When the pipe is read again, the lines
# come out whole and one line says how many were left out. Needs a process namespace of its own;
# runs without a display.
# Usage: stalled-output.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window"
readonly NOT_SHOWN=' log lines not shown here: standard output took nothing'

# The reader that never reads: opened read-write, so that neither open waits for the other side.
mkfifo "$work/pipe"
exec 3<> "$work/pipe"
"$work/Sentor" --headless > "$work/pipe" 2> "$work/err" 3>&- &
sentor_pid=$!
wait_for log "$MSG_START" 10 || fail "no start line in the log file"
wait_for log "$MSG_LAUNCH" 10 || fail "no launch"

# fill TAG: enough announcements (about 360 bytes of log each) to fill the pipe and the echo's
# own 64 KiB twice over; each must reach the log file. One sender for all of them: a program
# started per message would make the filling as slow as the build is (minutes, sanitized).
long=$(printf '/srv/%0240d' 0)
fill() {
  announce_many "$long/$1" 600 || fail "the announcements ($1) could not be sent"
  wait_for log "${MSG_ANNOUNCED}$long/${1}600)" 10 || fail "the announcements ($1) did not reach the log file"
  [ "$(count_in log "${MSG_ANNOUNCED}$long/$1")" -eq 600 ] || fail "announcements ($1) lost"
}

fill a
kill_runtime log 2
sentor_alive "with its output stalled"

# The reader comes back.
timeout 4 cat <&3 > "$work/out" &
reader=$!
sleep 1.5
"$notify" project /srv/after-the-stall
wait "$reader" || true
[ "$(count_in out "$NOT_SHOWN")" -eq 1 ] || fail "the left-out lines were said $(count_in out "$NOT_SHOWN") times"
out_text | head -n 1 | grep -qF "$MSG_START" || fail "the start line is not first"
bad=$(out_text | grep -vcE "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} \[(보고|오류)\] \[WATCHDOG\] |^sentor: [0-9]+$NOT_SHOWN\$" || true)
[ "$bad" -eq 0 ] || fail "$bad lines of the echo are torn"
# Up to the first line after the stall, the echo's lines and the left-out ones are the log's.
left_out=$(out_text | grep -oP "^sentor: \K[0-9]+(?=$NOT_SHOWN)")
echoed=$(out_text | grep -vF "$NOT_SHOWN" | grep -nF '/srv/after-the-stall)' | cut -d: -f1)
logged=$(log_text | grep -nF '/srv/after-the-stall)' | cut -d: -f1)
[ -n "$echoed" ] && [ -n "$logged" ] || fail "the line after the stall is missing"
[ $((echoed + left_out)) -eq "$logged" ] ||
  fail "echoed $echoed + left out $left_out lines, logged $logged"

# Stalled again, SIGTERM ends Sentor at once, and the end line reaches the log file.
fill b
term_sentor 3
expect_no_kill "stalled output"
echo "stalled output: ok"
