#!/usr/bin/env bash
# Runs Sentor on a demo installation laid out in build/demo.
#
# usage: bash scripts/demo.sh          set up the machine, build, lay out the demo and start Sentor
#        bash scripts/demo.sh COMMAND  from a second terminal, make the demo runtime misbehave
# commands:
#   hang         its GUI thread stops: no answer to pings, no alive messages
#   crash        it dies at once
#   dump         it writes a fresh crash-dump file into Dumps
#   notice       it tells Sentor that it has written a dump
#   silence      it stops (or resumes) its alive messages
#   announce     it announces its project directory again
#   web-silence  the web server stops (or resumes) its alive messages
#   report       what the demo's log says: a summary here and build/demo/report.html
#   status       Sentor's status, as its window shows it
#   close        ask Sentor to close
#   help         show this text (also --help)
#
# With a display Sentor shows its window and the demo runtime its own; without one both run
# windowless and the terminal shows Sentor's log lines as they are written. Evidence before a kill
# is on: the reports go to $SENTOR_EVIDENCE, by default build/demo/Evidence.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${SENTOR_BUILD_DIR:-build}
DEMO="$PWD/$BUILD/demo"

# The help is the comment at the top, up to the first line of code.
usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' scripts/demo.sh; }

# Pids of the running programs of this demo installation: those of the name whose executable is ours.
demo_pids() {
  local exe pid
  exe="$DEMO/$1"
  for pid in $(pidof "$1" || true); do
    case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in
      "$exe" | "$exe (deleted)") echo "$pid" ;;
    esac
  done
}

signal_demo() {
  local pids
  pids=$(demo_pids "$2")
  if [ -z "$pids" ]; then
    echo "demo: $2 is not running" >&2
    exit 1
  fi
  kill -s "$1" $pids
  echo "demo: sent SIG$1 to $2 ($pids)"
}

case "${1:-}" in
  hang) signal_demo USR1 VoranX.exe; exit ;;
  crash) signal_demo QUIT VoranX.exe; exit ;;
  dump) signal_demo USR2 VoranX.exe; exit ;;
  notice) signal_demo HUP VoranX.exe; exit ;;
  silence) signal_demo WINCH VoranX.exe; exit ;;
  announce) signal_demo URG VoranX.exe; exit ;;
  web-silence) signal_demo USR1 WebServer.exe; exit ;;
  # Named by its installation: another Sentor of this user may run too, a test's or a second demo's.
  status | close) exec "$DEMO/sentor-notify" --installation="$DEMO" "$1" ;;
  report)
    [ -d "$DEMO/Log" ] || { echo "demo: no demo installation in $DEMO yet" >&2; exit 1; }
    cmake --build "$BUILD" --target sentor-report >/dev/null  # built with the demo: nothing to do
    "$BUILD/tools/sentor-report/sentor-report" demo="$DEMO/Log"
    "$BUILD/tools/sentor-report/sentor-report" --format=html --output="$DEMO/report.html" demo="$DEMO/Log"
    echo "demo: report in $DEMO/report.html"
    exit ;;
  help | --help) usage; exit ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac

if [ "${SENTOR_SKIP_SETUP:-0}" != "1" ]; then
  SENTOR_WINDOWS=0 bash scripts/setup.sh
fi
cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target sentor-demo sentor-report

stop_demo() {
  local pids
  pids="$(demo_pids VoranX.exe) $(demo_pids WebServer.exe)"
  if [ -n "${pids// /}" ]; then
    kill $pids 2>/dev/null || true
  fi
}
trap stop_demo EXIT
stop_demo  # what an earlier run left behind

args=()
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  args+=(--headless)
  echo "demo: no display; Sentor runs headless. Ctrl+C ends it. From a second terminal:"
  echo "demo:   bash scripts/demo.sh hang | crash | dump | notice | silence | announce | web-silence"
  echo "demo:   bash scripts/demo.sh status | report | close"
fi
export SENTOR_EVIDENCE="${SENTOR_EVIDENCE:-$DEMO/Evidence}"
mkdir -p "$SENTOR_EVIDENCE"
echo "demo: Sentor in $DEMO, evidence before a kill in $SENTOR_EVIDENCE"
cd "$DEMO"
# Sentor runs in the background so that a signal to this script reaches it too (a plain kill of the
# script, a terminal closing) and the demo programs are stopped after it.
./sentor "${args[@]}" &
sentor=$!
trap 'kill -TERM "$sentor" 2>/dev/null' INT TERM HUP
status=0
while kill -0 "$sentor" 2>/dev/null; do
  wait "$sentor" || status=$?
done
exit "$status"
