#!/usr/bin/env bash
# Two more Sentors are started in an installation that one already supervises: one with the same
# socket, one with a socket of its own. Each says so on stderr and ends with status 1 at once,
# before logging or launching anything; the first goes on alone. Once the first has ended, a new
# one starts as usual. Needs a process namespace of its own; runs without a display.
# Usage: second-copy.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window"
readonly REFUSED="sentor: another Sentor already supervises the installation in $work"

start_sentor
wait_for out "$MSG_LAUNCH" 10 || fail "no launch"
for socket in "$SENTOR_SOCKET" "$work/run/second.sock"; do
  rc=0
  SENTOR_SOCKET="$socket" timeout 5 "$work/Sentor" --headless > "$work/second.out" 2> "$work/second.err" || rc=$?
  [ "$rc" -eq 1 ] || fail "a second Sentor (socket $socket) ended with $rc"
  [ "$(cat "$work/second.err")" = "$REFUSED" ] || fail "the second Sentor said: $(cat "$work/second.err")"
  [ ! -s "$work/second.out" ] || fail "the second Sentor echoed: $(cat "$work/second.out")"
done
[ ! -e "$work/run/second.sock" ] || fail "the second Sentor bound its socket"
[ "$(count_in log "$MSG_START")" -eq 1 ] || fail "a second start line in the log file"
"$notify" project /srv/still-the-first
wait_for out "${MSG_ANNOUNCED}/srv/still-the-first)" 3 || fail "the first Sentor no longer takes messages"
sleep 2
[ "$(runtime_pids | wc -l)" -eq 1 ] || fail "runtimes: $(runtime_pids | tr '\n' ' ')"
[ "$(count_in out "$MSG_LAUNCH")" -eq 1 ] || fail "launches: $(count_in out "$MSG_LAUNCH")"
stop_sentor 3

start_sentor
stop_sentor 3
echo "second copy: ok"
