#!/usr/bin/env bash
# A normal user's Sentor without $XDG_RUNTIME_DIR, where another user made /tmp/sentor-UID first and
# listens there under the installation's socket name: that folder is never handed to the runtime.
# The socket and the lock lie in $HOME/.sentor instead and the log says so once; the runtime's alive
# messages reach Sentor and none reach the squatter; sentor-notify finds Sentor there; a second
# Sentor is refused by the lock. Needs root (two users) and a mount namespace (a /tmp of its own);
# runs without a display.
# Usage: squatted-folder.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv > /dev/null || ! unshare --mount true 2>/dev/null; then
  echo "squatted folder: skipped (needs root, setpriv and a mount namespace)"
  exit 0
fi
if [ -z "${SENTOR_PRIVATE_TMP:-}" ]; then
  SENTOR_PRIVATE_TMP=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
mount -t tmpfs -o mode=1777 tmpfs /tmp
faults_init "$@"
unset DISPLAY SENTOR_SOCKET XDG_RUNTIME_DIR RUNTIME_DIRECTORY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window --alive-every 200"
readonly USER_ID=65534
# The installation folder is root's, so the lock cannot lie in it: it goes to the private folder.
mkdir -m 755 "$work/home"
chown -R "$USER_ID:$USER_ID" "$work"
chown root:root "$work"
chmod 755 "$work"
name=$(printf '%x-%x' "0x$(stat -c %D "$work")" "$(stat -c %i "$work")")
squatted="/tmp/sentor-$USER_ID"
as_user=(env "HOME=$work/home" setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups)
private="$work/home/.sentor"

# The squatter: root's folder, open to all, and a socket under the installation's name that counts
# what it receives.
mkdir -m 777 "$squatted"
perl -MSocket -e '
  $| = 1;
  socket(my $s, AF_UNIX, SOCK_DGRAM, 0) or die "socket: $!";
  bind($s, pack_sockaddr_un($ARGV[0])) or die "bind: $!";
  chmod 0666, $ARGV[0];
  print "ready\n";
  while (recv($s, my $d, 8192, 0)) { print "got\n" }' "$squatted/$name.sock" > "$work/squatter" &
faults_children+=($!)
for _ in $(seq 50); do grep -q ready "$work/squatter" && break; sleep 0.1; done
grep -q ready "$work/squatter" || fail "the squatter is not listening"

sentor_as=("${as_user[@]}")
SENTOR_SOCKET="$private/$name.sock"  # where start_sentor waits for the socket
start_sentor
unset SENTOR_SOCKET
wait_for out "$MSG_LAUNCH" 10 || fail "no launch"
wait_for out "$MSG_FIRST_ALIVE" 10 || fail "the runtime's alive messages did not reach Sentor"
[ "$(count_in out "메시지 소켓 폴더 $squatted 사용 불가(")" -eq 1 ] || fail "the fallback is not said once"
[ "$(count_in out "대신 $private 사용")" -eq 1 ] || fail "the fallback folder is not named"
runtime=$(runtime_pids | head -n 1)
[ -n "$runtime" ] || fail "no runtime"
given=$(tr '\0' '\n' < "/proc/$runtime/environ" | sed -n 's/^SENTOR_SOCKET=//p')
[ "$given" = "$private/$name.sock" ] || fail "the runtime was given SENTOR_SOCKET=$given"
[ -e "$private/$name.lock" ] || fail "no lock file in $private"
[ "$(stat -c '%U %a' "$private")" = "nobody 700" ] || fail "$private: $(stat -c '%U %a' "$private")"

# sentor-notify of that user finds the socket there, by default and by the folder.
[ "$("${as_user[@]}" "$notify" socket)" = "$private/$name.sock" ] || fail "sentor-notify found $("${as_user[@]}" "$notify" socket 2>&1)"
"${as_user[@]}" "$notify" --installation="$work" status | grep -qxF "감시 위치: $work" || fail "no status by the folder"

rc=0
"${as_user[@]}" timeout 5 "$work/Sentor" --headless > "$work/second.out" 2> "$work/second.err" || rc=$?
[ "$rc" -eq 1 ] || fail "a second Sentor ended with $rc: $(cat "$work/second.err")"
grep -qF "is supervised already: $private/$name.lock is locked by process $sentor_pid" "$work/second.err" ||
  fail "the second Sentor said: $(cat "$work/second.err")"

sleep 1
[ "$(grep -c got "$work/squatter")" -eq 0 ] || fail "the squatter received $(grep -c got "$work/squatter") datagrams"
printf '#!/bin/sh\nexec %s "$@"\n' "${as_user[*]} $notify" > "$work/notify-as-user"
chmod 755 "$work/notify-as-user"
notify="$work/notify-as-user"
stop_sentor 3
echo "squatted folder: ok"
