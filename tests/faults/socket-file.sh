#!/usr/bin/env bash
# Someone deletes Sentor's socket file, puts a plain file in its place, then binds a receiver of
# their own there. Each time Sentor says so once in the log; it binds again where it can (the
# messages that follow reach it), never deletes the plain file, and takes the path back once the
# file or the other receiver is gone. The runtime is supervised throughout. A Sentor that starts
# while the path is taken says so in the log and the metrics, and binds once the path is free. Needs a process namespace of its own; runs without a display.
# Usage: socket-file.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window"
readonly REBOUND='메시지 소켓 파일이 지워지거나 바뀌어 다시 만듦('
readonly CANNOT='메시지 소켓 없음('
readonly REOPENED='메시지 소켓 다시 열림('

start_sentor
wait_for out "$MSG_LAUNCH" 10 || fail "no launch"
sleep 1

rm "$SENTOR_SOCKET"
wait_for out "$REBOUND" 3 || fail "the deleted socket file was not noticed"
"$notify" alive || fail "no socket after the deletion"
wait_for out "$MSG_FIRST_ALIVE" 3 || fail "the alive message after the deletion was not taken"

# A plain file in its place is left alone; the path is taken back once the file is gone.
rm "$SENTOR_SOCKET" && echo "not a socket" > "$SENTOR_SOCKET"
wait_for out "$CANNOT" 3 || fail "the plain file was not noticed"
sleep 2
[ "$(cat "$SENTOR_SOCKET")" = "not a socket" ] || fail "the plain file was replaced"
rm "$SENTOR_SOCKET"
wait_for out "$REOPENED" 3 || fail "the path was not taken back from the plain file"
"$notify" project /srv/after-the-file
wait_for out "${MSG_ANNOUNCED}/srv/after-the-file)" 3 || fail "no message after the plain file"

# bind_impostor: another receiver binds at Sentor's path; sets $impostor.
bind_impostor() {
  rm -f "$work/impostor-ready"
  perl -MSocket -e '
    my ($path, $ready) = @ARGV;
    socket(my $s, AF_UNIX, SOCK_DGRAM, 0) or die "socket: $!";
    unlink $path;
    bind($s, pack_sockaddr_un($path)) or die "bind: $!";
    open(my $f, ">", $ready) or die; close $f;
    sleep 600;' "$SENTOR_SOCKET" "$work/impostor-ready" &
  impostor=$!
  faults_children+=($impostor)
  for _ in $(seq 50); do [ -e "$work/impostor-ready" ] && break; sleep 0.1; done
  [ -e "$work/impostor-ready" ] || fail "the other receiver did not bind"
}

# Another receiver takes the path: Sentor leaves it alone while it listens.
bind_impostor
wait_for out "$CANNOT" 3 2 || fail "the other receiver was not noticed"
sleep 3
[ "$(count_in out "$CANNOT")" -eq 2 ] || fail "the other receiver was reported $(count_in out "$CANNOT") times"
kill -KILL "$impostor"
wait "$impostor" 2>/dev/null || true
wait_for out "$REOPENED" 3 2 || fail "the path was not taken back"
"$notify" project /srv/after-the-impostor
wait_for out "${MSG_ANNOUNCED}/srv/after-the-impostor)" 3 || fail "no message after the impostor"

sleep 2
[ "$(count_in out "$REBOUND")" -eq 1 ] || fail "rebinding reported $(count_in out "$REBOUND") times"
[ "$(count_in out "$REOPENED")" -eq 2 ] || fail "reopening reported $(count_in out "$REOPENED") times"
[ "$(count_in out "$MSG_LAUNCH")" -eq 1 ] || fail "the runtime was launched again"
expect_no_kill "socket file"
stop_sentor 3

# Sentor starts while another receiver holds the path: no socket is an error in the log and a 0 in
# the metrics, and the path is tried again until it is free; then the messages come back.
bind_impostor
start_sentor --metrics="$work/metrics.prom"
wait_for out "$CANNOT" 3 || fail "starting without a socket was not said in the log"
grep -qF "no inbound messages: another receiver is bound to $SENTOR_SOCKET" "$work/err" ||
  fail "starting without a socket was not said on stderr"
for _ in $(seq 30); do grep -q '^sentor_inbound_socket_up{installation=".*"} 0$' "$work/metrics.prom" 2>/dev/null && break; sleep 0.1; done
grep -q '^sentor_inbound_socket_up{installation=".*"} 0$' "$work/metrics.prom" || fail "the metrics do not show the missing socket"
kill -KILL "$impostor"
wait "$impostor" 2>/dev/null || true
wait_for out "$REOPENED" 3 || fail "the free path was not taken"
"$notify" alive || fail "no socket once the path was free"
wait_for out "$MSG_FIRST_ALIVE" 3 || fail "the alive message once the path was free was not taken"
"$notify" status | grep -qx 'inbound socket: up' || fail "the status does not show the socket back"
for _ in $(seq 30); do grep -q '^sentor_inbound_socket_up{installation=".*"} 1$' "$work/metrics.prom" && break; sleep 0.1; done
grep -q '^sentor_inbound_socket_up{installation=".*"} 1$' "$work/metrics.prom" || fail "the metrics do not show the socket back"
stop_sentor 3
echo "socket file: ok"
