#!/usr/bin/env bash
# Writes a PNG of Sentor's window as Wine draws it: a fresh installation with a running runtime
# stand-in and a project, Sentor started there and shown for a few refreshes, then closed with
# sentor-notify. Needs DISPLAY and WINEPREFIX as scripts/test-windows.sh sets them.
#   tests/win32/screenshot.sh BUILD_DIR OUT.png
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
inst=$(mktemp -d)
trap 'rm -rf "$inst"' EXIT

mkdir -p "$inst/Log"
cp "$build/programs/win32/Sentor.exe" "$build/tests/win32/standins/VoranX.exe" "$inst/"
printf '[WATCHDOG]\r\nEnable=1\r\nTimeout=10\r\nMemory Check=1\r\nMemory Threshold=85\r\n' >"$inst/VoranX.ini"
printf '[Recent Prject List]\r\nProject1=D:\\Plant\\Line1\r\n' >"$inst/VoranD.ini"

(cd "$inst" && wine VoranX.exe >/dev/null 2>&1 &)
sleep 2
(cd "$inst" && wine Sentor.exe >/dev/null 2>&1 &)
sleep 6
wine "$build/tests/win32/standins/sentor-notify.exe" alive >/dev/null 2>&1 || true
sleep 3
xwd -root -silent | convert xwd:- "$out"
wine "$build/tests/win32/standins/sentor-notify.exe" close >/dev/null 2>&1 || true
sleep 3
wine taskkill /F /IM VoranX.exe >/dev/null 2>&1 || true
echo "screenshot: $out"
