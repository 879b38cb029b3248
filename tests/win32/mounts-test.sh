#!/usr/bin/env bash
# Runs the Windows tests given (EMULATOR TEST-PROGRAM ARGS...) with folders mounted for them, in a
# mount namespace of their own so that nothing outside sees the mounts: two tmpfs folders (each
# the root of its file system, so both have one inode number and Wine reports no volume serial
# for them) and a folder bind-mounted at a second place. Without the right to mount, the tests skip.
set -euo pipefail
if [ -z "${SENTOR_MOUNTS_INSIDE:-}" ]; then
  if ! unshare -m --propagation private true 2>/dev/null; then
    echo "mounts-test: no mount namespace allowed; the tests skip"
    exec "$@"
  fi
  SENTOR_MOUNTS_INSIDE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
work=$(mktemp -d /tmp/sentor-mounts.XXXXXX)
# Wine's server opens files for its clients, so it must run in this namespace too: a prefix of
# its own (hard links, no copy of the files) gives it a server of its own.
prefix=${WINEPREFIX:-$HOME/.wine}
cp -al "$prefix" "$work/prefix"
export WINEPREFIX="$work/prefix"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  umount -l "$work/a" "$work/b" "$work/bound" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The bound folder's source lies on drive C:, its second place outside every drive but Z:, so
# that Wine reports another volume serial number for each.
source="$WINEPREFIX/drive_c/sentor-bind-source"
mkdir -p "$work/a" "$work/b" "$source" "$work/bound"
mount -t tmpfs sentor-a "$work/a"
mount -t tmpfs sentor-b "$work/b"
mount --bind "$source" "$work/bound"
export SENTOR_TEST_TMPFS_A="$work/a" SENTOR_TEST_TMPFS_B="$work/b"
export SENTOR_TEST_BIND_SOURCE="$source" SENTOR_TEST_BIND_TARGET="$work/bound"
"$@"
