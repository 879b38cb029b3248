#!/usr/bin/env bash
# Runs the built sentor from a scratch installation directory, stops it with SIGINT and with
# SIGTERM, and checks its start and end lines on standard output and in the day's log.
set -euo pipefail
sentor="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/Log"
cp "$sentor" "$work/sentor"
printf '[WATCHDOG]\r\nEnable=1\r\nTimeout=30\r\nMemory Check=1\r\n' > "$work/VoranX.ini"

start='[보고] [WATCHDOG] VORAN Watch-Dog 모듈 실행  됨. (Enable=1, Timeout=30, Memory Check=1, Threshold=90)'
end='[보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.'

for sig in INT TERM; do
  : > "$work/out"
  "$work/sentor" --headless > "$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 50); do grep -qF "$start" "$work/out" && break; sleep 0.1; done
  sleep 1.2  # at least one status period goes by
  kill -"$sig" "$pid"
  rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || { echo "SIG$sig: exit code $rc"; cat "$work/out"; exit 1; }
  [ "$(wc -l < "$work/out")" -eq 2 ] || { echo "SIG$sig: output:"; cat "$work/out"; exit 1; }
  sed -n 1p "$work/out" | grep -qF " $start" || { echo "SIG$sig: no start line"; exit 1; }
  sed -n 2p "$work/out" | grep -qF " $end" || { echo "SIG$sig: no end line"; exit 1; }
done

log="$(ls "$work"/Log/*.WLOG)"
[ "$(grep -c $'\r$' "$log")" -eq 4 ] || { echo "log lines:"; cat -A "$log"; exit 1; }
"$work/sentor" --no-such-option >/dev/null 2>&1 && { echo "an unknown option was accepted"; exit 1; }
echo "headless run: ok"
