#!/usr/bin/env bash
# The system service's socket, as systemd lays it out (RuntimeDirectory=sentor/INSTANCE, mode 0700,
# owned by the service's user) on a /run of its own: Sentor, running as the installation's owner,
# binds there; a root shell's sentor-notify finds it with no option and no SENTOR_SOCKET, also with
# a runtime folder of root's own set, and by the installation folder; and it trusts no folder that
# another user made first. Needs root and a mount namespace; runs without a display.
# Usage: service-socket.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "service socket: skipped (needs root and a mount namespace)"
  exit 0
fi
if [ -z "${SENTOR_PRIVATE_RUN:-}" ]; then
  SENTOR_PRIVATE_RUN=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
mount -t tmpfs -o mode=755 tmpfs /run
faults_init "$@"
unset DISPLAY SENTOR_SOCKET XDG_RUNTIME_DIR
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window"
readonly NOBODY=65534
chown -R "$NOBODY:$NOBODY" "$work"
chmod 755 "$work"
mkdir -m 755 /run/sentor
mkdir -m 700 /run/sentor/instance
chown "$NOBODY:$NOBODY" /run/sentor/instance

RUNTIME_DIRECTORY=/run/sentor/instance setpriv --reuid="$NOBODY" --regid="$NOBODY" --clear-groups \
  "$work/Sentor" --headless > "$work/out" 2> "$work/err" &
sentor_pid=$!
wait_for out "$MSG_START" 10 || fail "no start line"
socket=$(ls /run/sentor/instance/*.sock 2>/dev/null) || fail "no socket in the runtime directory"
for _ in $(seq 30); do [ -S "$socket" ] && break; sleep 0.1; done

[ "$("$notify" socket)" = "$socket" ] || fail "a root shell found $("$notify" socket 2>&1)"
mkdir -m 700 -p /run/user/0
[ "$(XDG_RUNTIME_DIR=/run/user/0 "$notify" socket)" = "$socket" ] ||
  fail "with root's runtime folder: $(XDG_RUNTIME_DIR=/run/user/0 "$notify" socket 2>&1)"
[ "$("$notify" --installation="$work" socket)" = "$socket" ] || fail "not found by the folder"
"$notify" status | grep -qxF "감시 위치: $work" || fail "no status from a root shell"

# A folder of sockets another user made first, with a socket under the installation's name, is
# trusted by neither Sentor nor sentor-notify.
mkdir -m 700 /run/sentor-0
perl -MSocket -e 'socket(my $s, AF_UNIX, SOCK_DGRAM, 0) or die; bind($s, pack_sockaddr_un($ARGV[0])) or die; sleep 600' \
  "/run/sentor-0/$(basename "$socket")" &
faults_children+=($!)
for _ in $(seq 30); do [ -S "/run/sentor-0/$(basename "$socket")" ] && break; sleep 0.1; done
chown "$NOBODY" /run/sentor-0
[ "$("$notify" --installation="$work" socket)" = "$socket" ] || fail "the squatted folder was used"
[ "$("$notify" socket)" = "$socket" ] || fail "the squatted folder was counted"
rc=0
env -u RUNTIME_DIRECTORY SENTOR_SOCKET= timeout 5 "$work/Sentor" --headless > "$work/second.out" 2> "$work/second.err" || rc=$?
grep -qF "/run/sentor-0 is not a folder of this user closed to others" "$work/second.err" ||
  fail "root's Sentor beside a squatted folder said: $(cat "$work/second.err")"

"$notify" close
wait "$sentor_pid" || fail "Sentor ended with $?"
sentor_pid=0
echo "service socket: ok"
