#!/usr/bin/env bash
# The Debian package under a real systemd as PID 1: a Debian 12 container (systemd-nspawn --boot)
# on an overlay of a root made once with debootstrap, entered with nsenter. It installs the
# package, lets sentor-setup enable a runtime stand-in's folder owned by a plant user, and shows
# the start up to READY, the runtime kept over `systemctl restart`, the watchdog's restart after
# Sentor is stopped with SIGSTOP, a missing program leaving the unit failed, the package's
# removal stopping and disabling the instance, its purge taking the metrics file, and a 20 s
# close grace with evidence on never letting the watchdog lapse. Slow (a boot, a 30 s watchdog):
# outside the test command. The first run needs the Debian mirror of apt's configured sources.
# Usage: real-systemd.sh BUILD_DIR   (as root; the root is kept in $SENTOR_SYSTEMD_CACHE,
#        /var/cache/sentor-systemd by default)
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "real-systemd: needs root" >&2; exit 2; }
if [ -z "${REAL_SYSTEMD_IN_NAMESPACE:-}" ]; then
  REAL_SYSTEMD_IN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
build=$(realpath "$1")
cache=${SENTOR_SYSTEMD_CACHE:-/var/cache/sentor-systemd}
base="$cache/bookworm"
work="$(mktemp -d /tmp/sentor-systemd.XXXXXX)"
nspawn=0
cleanup() {
  if [ "$nspawn" -gt 0 ]; then
    kill -TERM "$nspawn" 2>/dev/null || true  # the container powers off
    for _ in $(seq 100); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$nspawn" 2>/dev/null || true
  fi
  umount "$work/root" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
say() { printf '%s\n' "$*"; }
seconds_since() { local ms=$(( ($(date +%s%N) - $1) / 1000000 )); printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/sentor_*_amd64.deb)
standin="$build/tools/fixtures/sentor-fixture-runtime"
[ -x "$standin" ] || fail "no runtime stand-in in $build"

# The root, made once: the mirror is the one apt uses here.
if [ ! -d "$base" ]; then
  mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -m1 /debian$ ||
    sed -n 's/^deb \(http[^ ]*\/debian\) .*/\1/p' /etc/apt/sources.list 2>/dev/null | head -n 1 || true)
  mkdir -p "$cache"
  rm -rf "$base.tmp"
  say "debootstrap of Debian 12 from ${mirror:-deb.debian.org} into $base"
  debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,procps,passwd bookworm "$base.tmp" \
    "${mirror:-http://deb.debian.org/debian}" > "$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; fail "debootstrap (is the Debian mirror reachable?)"; }
  mv "$base.tmp" "$base"
fi
# The libraries the package depends on, added to the root once.
missing=""
for dep in $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/,/ /g'); do
  chroot "$base" dpkg -s "$dep" > /dev/null 2>&1 || missing="$missing $dep"
done
if [ -n "$missing" ]; then
  chroot "$base" apt-get install -y --no-install-recommends $missing > "$work/apt.log" 2>&1 ||
    { tail -n 20 "$work/apt.log"; fail "apt-get install$missing in the root"; }
fi

# This run's machine: the root under an overlay, so the cached one stays as it is.
root="$work/root"
mkdir "$work/upper" "$work/overlay-work" "$root"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
cp "$deb" "$root/root/sentor.deb"
folder="/opt/Voran X"  # a space, as Windows-born names have: escaped in the instance
mkdir -p "$root$folder/Log"
cp "$standin" "$root$folder/VoranX.exe"
printf '[WATCHDOG]\r\nEnable=1\r\nTimeout=2\r\nMemory Check=0\r\n' > "$root$folder/VoranX.ini"
# The stand-in runs without a window, told so by the environment Sentor hands it.
mkdir -p "$root/etc/systemd/system/sentor@.service.d"
printf '[Service]\nEnvironment=SENTOR_FIXTURE_ARGS=--no-window\n' > "$root/etc/systemd/system/sentor@.service.d/stand-in.conf"

systemd-nspawn --boot --keep-unit --register=no --console=pipe --machine=sentor-test -D "$root" \
  < /dev/null > "$work/boot.log" 2>&1 &
nspawn=$!
init=""
for _ in $(seq 100); do
  for child in $(pgrep -P "$nspawn" || true); do
    [ "$(cat "/proc/$child/comm" 2>/dev/null)" = systemd ] && init=$child
  done
  [ -n "$init" ] && break
  sleep 0.1
done
[ -n "$init" ] || { cat "$work/boot.log"; fail "no systemd as the container's PID 1"; }
inside() { nsenter --target "$init" --mount --uts --ipc --net --pid --cgroup -- \
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
booted=""
for _ in $(seq 300); do
  booted=$(inside systemctl is-system-running 2>/dev/null || true)
  case $booted in running|degraded) break ;; esac
  sleep 0.1
done
say "booted: $booted ($(inside systemctl --version | head -n 1))"
[ "$(inside cat /proc/1/comm)" = systemd ] || fail "PID 1 of the container is not systemd"

inside dpkg -i /root/sentor.deb > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
inside useradd --system --no-create-home plant
inside chown -R plant:plant "$folder"
unit="sentor@$(systemd-escape --path "$folder").service"
prop() { inside systemctl show -P "$1" "$unit"; }
runtime() { inside pgrep -x VoranX.exe || true; }

# Start: sentor-setup's restart returns once Sentor said READY (Type=notify).
t0=$(date +%s%N)
metrics="$folder/m \"1\" \$HOME \\x.prom"  # each character systemd's environment files treat specially
inside sentor-setup enable "--metrics=$metrics" "$folder" || fail "sentor-setup enable"
ready=$(seconds_since "$t0")
[ "$(prop ActiveState)/$(prop SubState)" = active/running ] || fail "not running after enable: $(prop ActiveState)"
[ "$(prop User)" = plant ] || inside ps -o user= -p "$(prop MainPID)" | grep -qx plant || fail "Sentor does not run as the folder's owner"
environ=$(inside cat "/proc/$(prop MainPID)/environ" | tr '\0' '\n')
grep -qxF "SENTOR_METRICS=$metrics" <<< "$environ" || { grep SENTOR <<< "$environ"; fail "SENTOR_METRICS did not reach Sentor as written"; }
say "start: active (running) after READY, $ready s from enable; MainPID $(prop MainPID), user $(inside ps -o user= -p "$(prop MainPID)")"
for _ in $(seq 100); do [ -n "$(runtime)" ] && break; sleep 0.1; done
rt=$(runtime)
[ -n "$rt" ] || { inside journalctl -u "$unit" --no-pager | tail -n 20; fail "no runtime launched"; }
say "runtime: pid $rt"

# The runtime stays over a restart of Sentor.
old=$(prop MainPID)
inside systemctl restart "$unit"
[ "$(prop MainPID)" != "$old" ] && [ "$(prop ActiveState)" = active ] || fail "restart"
sleep 3
[ "$(runtime)" = "$rt" ] || fail "the runtime did not stay over the restart: $(runtime)"
say "systemctl restart: Sentor $old -> $(prop MainPID), runtime still pid $rt"

# The watchdog: Sentor stopped, systemd aborts it after WatchdogSec and starts it again.
old=$(prop MainPID)
inside kill -STOP "$old"
t0=$(date +%s%N)
for _ in $(seq 900); do
  pid=$(prop MainPID)
  [ "$pid" != "$old" ] && [ "$pid" != 0 ] && [ "$(prop ActiveState)" = active ] && break
  sleep 0.1
done
restarted=$(seconds_since "$t0")
[ "$(prop MainPID)" != "$old" ] && [ "$(prop ActiveState)" = active ] || fail "no restart after the watchdog"
inside journalctl -u "$unit" --no-pager | grep -q "Watchdog timeout" || fail "the journal has no watchdog timeout"
say "watchdog: SIGSTOP of $old, running again as $(prop MainPID) after $restarted s (NRestarts=$(prop NRestarts)), runtime $( [ "$(runtime)" = "$rt" ] && echo "still pid $rt" || echo "now $(runtime)")"

# A close grace of 20 s with evidence on, under the memory rule (a threshold of 0) and a runtime
# that ignores SIGTERM: each such pass waits 20 s and more, and the watchdog never lapses.
timeouts=$(inside journalctl -u "$unit" --no-pager | grep -c "Watchdog timeout" || true)
inside install -d -m 700 -o plant -g plant /var/lib/sentor-evidence
printf '[WATCHDOG]\r\nEnable=1\r\nTimeout=2\r\nMemory Check=1\r\nMemory Threshold=0\r\n' > "$root$folder/VoranX.ini"
printf '[Service]\nEnvironment="SENTOR_FIXTURE_ARGS=--no-window --ignore-term"\n' \
  > "$root/etc/systemd/system/sentor@.service.d/stand-in.conf"
inside systemctl daemon-reload
inside sentor-setup enable "--metrics=$metrics" --evidence=/var/lib/sentor-evidence --close-grace=20 "$folder" ||
  fail "sentor-setup enable with a close grace"
graced=$(prop MainPID)
restarts=$(prop NRestarts)  # the enable's restart starts the count afresh
over='VoranX.exe 종료 요청 : 20초 안에 종료되지 않아 강제 종료함'
for _ in $(seq 900); do cat "$root$folder"/Log/*.WLOG 2>/dev/null | grep -qF "$over" && break; sleep 0.1; done
cat "$root$folder"/Log/*.WLOG | grep -qF "$over" || { cat "$root$folder"/Log/*.WLOG | tail -n 20; fail "no kill after the 20 s grace"; }
sleep 25  # a second grace under way
[ "$(prop MainPID)" = "$graced" ] && [ "$(prop NRestarts)" = "$restarts" ] ||
  fail "Sentor was restarted during the grace (NRestarts $restarts -> $(prop NRestarts))"
[ "$(inside journalctl -u "$unit" --no-pager | grep -c "Watchdog timeout" || true)" = "$timeouts" ] ||
  fail "the watchdog lapsed during the grace"
say "close grace 20 s, evidence on: $(cat "$root$folder"/Log/*.WLOG | grep -cF "$over") kills after the grace, $(cat "$root$folder"/Log/*.WLOG | grep -c '상태 기록') evidence lines, no watchdog timeout, Sentor still pid $graced"
printf '[Service]\nEnvironment=SENTOR_FIXTURE_ARGS=--no-window\n' > "$root/etc/systemd/system/sentor@.service.d/stand-in.conf"
printf '[WATCHDOG]\r\nEnable=1\r\nTimeout=2\r\nMemory Check=0\r\n' > "$root$folder/VoranX.ini"
inside systemctl daemon-reload
inside sentor-setup enable "--metrics=$metrics" "$folder" || fail "sentor-setup enable again"

# A fault Sentor reports at its start reaches the journal at error priority.
inside systemd-run --wait --quiet --uid=plant --unit=second-sentor "$folder/sentor" --headless 2>/dev/null &&
  fail "a second Sentor for the folder ran"
line=$(inside journalctl -u second-sentor -p err --no-pager -o cat | grep -F "is supervised already" || true)
[ -n "$line" ] || { inside journalctl -u second-sentor --no-pager; fail "no error-priority line from a second Sentor"; }
say "journalctl -p err: $line"

# A missing program leaves the unit failed, not inactive.
inside mv "$folder/sentor" "$folder/sentor.away"
inside systemctl restart "$unit" 2>/dev/null && fail "a start without the program succeeded"
state=$(inside systemctl is-failed "$unit" || true)
[ "$state" = failed ] || fail "without its program the unit is $state"
say "missing program: $(prop ActiveState) ($(prop Result), status $(prop ExecMainStatus))"
inside mv "$folder/sentor.away" "$folder/sentor"
inside systemctl reset-failed "$unit"
inside systemctl start "$unit"

# Removing the package stops and disables the instance; the folder keeps its files.
inside dpkg -r sentor > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r"; }
grep -F "$unit" "$work/remove.log" | sed 's/^/  /'
[ "$(inside systemctl is-active "$unit" || true)" != active ] || fail "still active after removal"
[ -z "$(inside find /etc/systemd/system -name "$unit" -type l)" ] || fail "an enable link is left"
inside test -x "$folder/sentor" || fail "the folder lost Sentor's copy"
say "removal: $unit $(inside systemctl is-active "$unit" || true), no enable link, runtime $( [ "$(runtime)" = "$rt" ] && echo "still pid $rt" || echo "now ${rt:-gone}")"
inside test -f "$metrics" || fail "Sentor left no metrics file"
inside dpkg --purge sentor > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg --purge"; }
inside test ! -e /etc/sentor -a ! -e "/etc/systemd/system/$unit.d" || fail "purge left sentor-setup's files under /etc"
# The metrics file Sentor wrote goes with the installation's settings.
inside test ! -e "$metrics" && grep -qxF "sentor: removed the metrics file $metrics" "$work/purge.log" ||
  { cat "$work/purge.log"; fail "purge left the metrics file"; }
say "purge: $(grep -c "^sentor: removed /etc/" "$work/purge.log") files of sentor-setup removed from /etc, and the metrics file"
say "real systemd: ok"
