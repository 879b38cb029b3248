#!/usr/bin/env bash
# A Windows runtime on Linux: VoranX.exe is the Win32 stand-in (a file starting with "MZ"), and
# the Linux sentor supervises it under Wine and an X server. Sentor launches it through wine in
# the installation's folder, leaves it alone while its window answers the ping, kills it when it
# hangs (SIGSTOP: no thread of it answers) and launches it again; killed at every start from then
# on (a crash loop), it is launched no more after the fifth launch. Needs Wine, a display and a
# process namespace of its own (there, every process named VoranX.exe is ours).
# Usage: wine-runtime.sh SENTOR NOTIFY WINDOWS_STANDIN WINEPREFIX
source "$(dirname "$0")/faults-lib.sh"
faults_init "$1" "$2" "$3"
export WINEPREFIX="$4" WINEARCH=win64 WINEDEBUG=-all
# No .NET (mono) or HTML (gecko) runtime: Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init > /dev/null 2>&1 || fail "no Wine prefix could be made at $WINEPREFIX"
fi
faults_extra_cleanup() { wineserver -k 2> /dev/null; }
# Long enough for Wine to bring a program up before a second launch would be due.
write_ini 6

wine_runtime() { pgrep -x VoranX.exe || true; }
# await_runtime NOT_PID: the pid of a runtime other than NOT_PID.
await_runtime() {
  local pid=""
  for _ in $(seq 200); do
    pid=$(wine_runtime | grep -vx "$1" | head -n 1 || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || fail "no runtime came up"
  echo "$pid"
}

start_sentor
first=$(await_runtime 0)
exe=$(readlink "/proc/$first/exe")
[[ "$exe" == *wine* ]] || fail "the runtime runs as $exe, not through Wine"
[ "$(readlink "/proc/$first/cwd")" = "$work" ] || fail "the runtime runs in $(readlink "/proc/$first/cwd")"

# Answering the ping, it is left alone for more than twice the time-out.
sleep 15
running "$first" || fail "the answering runtime is gone"
expect_no_kill "while its window answers"
[ "$(count_in out "$MSG_LAUNCH")" -eq 1 ] || fail "launches: $(count_in out "$MSG_LAUNCH")"
[ "$(count_in out 'VORAN 창의 응답 여부를 확인할 수 없습니다')" -eq 0 ] ||
  fail "Sentor could not ping Wine's window"

kill -STOP "$first"
wait_for out "$MSG_HANG" 15 || fail "the hung runtime was not killed"
wait_for out "$MSG_LAUNCH" 10 2 || fail "no launch after the kill"
second=$(await_runtime "$first")

# A crash loop: every runtime ends as soon as it shows, seen by Sentor or not, up to the fifth.
kill -KILL "$second"
until [ "$(count_in out "$MSG_LAST_LAUNCH")" -eq 1 ]; do
  for pid in $(wine_runtime); do kill -KILL "$pid" 2> /dev/null || true; done
  sleep 0.1
  [ "$SECONDS" -lt 200 ] || fail "no last launch"
done
kill -KILL "$(await_runtime 0)"
# Three more time-outs: a sixth launch would have come by now.
sleep 20
for pid in $(wine_runtime); do fail "a runtime is running: $pid"; done
sentor_alive "after the crash loop"
[ "$(count_in out "$MSG_LAUNCH")" -eq 4 ] || fail "launch attempts before the last: $(count_in out "$MSG_LAUNCH")"
[ "$(count_in out '자동 실행 실패')" -eq 0 ] || fail "a launch was refused"

stop_sentor 3
echo "wine runtime: ok"
