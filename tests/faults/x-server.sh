#!/usr/bin/env bash
# The X server goes away while a runtime is supervised and comes back on the same display number.
# Meanwhile Sentor cannot judge windows: a healthy runtime (one that never had a window) is left
# alone, and Sentor goes on. Once the server is back, Sentor reaches it again: that runtime is
# then windowless in the rules' eyes and terminated, but only after a time-out has passed with the
# server back (a runtime needs that time to open its window again); the runtime launched after it
# is pinged and kept. Starts its own X server; needs a process namespace of its own.
# Usage: x-server.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
write_ini 5
export SENTOR_FIXTURE_ARGS="--alive-every 500"
xvfb_pid=0

# start_x [NUMBER]: an X server on a free display, or on NUMBER; sets DISPLAY.
start_x() {
  local numberFile="$work/display"
  if [ $# -eq 0 ]; then
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  else
    Xvfb ":$1" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
    echo "$1" > "$numberFile"
  fi
  xvfb_pid=$!
  faults_children+=($xvfb_pid)
  for _ in $(seq 100); do [ -s "$numberFile" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n 1 "$numberFile")"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.05; done
  fail "no X server on $DISPLAY"
}

start_x
number="${DISPLAY#:}"
start_sentor
wait_for out "$MSG_FIRST_ALIVE" 10 || fail "the runtime did not start"
windowed=$(runtime_pids | head -n 1)
sleep 3
expect_no_kill "with the X server up"

# A runtime that needs no display, started beside the windowed one: Sentor keeps looking at the
# first one found, the windowed one, until that one ends with its display.
spawn env SENTOR_FIXTURE_ARGS="--no-window --alive-every 500" "$work/VoranX.exe"
headless=$spawned
sleep 1.5
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$windowed" 2>/dev/null || break; sleep 0.1; done
kill -0 "$windowed" 2>/dev/null && fail "the windowed runtime outlived its display"

# Longer than a time-out without a display: a time-out counted from the last answer would be over.
sleep 7
sentor_alive "without an X server"
running "$headless" || fail "the healthy runtime was terminated without an X server"
expect_no_kill "without an X server"
[ "$(count_in out "$MSG_VANISHED")" -eq 0 ] || fail "the runtime was lost from sight meanwhile"

# The server on the same number again (a killed server leaves its lock behind).
rm -f "/tmp/.X${number}-lock" "/tmp/.X11-unix/X${number}"
start_x "$number"
back=$(now_ms)
wait_for out "$MSG_NO_WINDOW" 10 || fail "Sentor did not reach the X server again"
# Passes without a display restart the time-out; the last one came at most a pass (1.5 s)
# before the server was back.
grace=$(($(now_ms) - back))
[ "$grace" -ge 2500 ] || fail "the windowless runtime was terminated ${grace} ms after the server came back"
wait_for out "$MSG_LAUNCH" 10 2 || fail "no launch after the windowless runtime"
wait_for out "$MSG_FIRST_ALIVE" 10 2 || fail "the new runtime did not start"
relaunched=$(runtime_pids | head -n 1)
sleep 8
sentor_alive "after the X server came back"
[ "$(runtime_pids | head -n 1)" = "$relaunched" ] || fail "the relaunched runtime did not stay"
[ "$(count_in out "$MSG_NO_WINDOW")" -eq 1 ] || fail "more than one windowless termination"
[ "$(count_in out "$MSG_HANG")" -eq 0 ] || fail "a runtime was taken for hung"
stop_sentor 3
echo "X server: ok (the windowless runtime terminated ${grace} ms after the server came back)"
