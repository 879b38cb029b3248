#!/usr/bin/env bash
# sentor-report on a year of daily logs of 50 stations: wall time and peak resident memory per
# output format, and the same for a tenth of the lines, which shows the memory does not follow them.
# Usage: bench/report.sh BUILD_DIR [STATIONS] [DAYS]   (BUILD_DIR configured with benchmarks on)
set -euo pipefail
build=$1 stations=${2:-50} days=${3:-365}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/report-log-gen" "$work/logs" "$stations" "$days"
"$build/bench/report-log-gen" "$work/small" "$stations" "$((days / 10))"
lines=$(cat "$work"/logs/*/Log/*.WLOG | wc -l)
bytes=$(du -sb "$work/logs" | cut -f1)
echo "report: $stations stations x $days days: $lines lines, $((bytes / 1048576)) MB"
folders=("$work"/logs/*/Log)
small=("$work"/small/*/Log)
cat "$work"/logs/*/Log/*.WLOG > /dev/null  # from the page cache, as a second run would
for format in text json html; do
  /usr/bin/time -f "%e %M" -o "$work/time" "$build/tools/sentor-report/sentor-report" \
    --format=$format --output="$work/out.$format" "${folders[@]}"
  read -r seconds rss < "$work/time"
  /usr/bin/time -f "%M" -o "$work/time-small" "$build/tools/sentor-report/sentor-report" \
    --format=$format --output="$work/small.$format" "${small[@]}"
  echo "report: --format=$format: ${seconds} s, max RSS ${rss} kB (a tenth of the days: $(cat "$work/time-small") kB), output $(($(stat -c %s "$work/out.$format") / 1024)) kB"
done
