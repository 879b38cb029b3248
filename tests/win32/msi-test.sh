#!/usr/bin/env bash
# The MSI under Wine, as an engineer installs it into a runtime's folder: msiexec /i /qn with that
# folder, the programs and the Start-menu shortcut are there, the installed Sentor.exe starts
# and logs its start line, and msiexec /x, while that Sentor runs, closes it (Sentor ends with
# status 0) and takes away what it installed (the folder it remembered in the registry included)
# and nothing else.
# Usage: msi-test.sh MSI (in the Wine prefix and display that scripts/test-windows.sh sets up)
set -euo pipefail
msi="$1"
folder='C:\VoranXMsiTest'
dir="$(winepath -u "$folder")"
drive_c="$(winepath -u 'C:\')"
# The common Start menu, or the user's where Wine puts a machine-wide shortcut.
shortcut() { find "$drive_c" -path '*/Start Menu/Programs/Sentor.lnk' 2>/dev/null; }
# The folder the MSI remembers for its removal; nothing when the value is not there.
remembered() {
  wine reg query 'HKLM\Software\Sentor' /v InstallDir 2>/dev/null | tr -d '\r' | grep InstallDir
}
pid=0
cleanup() {
  [ "$pid" -gt 0 ] && kill "$pid" 2>/dev/null || true
  wine msiexec /x "$(winepath -w "$msi")" /qn >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The runtime's folder as it stands before Sentor: its settings and its Log folder.
rm -rf "$dir"
mkdir -p "$dir/Log"
printf '[WATCHDOG]\r\nEnable=0\r\nTimeout=30\r\n' > "$dir/VoranX.ini"

wine msiexec /i "$(winepath -w "$msi")" INSTALLDIR="$folder\\" /qn || fail "msiexec /i: $?"
[ -f "$dir/Sentor.exe" ] && [ -f "$dir/sentor-notify.exe" ] && [ -f "$dir/sentor-report.exe" ] ||
  { ls -la "$dir"; fail "programs not installed"; }
[ -n "$(shortcut)" ] || fail "no Start-menu shortcut"
remembered | grep -qiF "$folder" || fail "the folder is not remembered: $(remembered)"

start='VORAN Watch-Dog 모듈 실행  됨. (Enable=0, Timeout=30, Memory Check=0, Threshold=90)'
wine "$dir/Sentor.exe" > /dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do grep -qF "$start" "$dir"/Log/*.WLOG 2>/dev/null && break; sleep 0.2; done
grep -qF "$start" "$dir"/Log/*.WLOG 2>/dev/null || { cat "$dir"/Log/* 2>/dev/null; fail "no start line"; }

# A Sentor that cannot take its close message (stopped) makes the removal refuse: msiexec fails,
# Sentor's files and the product's registration stay, so the removal can be done again.
kill -STOP "$pid"
if wine msiexec /x "$(winepath -w "$msi")" /qn; then kill -CONT "$pid"; fail "msiexec /x went on past a Sentor that runs"; fi
kill -CONT "$pid"
[ -f "$dir/Sentor.exe" ] && [ -f "$dir/sentor-notify.exe" ] || fail "a refused removal took files"
# Woken, it goes on supervising: the close that the failed removal gave up on is stale and must
# not leave the installation unsupervised later.
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the close a failed removal gave up on ended Sentor later"
# The operator closes it; a fresh one runs for the next step.
wine "$dir/sentor-notify.exe" close-installation || fail "close-installation: $?"
wait "$pid" || true
wine "$dir/Sentor.exe" > /dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do [ "$(cat "$dir"/Log/*.WLOG | grep -cF "$start")" -ge 2 ] && break; sleep 0.2; done
[ "$(cat "$dir"/Log/*.WLOG | grep -cF "$start")" -ge 2 ] || fail "Sentor did not start again"

# The installed report reads the lines these Sentors wrote, under a Korean station name.
report=$(wine "$dir/sentor-report.exe" --format=json "현장=$(winepath -w "$dir/Log")" 2>/dev/null) ||
  fail "sentor-report.exe: $?"
[[ "$report" == *'"name":"현장"'* && "$report" == *'"sentor_starts":2,"sentor_stops":1,'* ]] ||
  { echo "$report"; fail "sentor-report.exe did not read the day's log"; }

# Removal while that Sentor runs: it is closed by its close message first (its log says so), then
# everything of its own goes.
wine msiexec /x "$(winepath -w "$msi")" /qn || fail "msiexec /x: $?"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "msiexec /x left Sentor running"
status=0
wait "$pid" || status=$?
pid=0
[ "$status" -eq 0 ] || fail "Sentor.exe exited with status $status"
[ "$(cat "$dir"/Log/*.WLOG | grep -cF 'VORAN Watch-Dog 모듈  종료 됨.')" -ge 2 ] || { cat "$dir"/Log/*; fail "Sentor did not close"; }
[ ! -e "$dir/Sentor.exe" ] && [ ! -e "$dir/sentor-notify.exe" ] && [ ! -e "$dir/sentor-report.exe" ] &&
  [ -z "$(shortcut)" ] ||
  { ls -la "$dir"; shortcut; fail "msiexec /x left Sentor behind"; }
[ -z "$(remembered)" ] || fail "msiexec /x left the registry value: $(remembered)"
[ -f "$dir/VoranX.ini" ] && ls "$dir"/Log/*.WLOG > /dev/null || fail "msiexec /x took the runtime's files"
echo "msi: ok"
