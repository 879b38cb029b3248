#!/usr/bin/env bash
# Runs a command in a process namespace with its own /proc, so that a supervisor under test sees
# only the programs the test started and no other "VoranX.exe" on the machine; everything left in
# the namespace ends with the command. Without the privilege to make one, runs the command as is.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command [args...]" >&2; exit 64; }
if unshare --pid --fork --mount-proc true 2>/dev/null; then
  exec unshare --pid --fork --mount-proc "$@"
fi
exec "$@"
