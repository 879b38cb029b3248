#!/usr/bin/env bash
# The HTML report of the generated month opened in headless Chromium: the page renders (its
# screenshot is no blank sheet) and the text the browser holds carries the month's figures.
# Usage: browser-test.sh SENTOR_REPORT MONTH_FIXTURE [SCREENSHOT_COPY]
set -euo pipefail
report=$1 fixture=$2 keep=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$fixture" "$work/logs"
"$report" --format=html --output="$work/report.html" 제1호기="$work/logs/A/Log" "$work/logs/B/Log"

browser() {
  timeout 60 /usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$(mktemp -d -p "$work")" "$@" 2>"$work/chromium.err"
}

browser --window-size=1280,1500 --screenshot="$work/shot.png" "file://$work/report.html" >/dev/null
[ -s "$work/shot.png" ] || { echo "no screenshot"; cat "$work/chromium.err"; exit 1; }
colours=$(identify -format '%k' "$work/shot.png")
[ "$colours" -gt 50 ] || { echo "screenshot looks blank: $colours colours"; exit 1; }
# Green for up, red for down: the timeline was drawn.
for colour in '#2CA02C' '#D9534F'; do
  convert "$work/shot.png" -fill black +opaque "$colour" -format '%[fx:mean>0]' info: | grep -q 1 ||
    { echo "no $colour in the screenshot"; exit 1; }
done

browser --dump-dom "file://$work/report.html" >"$work/dom.html"
for expected in '제1호기' '<td>13</td><td>2</td><td>2</td><td>1</td><td>1</td><td>1</td><td>1</td><td>3</td>' \
    '<td>0:31:30</td><td>99.928%</td><td>13</td><td>0:28:20</td>' \
    '<span id="unknown">2</span>' '시스템 메모리 사용량(95%) 한도(90%) 초과 : 강제 종료 시도'; do
  grep -qF -- "$expected" "$work/dom.html" || { echo "page text lacks: $expected"; exit 1; }
done
[ -z "$keep" ] || cp "$work/shot.png" "$keep"
echo "report renders in Chromium ($colours colours)"
