#!/usr/bin/env bash
# Which VoranX.exe and WebServer.exe are this installation's: the ones Sentor launched, whatever
# they run later, and others only when they run as Sentor's user and run the installation's own
# file (natively, or under Wine through the prefix's drive letters). What a process shows of
# folders (its command line, its working folder) decides nothing. In turn: a versioned
# installation whose VoranX.exe is a link; another user's process claiming the installation's
# path; a Windows runtime of the installation started from another folder; a runtime that execs
# another installation's file; another installation's web server beside this one's.
# Needs a process namespace of its own; runs without a display.
# Usage: own-runtime.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window --alive-every 300"
readonly MSG_DUMP_NOTICE='dump 자료를 생성하였습니다.'
readonly MSG_ADOPTED='실행 중인 VORAN 감시 시작(pid '
readonly MSG_WEB_ALIVE='WebServer.exe로 부터 첫 Alive 메시지가 수신되었습니다.'
readonly MSG_WEB_SILENT='10초 이상 Alive 메시지가 WebServer.exe로 부터 수신되지 않습니다.'
standin="$work/stand-in"
cp "$work/VoranX.exe" "$standin"
elsewhere="$work/voran 2"
mkdir -p "$elsewhere"
cp "$standin" "$elsewhere/VoranX.exe"

launches() { count_in out "$MSG_LAUNCH"; }
# the_runtime: the one process named VoranX.exe Sentor supervises here (the namespace has no other
# but those a phase starts and names).
runtimes() { pgrep -x VoranX.exe || true; }
end_runtimes() { for pid in $(runtimes); do kill -KILL "$pid" 2>/dev/null || true; done; }
# await_comm PID NAME: until the process's name is NAME.
await_comm() {
  for _ in $(seq 100); do [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ] && return 0; sleep 0.05; done
  fail "process $1 is not named $2"
}

# 1. A versioned installation: VoranX.exe is a link to the file of version 2.4. Launched once,
# supervised, relaunched once after an outside kill; a restarted Sentor adopts it and says so.
mkdir -p "$work/versions/2.4"
mv "$work/VoranX.exe" "$work/versions/2.4/VoranX.exe"
ln -s versions/2.4/VoranX.exe "$work/VoranX.exe"
start_sentor
wait_for out "$MSG_FIRST_ALIVE" 10 || fail "linked: the runtime was not supervised"
sleep 6
[ "$(launches)" -eq 1 ] || fail "linked: launches $(launches)"
first=$(runtimes)
[ "$(readlink "/proc/$first/exe")" = "$work/versions/2.4/VoranX.exe" ] || fail "linked: runs $first"
kill -KILL "$first"
wait_for out "$MSG_LAUNCH" 10 2 || fail "linked: not relaunched after the outside kill"
sleep 6
[ "$(launches)" -eq 2 ] || fail "linked: launches after the kill $(launches)"
second=$(runtimes)
[ "$(echo "$second" | grep -c .)" -eq 1 ] || fail "linked: runtimes $(echo $second)"
expect_no_kill "linked"
stop_sentor
start_sentor
wait_for out "$MSG_ADOPTED$second)" 5 || fail "linked: the restarted Sentor did not adopt $second"
sleep 6
[ "$(launches)" -eq 0 ] || fail "linked: the restarted Sentor launched $(launches)"
[ "$(count_in out "$MSG_ADOPTED")" -eq 1 ] || fail "linked: adopted more than once"
stop_sentor
end_runtimes

# 2. Another user's program under the name VoranX.exe, started first, claiming the installation's
# path as argv[0]: neither adopted nor killed by a dump notice; Sentor launches its own.
if [ "$(id -u)" -eq 0 ]; then
  foreign="$(mktemp -d /tmp/sentor-foreign.XXXXXX)"
  chmod 755 "$foreign"
  ln -s /bin/sleep "$foreign/VoranX.exe"
  spawn setpriv --reuid=65534 --regid=65534 --clear-groups -- bash -c 'exec -a "$0" "$1" 1000' \
    "$work/VoranX.exe" "$foreign/VoranX.exe"
  stranger=$spawned
  await_comm "$stranger" VoranX.exe
  start_sentor
  wait_for out "다른 사용자(uid 65534)의 VoranX.exe 무시됨(pid $stranger)" 5 ||
    fail "another user's: not said"
  wait_for out "$MSG_LAUNCH" 10 || fail "another user's was taken for the runtime"
  wait_for out "$MSG_FIRST_ALIVE" 10 || fail "another user's: the own runtime was not supervised"
  for _ in $(seq 25); do
    "$notify" dump || fail "the dump notice could not be sent"
    [ "$(count_in out "$MSG_DUMP_NOTICE")" -ge 1 ] && break
    sleep 0.2
  done
  wait_for out "$MSG_LAUNCH" 10 2 || fail "another user's: the own runtime was not ended and relaunched"
  running "$stranger" || fail "another user's process was killed"
  [ "$(count_in out "무시됨(pid $stranger)")" -eq 1 ] || fail "another user's: said more than once"
  [ "$(count_in out "$MSG_ADOPTED")" -eq 0 ] || fail "another user's: something was adopted"
  stop_sentor
  kill -KILL "$stranger"
  end_runtimes
  rm -rf "$foreign"
else
  echo "not root: another user's process is left out"
fi

# 3. The installation's Windows runtime under Wine, started by hand from another working folder
# (a stand-in for Wine's loader whose command line begins with the Windows path, in a prefix whose
# drive C: holds the installation as C:\VORAN): adopted, nothing launched. The same program from
# another folder of drive C: is not this installation's.
mkdir -p "$work/prefix/dosdevices" "$work/drive_c" "$work/wine"
ln -s "$work/drive_c" "$work/prefix/dosdevices/c:"
ln -s "$work" "$work/drive_c/VORAN"
ln -s "$elsewhere" "$work/drive_c/VORAN2"
cp "$standin" "$work/wine/wine64-preloader"
wine_like() {
  spawn bash -c 'cd / && WINEPREFIX="$1" SENTOR_FIXTURE_ARGS="$2" exec -a "$3" "$4"' wine \
    "$work/prefix" "--no-window --alive-every 300 --name-when-ready VoranX.exe" "$1" \
    "$work/wine/wine64-preloader"
}
wine_like 'C:\VORAN2\VoranX.exe'
other_wine=$spawned
wine_like 'C:\voran\VoranX.exe'
own_wine=$spawned
await_comm "$other_wine" VoranX.exe
await_comm "$own_wine" VoranX.exe
start_sentor
wait_for out "$MSG_ADOPTED$own_wine)" 5 || fail "Wine: the runtime started elsewhere was not adopted"
wait_for out "무시됨(pid $other_wine, 실행 파일 = C:\\VORAN2\\VoranX.exe)" 5 ||
  fail "Wine: the other folder's program was not said"
sleep 6
[ "$(launches)" -eq 0 ] || fail "Wine: launches $(launches)"
stop_sentor
end_runtimes

# 4. A runtime that execs another installation's file once started stays the one supervised.
rm "$work/VoranX.exe"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$elsewhere/VoranX.exe" > "$work/VoranX.exe"
chmod 755 "$work/VoranX.exe"
start_sentor
wait_for out "$MSG_FIRST_ALIVE" 10 || fail "exec: the runtime was not supervised"
sleep 6
[ "$(launches)" -eq 1 ] || fail "exec: launches $(launches)"
execed=$(runtimes)
[ "$(readlink "/proc/$execed/exe")" = "$elsewhere/VoranX.exe" ] || fail "exec: runs $execed"
for _ in $(seq 25); do
  "$notify" dump || fail "the dump notice could not be sent"
  [ "$(count_in out "$MSG_DUMP_NOTICE")" -ge 1 ] && break
  sleep 0.2
done
wait_for out "$MSG_LAUNCH" 10 2 || fail "exec: the runtime was not ended and relaunched"
running "$execed" && fail "exec: the supervised runtime was not killed"
stop_sentor
end_runtimes

# 5. The web server falls silent: this installation's is killed, another installation's beside
# it (the same user's, another file) survives and is said once.
rm "$work/VoranX.exe"
ln -s versions/2.4/VoranX.exe "$work/VoranX.exe"
cp /bin/sleep "$elsewhere/WebServer.exe"
cp /bin/sleep "$work/WebServer.exe"
spawn "$elsewhere/WebServer.exe" 1000
other_web=$spawned
spawn "$work/WebServer.exe" 1000
own_web=$spawned
start_sentor
wait_for out "$MSG_FIRST_ALIVE" 10 || fail "web: the runtime was not supervised"
"$notify" web-alive || fail "the web alive could not be sent"
wait_for out "$MSG_WEB_ALIVE" 5 || fail "web: the alive was not heard"
wait_for out "$MSG_WEB_SILENT" 20 || fail "web: silence not seen"
for _ in $(seq 20); do running "$own_web" || break; sleep 0.1; done
running "$own_web" && fail "web: this installation's web server was not killed"
running "$other_web" || fail "web: another installation's web server was killed"
[ "$(count_in out "WebServer.exe 무시됨(pid $other_web")" -eq 1 ] ||
  fail "web: the other web server was not said once"
stop_sentor
echo "own runtime: ok"
