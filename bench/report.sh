#!/usr/bin/env bash
# sentor-report on a year of daily logs of 50 stations: wall and CPU time and peak resident memory
# per output format, beside `LC_ALL=C grep -c` over the same files run just before (the floor:
# every file opened and read once); and the same days with ten times the lines, which shows the
# memory follows the days and stations (the report's size), not the lines.
# Usage: bench/report.sh BUILD_DIR [STATIONS] [DAYS]   (BUILD_DIR configured with benchmarks on)
set -euo pipefail
build=$1 stations=${2:-50} days=${3:-365}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/report-log-gen" "$work/logs" "$stations" "$days"
"$build/bench/report-log-gen" "$work/busy" "$stations" "$days" 10
lines=$(cat "$work"/logs/*/Log/*.WLOG | wc -l)
busyLines=$(cat "$work"/busy/*/Log/*.WLOG | wc -l)
bytes=$(du -sb "$work/logs" | cut -f1)
echo "report: $stations stations x $days days: $lines lines, $((bytes / 1048576)) MB (busy: $busyLines lines)"
folders=("$work"/logs/*/Log)
busy=("$work"/busy/*/Log)
cat "$work"/logs/*/Log/*.WLOG > /dev/null  # from the page cache, as a second run would
calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }
# The best of three runs of a command: "wall-seconds cpu-seconds max-rss-kB". The machine may be
# shared: the best run is the one least held up by others.
best() {
  local out=$1 best="" wall rss user system
  shift
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null
    read -r wall rss user system < "$work/time"
    if [ -z "$best" ] || [ "$(calc "$wall < ${best%% *}")" = 1.00 ]; then
      best="$wall $(calc "$user + $system") $rss"
    fi
  done
  echo "$best" > "$out"
}
for format in text json html; do
  best "$work/grep" env LC_ALL=C grep -c WATCHDOG "$work"/logs/*/Log/*.WLOG
  read -r grepSeconds grepCpu _ < "$work/grep"
  best "$work/report" "$build/tools/sentor-report/sentor-report" --format=$format \
    --output="$work/out.$format" "${folders[@]}"
  read -r seconds cpu rss < "$work/report"
  /usr/bin/time -f "%e %M" -o "$work/time-busy" "$build/tools/sentor-report/sentor-report" \
    --format=$format --output="$work/busy.$format" "${busy[@]}"
  read -r busySeconds busyRss < "$work/time-busy"
  echo "report: --format=$format: ${seconds} s (CPU ${cpu} s), LC_ALL=C grep -c: ${grepSeconds} s" \
       "(CPU ${grepCpu} s): $(calc "$seconds / $grepSeconds") times grep's time," \
       "$(calc "$cpu / $grepCpu") its CPU (best of three each)"
  echo "report: --format=$format: max RSS ${rss} kB, output $(($(stat -c %s "$work/out.$format") / 1024)) kB;" \
       "ten times the lines: ${busySeconds} s, max RSS ${busyRss} kB"
done
