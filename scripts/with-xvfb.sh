#!/usr/bin/env bash
# Runs a command with DISPLAY set to a fresh Xvfb server and stops the server afterwards.
# The server picks a free display number itself (-displayfd), so parallel runs never collide.
# Usage: scripts/with-xvfb.sh command [args...]   Exit status: the command's.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command [args...]" >&2; exit 64; }

numberFile=$(mktemp)
cleanup() {
  if [ -n "${xvfbPid:-}" ]; then
    kill "$xvfbPid" 2>/dev/null || true
    wait "$xvfbPid" 2>/dev/null || true
  fi
  rm -f "$numberFile"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
xvfbPid=$!

for _ in $(seq 1 100); do
  [ -s "$numberFile" ] && break
  kill -0 "$xvfbPid" 2>/dev/null || { echo "$0: Xvfb did not start" >&2; exit 69; }
  sleep 0.05
done
[ -s "$numberFile" ] || { echo "$0: Xvfb gave no display number" >&2; exit 69; }

export DISPLAY=":$(head -n1 "$numberFile")"
status=0
"$@" || status=$?
exit "$status"
