#!/usr/bin/env bash
# Runs the built sentor from a scratch installation directory, headless and ended three ways
# (SIGINT, SIGTERM, a close request through the message socket), then with its window on the
# offscreen platform, ended by a close request and by SIGTERM. Each headless run echoes the start
# line first and the end line last; every run logs both; a project announcement is logged.
set -euo pipefail
sentor="$1"
notify="$2"
work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
pid=0
mkdir "$work/Log" "$work/run"
chmod 700 "$work/run"
cp "$sentor" "$work/sentor"
# The window module, when built, lies beside the program and is loaded from there.
module="$(dirname "$sentor")/sentor-window.so"
[ -f "$module" ] && cp "$module" "$work/"
printf '[WATCHDOG]\r\nEnable=1\r\nTimeout=30\r\nMemory Check=1\r\n' > "$work/VoranX.ini"
export SENTOR_SOCKET="$work/run/sentor.sock"

start='[보고] [WATCHDOG] VORAN Watch-Dog 모듈 실행  됨. (Enable=1, Timeout=30, Memory Check=1, Threshold=90)'
end='[보고] [WATCHDOG] VORAN Watch-Dog 모듈  종료 됨.'

# Ends the running sentor: a close request after a project announcement, or the signal named.
# It must exit cleanly.
end_run() {
  local how="$1" project="$2" label="$3" rc=0
  if [ "$how" = close ]; then
    "$notify" project "$project"
    "$notify" close
  else
    kill -"$how" "$pid"
  fi
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || { echo "$label: exit code $rc"; cat "$work/out" "$work/err"; exit 1; }
}

for how in INT TERM close; do
  : > "$work/out"
  "$work/sentor" --headless > "$work/out" 2> "$work/err" &
  pid=$!
  for _ in $(seq 50); do grep -qF "$start" "$work/out" && break; sleep 0.1; done
  sleep 1.2  # at least one status period goes by
  end_run "$how" /srv/announced "$how"
  head -n 1 "$work/out" | grep -qF " $start" || { echo "$how: no start line"; cat "$work/out"; exit 1; }
  tail -n 1 "$work/out" | grep -qF " $end" || { echo "$how: no end line"; cat "$work/out"; exit 1; }
done
grep -qF '(프로젝트 경로 = /srv/announced). Watch-Dog 감시 시작' "$work/out" ||
  { echo "no announcement line"; cat "$work/out"; exit 1; }

# The window: messages arrive on the window's thread, and signals close it as well.
for how in close TERM; do
  QT_QPA_PLATFORM=offscreen "$work/sentor" > "$work/out" 2> "$work/err" &
  pid=$!
  sleep 2
  end_run "$how" /srv/window "window $how"
  if [ -f "$module" ] && grep -q "running headless" "$work/err"; then
    echo "window $how: the window did not open"; cat "$work/err"; exit 1
  fi
done
log="$(ls "$work"/Log/*.WLOG)"
grep -qF '(프로젝트 경로 = /srv/window). Watch-Dog 감시 시작' "$log" ||
  { echo "window: no announcement line"; cat "$log"; exit 1; }

[ "$(grep -cF "$start" "$log")" -eq 5 ] && [ "$(grep -cF "$end" "$log")" -eq 5 ] ||
  { echo "log lines:"; cat -A "$log"; exit 1; }

# Refused command lines: status 2, and nothing logged or echoed.
refused() {
  local label="$1" rc=0 before
  shift
  before="$(cat "$work"/Log/*)"
  env "$@" > "$work/out" 2> "$work/err" || rc=$?
  [ "$rc" -eq 2 ] || { echo "$label: exit code $rc, not 2"; cat "$work/err"; exit 1; }
  [ "$(cat "$work"/Log/*)" = "$before" ] && [ ! -s "$work/out" ] ||
    { echo "$label: logged before refusing"; cat "$work/out"; exit 1; }
}
refused "an unknown option" "$work/sentor" --no-such-option
grep -qF -- '--no-such-option' "$work/err" || { echo "the unknown option is not named"; cat "$work/err"; exit 1; }
refused "a screenshot without a window" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$work/sentor" --screenshot=x.png
echo "headless run: ok"
