#!/usr/bin/env bash
# Two more Sentors are started in an installation that one already supervises: one with the same
# socket, one with a socket of its own. Each says on stderr which process holds the installation's
# lock and ends with status 1 at once, before logging or launching anything; the first goes on
# alone. Once the first has ended, a new one starts as usual. Another user who can read the
# installation cannot keep Sentor from starting; a process of Sentor's own user that holds the lock
# is named as what it is. Needs a process namespace of its own; runs without a display.
# Usage: second-copy.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window"
# refused_by PID NAME: what a Sentor says when the process PID, named NAME, holds the lock.
refused_by() {
  echo "sentor: the installation in $work is supervised already: $work/.sentor.lock is locked by process $1 ($2, /proc/$1)"
}

# Another user's shared lock on the folder, and on the lock file had it been left open to others.
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null; then
  chmod 755 "$work"
  spawn setpriv --reuid=65534 --regid=65534 --clear-groups flock -s "$work" sleep 60
  sleep 0.3
fi

start_sentor
REFUSED=$(refused_by "$sentor_pid" Sentor)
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
[ "$(stat -c %a "$work/.sentor.lock")" = 600 ] || fail "the lock file is open to others"
stop_sentor 3

start_sentor
stop_sentor 3
[ ! -e "$work/.sentor.lock" ] || fail "a Sentor that ended left its lock file behind"

# Something else of Sentor's own user holds the lock: it is named, not taken for a Sentor.
spawn flock "$work/.sentor.lock" sleep 60
for _ in $(seq 50); do grep -q FLOCK /proc/locks && break; sleep 0.1; done
rc=0
timeout 5 "$work/Sentor" --headless > "$work/second.out" 2> "$work/second.err" || rc=$?
[ "$rc" -eq 1 ] || fail "with the lock held by flock, Sentor ended with $rc"
[ "$(cat "$work/second.err")" = "$(refused_by "$spawned" flock)" ] ||
  fail "with the lock held by flock, Sentor said: $(cat "$work/second.err")"
echo "second copy: ok"
