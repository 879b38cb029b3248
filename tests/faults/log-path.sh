#!/usr/bin/env bash
# Something other than a log file stands at the day's log path: a FIFO, a link to a file outside
# Log/, a dangling link, a folder. Sentor neither waits on it nor writes through it: it
# supervises, its lines reach stdout only, standard error says once that the log file cannot be
# written and once that it is written again when the path is freed, and SIGTERM ends it at once.
# A Log folder that is itself a link is written as usual. Needs a process namespace of its own;
# runs without a display.
# Usage: log-path.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window"
readonly CANNOT='sentor: cannot write the log file '
readonly AGAIN=' is written again ('

# Log/ is a link to a folder elsewhere, which is fine.
mv "$work/Log" "$work/real-log"
ln -s real-log "$work/Log"
day="$work/real-log/$(date +%Y%m%d).WLOG"
echo "outside" > "$work/outside.txt"
mkfifo "$day"

start_sentor
wait_for out "$MSG_LAUNCH" 10 || fail "no launch with a FIFO at the log path"
grep -qF "$CANNOT" "$work/err" || fail "standard error does not say the log fault"
grep -qF "(it is not a regular file)" "$work/err" || fail "the reason is not given: $(cat "$work/err")"

announce() {
  "$notify" project "/srv/$1"
  wait_for out "${MSG_ANNOUNCED}/srv/$1)" 5 || fail "the announcement $1 was not taken"
}
rm "$day" && ln -s ../outside.txt "$day"
announce through-a-link
rm "$day" && ln -s ../made-by-sentor.txt "$day"
announce through-a-dangling-link
rm "$day" && mkdir "$day"
announce onto-a-folder
[ "$(cat "$work/outside.txt")" = "outside" ] || fail "Sentor wrote through the link"
[ ! -e "$work/made-by-sentor.txt" ] || fail "Sentor made the file a dangling link names"
[ "$(grep -cF "$CANNOT" "$work/err")" -eq 1 ] || fail "the fault was said $(grep -cF "$CANNOT" "$work/err") times"
sentor_alive "with no log file"

rmdir "$day"
announce written-again
wait_for log "${MSG_ANNOUNCED}/srv/written-again)" 3 || fail "the log file is not written again"
grep -qF "$AGAIN" "$work/err" || fail "standard error does not say the log file is written again"
[ "$(count_in log "$MSG_ANNOUNCED")" -eq 1 ] || fail "a line of the fault reached the log file"

term_sentor 3
[ "$(wc -l < "$work/err")" -eq 2 ] || fail "standard error: $(cat "$work/err")"
expect_no_kill "log path"
echo "log path: ok"
