#!/usr/bin/env bash
# Cross-builds Sentor for Windows with MinGW-w64 and runs its tests under Wine on a private Xvfb.
# The Wine prefix lives in the build folder and is made here, quietly, on first use.
#   SENTOR_WIN_BUILD   build folder (default build-win)
#   SENTOR_SCREENSHOT  when set, a PNG of Sentor's window is written there as well
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${SENTOR_WIN_BUILD:-build-win}
mkdir -p "$build"

export WINEPREFIX="$root/$build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No .NET (mono) or HTML (gecko) runtime: Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

run=$(mktemp -d)
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$run"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the descriptor given.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$run/display" >"$run/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
[ -s "$run/display" ] || { echo "test-windows: Xvfb did not start" >&2; cat "$run/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$run/display")"

phase() { echo "test-windows: $1 took $((SECONDS - mark)) s"; mark=$SECONDS; }
mark=$SECONDS
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >"$run/wineboot.log" 2>&1 || { cat "$run/wineboot.log" >&2; exit 1; }
  wine regedit /S "$(winepath -w "$root/tests/win32/wine-prefix.reg")" >/dev/null 2>&1
  wineserver -w
  phase "creating the Wine prefix"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DSENTOR_BUILD_QT=OFF -DSENTOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
phase "building"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
phase "testing"

if [ -n "${SENTOR_SCREENSHOT:-}" ]; then
  bash tests/win32/screenshot.sh "$build" "$SENTOR_SCREENSHOT"
fi
