#!/usr/bin/env bash
# The Debian package as a station gets it: its file list and dependencies, lintian, the units, and
# the unpacked tree at work: sentor-setup puts Sentor beside a runtime stand-in (systemctl stubbed:
# no service manager runs here), Sentor runs from there and launches the runtime, and
# sentor-setup disable leaves exactly the runtime's own files, the metrics file Sentor wrote gone.
# Usage: package-test.sh BUILD_DIR VERSION RUNTIME_STANDIN
set -euo pipefail
build="$1" version="$2" standin="$3"
work="$(mktemp -d /tmp/sentor-package.XXXXXX)"
pid=0
cleanup() {
  [ "$pid" -gt 0 ] && kill -KILL "$pid" 2>/dev/null || true
  for p in $(pgrep -x VoranX.exe || true); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$work/Voran X/VoranX.exe" ] && kill -KILL "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Made by CPack from the build's install rules, into the scratch folder.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb="$work/out/sentor_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no $deb"; }

expected="./usr/bin/sentor-notify
./usr/bin/sentor-report
./usr/include/sentor_notify.h
./usr/lib/systemd/system/sentor@.service
./usr/lib/systemd/user/sentor@.service
./usr/libexec/sentor/sentor
./usr/libexec/sentor/sentor-window.so
./usr/sbin/sentor-setup
./usr/share/doc/sentor/README.md
./usr/share/doc/sentor/changelog.gz
./usr/share/doc/sentor/copyright
./usr/share/doc/sentor/docs/choices.md
./usr/share/doc/sentor/docs/developing.md
./usr/share/doc/sentor/docs/installing.md
./usr/share/doc/sentor/docs/many-stations.md
./usr/share/doc/sentor/docs/operator.md
./usr/share/doc/sentor/docs/prometheus/sentor-alertmanager.yml
./usr/share/doc/sentor/docs/prometheus/sentor-alerts.yml
./usr/share/doc/sentor/docs/protocol.md
./usr/share/doc/sentor/docs/report-sample.png
./usr/share/doc/sentor/docs/window-qt.png
./usr/share/doc/sentor/docs/window-win32.png
./usr/share/lintian/overrides/sentor
./usr/share/man/man1/sentor-notify.1.gz
./usr/share/man/man1/sentor-report.1.gz
./usr/share/man/man1/sentor.1.gz
./usr/share/man/man8/sentor-setup.8.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected" ] || { diff <(echo "$expected") <(echo "$files") || true; fail "file list"; }

# Dependencies from the libraries the programs link (dpkg-shlibdeps), not from a list.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsystemd0 libxcb1 libqt6widgets6; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done

lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }

root="$work/root"
dpkg -x "$deb" "$root"
[ "$("$root/usr/libexec/sentor/sentor" --version)" = "sentor $version" ] || fail "--version"
[ "$("$root/usr/bin/sentor-report" --version)" = "sentor-report $version" ] || fail "sentor-report --version"

# The runtime's folder, with files of its own that must survive it all.
rt="$work/Voran X"  # a space, as Windows-born folder names have
mkdir -p "$rt/Log" "$rt/run" "$rt/data"
chmod 700 "$rt/run"
cp "$standin" "$rt/VoranX.exe"
printf '[WATCHDOG]\r\nEnable=1\r\nTimeout=1\r\nMemory Check=0\r\n' > "$rt/VoranX.ini"
echo "plant data" > "$rt/data/tags.csv"
own_files() { (cd "$rt" && find . -path ./Log -prune -o -path ./run -prune -o -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(own_files)

# The units, for an instance naming that folder; their man pages are the package's.
escaped=$(systemd-escape --path "$rt")
mkdir -p "$work/units/user" "$work/xdg"
chmod 700 "$work/xdg"
cp "$root/usr/lib/systemd/system/sentor@.service" "$work/units/sentor@$escaped.service"
cp "$root/usr/lib/systemd/user/sentor@.service" "$work/units/user/sentor@$escaped.service"

# sentor-setup, with a systemctl that notes what it is asked.
cat > "$work/systemctl" <<STUB
#!/bin/sh
echo "\$*" >> "$work/systemctl.log"
STUB
chmod +x "$work/systemctl"
export SYSTEMCTL="$work/systemctl"
setup="$root/usr/sbin/sentor-setup"

echo "foreign" > "$rt/sentor"
"$setup" enable "$rt" > "$work/setup.out" 2>&1 && fail "enable replaced a file it had not placed"
[ "$(cat "$rt/sentor")" = foreign ] && [ ! -e "$rt/.sentor-setup" ] && [ ! -e "$work/systemctl.log" ] ||
  fail "a refused enable changed something"
rm "$rt/sentor"

# The operator's settings go into a configuration folder of the test's own.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$work/metrics"
metrics="$work/metrics/sentor-voran-x.prom"
"$setup" enable --session --metrics="$metrics" "$rt" > "$work/setup.out" 2>&1 || { cat "$work/setup.out"; fail "enable"; }
cmp "$rt/sentor" "$root/usr/libexec/sentor/sentor" && cmp "$rt/sentor-window.so" "$root/usr/libexec/sentor/sentor-window.so" ||
  fail "enable did not copy Sentor in"
printf -- '--user daemon-reload\n--user enable sentor@%s.service\n--user restart sentor@%s.service\n' \
  "$escaped" "$escaped" | diff - "$work/systemctl.log" || fail "systemctl calls of enable"

# The units pass verification once the program they start is in place.
MANPATH="$root/usr/share/man" systemd-analyze verify "$work/units/sentor@$escaped.service" > "$work/verify" 2>&1 &&
  XDG_RUNTIME_DIR="$work/xdg" MANPATH="$root/usr/share/man" \
    systemd-analyze --user verify "$work/units/user/sentor@$escaped.service" >> "$work/verify" 2>&1 &&
  [ ! -s "$work/verify" ] || { cat "$work/verify"; fail "systemd-analyze verify"; }

# Sentor from the runtime's folder, as the unit starts it: it launches the runtime stand-in.
start='[보고] [WATCHDOG] VORAN Watch-Dog 모듈 실행  됨. (Enable=1, Timeout=1, Memory Check=0, Threshold=90)'
launch='VORAN 자동 실행 시도 (1회 째)'
export SENTOR_SOCKET="$rt/run/sentor.sock" SENTOR_FIXTURE_ARGS="--no-window" SENTOR_METRICS="$metrics"
: > "$work/sentor.out"
env -u DISPLAY "$rt/sentor" --headless > "$work/sentor.out" 2>&1 &
pid=$!
for _ in $(seq 150); do grep -qF "$launch" "$work/sentor.out" && break; sleep 0.1; done
grep -qF " $start" "$work/sentor.out" || { cat "$work/sentor.out"; fail "no start line"; }
grep -qF "$launch" "$work/sentor.out" || { cat "$work/sentor.out"; fail "the runtime was not launched"; }
for _ in $(seq 50); do pgrep -x VoranX.exe > /dev/null && break; sleep 0.1; done
pgrep -x VoranX.exe > /dev/null || fail "no runtime running"
kill -TERM "$pid"
wait "$pid" || fail "sentor did not end cleanly"
pid=0
grep -qF "$start" "$rt"/Log/*.WLOG || fail "no start line in the installed Sentor's log"
[ -f "$metrics" ] || fail "Sentor wrote no metrics file"

: > "$work/systemctl.log"
"$setup" disable --session "$rt" > "$work/setup.out" 2>&1 || { cat "$work/setup.out"; fail "disable"; }
printf -- '--user disable --now sentor@%s.service\n--user daemon-reload\n' "$escaped" | diff - "$work/systemctl.log" ||
  fail "systemctl calls of disable"
[ ! -e "$rt/sentor" ] && [ ! -e "$rt/sentor-window.so" ] && [ ! -e "$rt/.sentor-setup" ] || fail "disable left Sentor behind"
# The metrics file Sentor wrote goes with the installation, and the settings that named it.
[ ! -e "$metrics" ] && grep -qxF "sentor-setup: removed the metrics file $metrics" "$work/setup.out" ||
  { cat "$work/setup.out"; fail "disable left the metrics file"; }
[ -z "$(ls -A "$work/config/sentor")" ] || fail "disable left its settings file"
[ "$(own_files)" = "$before" ] || fail "the runtime's own files changed"

# The system service the same way (root's; the folder is root's here, so no drop-in for its owner).
if [ "$(id -u)" -eq 0 ]; then
  : > "$work/systemctl.log"
  "$setup" enable "$rt" > "$work/setup.out" 2>&1 && "$setup" disable "$rt" >> "$work/setup.out" 2>&1 ||
    { cat "$work/setup.out"; fail "system enable and disable"; }
  printf -- '--system daemon-reload\n--system enable sentor@%s.service\n--system restart sentor@%s.service\n--system disable --now sentor@%s.service\n' \
    "$escaped" "$escaped" "$escaped" | diff - "$work/systemctl.log" || fail "systemctl calls of the system service"
  [ "$(own_files)" = "$before" ] && [ ! -e "$rt/sentor" ] || fail "the system round left files behind or took some"
fi
echo "package: ok ($(wc -l <<< "$files") files)"
