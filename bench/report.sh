#!/usr/bin/env bash
# sentor-report on a year of daily logs of 50 stations: wall time and peak resident memory per
# output format; and the same days with ten times the lines, which shows the memory follows the
# days and stations (the report's size), not the lines.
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
for format in text json html; do
  /usr/bin/time -f "%e %M" -o "$work/time" "$build/tools/sentor-report/sentor-report" \
    --format=$format --output="$work/out.$format" "${folders[@]}"
  read -r seconds rss < "$work/time"
  /usr/bin/time -f "%e %M" -o "$work/time-busy" "$build/tools/sentor-report/sentor-report" \
    --format=$format --output="$work/busy.$format" "${busy[@]}"
  read -r busySeconds busyRss < "$work/time-busy"
  echo "report: --format=$format: ${seconds} s, max RSS ${rss} kB, output $(($(stat -c %s "$work/out.$format") / 1024)) kB;" \
       "ten times the lines: ${busySeconds} s, max RSS ${busyRss} kB"
done
