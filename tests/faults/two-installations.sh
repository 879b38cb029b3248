#!/usr/bin/env bash
# Two installations side by side, each with its own Sentor, neither given a socket path: each
# finds its own from the installation. The second installation's Sentor starts first, so that the
# first one's Sentor finds a VoranX.exe running that is not its own: it launches its own all the
# same. Each runtime's alive messages reach only its own Sentor. One runtime killed from outside
# is relaunched by its own Sentor within the rule's time, the other left alone; a dump notice sent
# to the second installation ends only its runtime. sentor-notify needs --installation once two
# Sentors run. Needs a process namespace of its own; runs without a display.
# Usage: two-installations.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY SENTOR_SOCKET RUNTIME_DIRECTORY
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window --alive-every 300"
readonly DUMP_NOTICE='dump 자료를 생성하였습니다.'

first="$work"
second="$work/voran 2"
mkdir -p "$second/Log" "$second/Dumps"
cp "$work/Sentor" "$work/VoranX.exe" "$work/VoranX.ini" "$second/"
second_pid=0
faults_extra_cleanup() {
  [ "$second_pid" -gt 0 ] && kill -KILL "$second_pid" 2>/dev/null
  for pid in $(pids_of "$second"); do kill -KILL "$pid" 2>/dev/null; done
  { echo "--- second stdout"; cat "$second/out"; echo "--- second stderr"; cat "$second/err"; } >&2
  return 0
}

# pids_of FOLDER: the runtimes whose image is FOLDER's.
pids_of() {
  local pid
  for pid in $(pgrep -x VoranX.exe || true); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$1/VoranX.exe" ] && echo "$pid"
  done
  return 0
}
# lines_in FOLDER TEXT: the lines of FOLDER's Sentor's stdout that hold TEXT.
lines_in() { grep -cF -- "$2" "$1/out" 2>/dev/null || true; }
# wait_in FOLDER TEXT SECONDS [COUNT]
wait_in() {
  local end=$((SECONDS + $3))
  while [ "$SECONDS" -le "$end" ]; do
    [ "$(lines_in "$1" "$2")" -ge "${4:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}
# one_runtime FOLDER: the one runtime of FOLDER, once it runs.
one_runtime() {
  local pids
  for _ in $(seq 50); do
    pids=$(pids_of "$1")
    [ "$(echo "$pids" | grep -c .)" -eq 1 ] && { echo "$pids"; return 0; }
    sleep 0.1
  done
  fail "runtimes of $1: $(echo $pids)"
}

# Its runtime's alive messages come seldom, so that they leave room for the dump notice below.
SENTOR_FIXTURE_ARGS="--no-window --alive-every 2000" \
  "$second/Sentor" --headless > "$second/out" 2> "$second/err" &
second_pid=$!
wait_in "$second" "$MSG_FIRST_ALIVE" 10 || fail "the second installation's runtime sent nothing"
second_runtime=$(one_runtime "$second")

"$first/Sentor" --headless > "$first/out" 2> "$first/err" &
sentor_pid=$!
wait_in "$first" "$MSG_LAUNCH" 10 || fail "the first Sentor took the other folder's runtime for its own"
wait_in "$first" "$MSG_FIRST_ALIVE" 10 || fail "the first installation's runtime sent nothing"
first_runtime=$(one_runtime "$first")

# Two sockets, each found from its folder; without one named, sentor-notify says to name one.
first_socket=$("$notify" --installation="$first" socket)
second_socket=$("$notify" --installation="$second" socket)
[ "$first_socket" != "$second_socket" ] || fail "one socket for both: $first_socket"
[ -S "$first_socket" ] && [ -S "$second_socket" ] || fail "sockets: $first_socket, $second_socket"
rc=0
"$notify" status > /dev/null 2> "$work/notify.err" || rc=$?
[ "$rc" -eq 1 ] && grep -qF -- "--installation=FOLDER" "$work/notify.err" ||
  fail "sentor-notify with two Sentors and none named: $rc, $(cat "$work/notify.err")"
"$notify" --installation="$second" status | grep -qxF "감시 위치: $second" ||
  fail "the second installation's status does not name its folder"
"$notify" --installation="$first" status --json | grep -qF "\"install_dir\":\"$first\"" ||
  fail "the first installation's status does not name its folder"

# The first runtime killed from outside: its Sentor relaunches it within the rule's time.
start=$(now_ms)
kill -KILL "$first_runtime"
wait_in "$first" "$MSG_LAUNCH" 10 2 || fail "the first runtime was not relaunched"
elapsed=$(($(now_ms) - start))
# Time-out 2 s, passes a second apart, and a loaded machine's slack.
[ "$elapsed" -lt 5000 ] || fail "the relaunch took $elapsed ms"
first_runtime=$(one_runtime "$first")
[ "$(lines_in "$second" "$MSG_VANISHED")" -eq 0 ] || fail "the second Sentor saw the first runtime end"
[ "$(one_runtime "$second")" = "$second_runtime" ] || fail "the second runtime changed"

# A dump notice to the second installation ends its runtime only. An alive message that comes
# before the pass takes the notice replaces it, as the runtime's own would: sent until taken.
for _ in $(seq 25); do
  "$notify" --installation="$second" dump || fail "the dump notice could not be sent"
  [ "$(lines_in "$second" "$DUMP_NOTICE")" -ge 1 ] && break
  sleep 0.2
done
wait_in "$second" "$DUMP_NOTICE" 1 || fail "the second Sentor did not take the dump notice"
wait_in "$second" "$MSG_LAUNCH" 10 2 || fail "the second runtime was not relaunched"
[ "$(one_runtime "$second")" != "$second_runtime" ] || fail "the second runtime was not ended"
sleep 2
[ "$(one_runtime "$first")" = "$first_runtime" ] || fail "the first runtime changed"
for line in "$DUMP_NOTICE" "${KILL_LINES[@]}"; do
  [ "$(lines_in "$first" "$line")" -eq 0 ] || fail "the first Sentor logged: $line"
done
[ "$(lines_in "$first" "$MSG_VANISHED")" -eq 1 ] || fail "the first Sentor saw more than its own runtime end"
[ "$(lines_in "$first" "$MSG_LAUNCH")" -eq 2 ] || fail "first launches: $(lines_in "$first" "$MSG_LAUNCH")"
[ "$(lines_in "$second" "$MSG_LAUNCH")" -eq 2 ] || fail "second launches: $(lines_in "$second" "$MSG_LAUNCH")"
grep -q . "$first/err" && fail "the first Sentor said: $(cat "$first/err")"
grep -q . "$second/err" && fail "the second Sentor said: $(cat "$second/err")"

"$notify" --installation="$first" close
"$notify" --installation="$second" close
wait "$sentor_pid" || fail "the first Sentor ended with $?"
wait "$second_pid" || fail "the second Sentor ended with $?"
sentor_pid=0
second_pid=0
echo "two installations: ok"
