#!/usr/bin/env bash
# The HTML report opened in headless Chromium: the generated month renders (its screenshot is no
# blank sheet) and the text the browser holds carries the month's figures; a station named and
# kept in markup shows it as text and adds no element; fifty stations' month fits its overview on
# one 1400x1000 screen, a row per station.
# Usage: browser-test.sh SENTOR_REPORT MONTH_FIXTURE FLEET_LOG_GEN [SCREENSHOT_COPY]
set -euo pipefail
report=$1 fixture=$2 fleet=$3 keep=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

browser() {
  timeout 60 /usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$(mktemp -d -p "$work")" "$@" 2>"$work/chromium.err"
}
# Whether the screenshot holds the colour.
holds() {
  convert "$1" -fill black +opaque "$2" -format '%[fx:mean>0]' info: | grep -q 1
}

# The month, with the folders a station would have (the page shows them).
"$fixture" "$work/logs"
ln -s logs/A "$work/voran1"
ln -s logs/B "$work/voran2"
(cd "$work" && "$report" --format=html --output="$work/report.html" 제1호기=voran1/Log 2호기=voran2/Log)

browser --window-size=1400,1000 --screenshot="$work/shot.png" "file://$work/report.html" >/dev/null
[ -s "$work/shot.png" ] || { echo "no screenshot"; cat "$work/chromium.err"; exit 1; }
colours=$(identify -format '%k' "$work/shot.png")
[ "$colours" -gt 50 ] || { echo "screenshot looks blank: $colours colours"; exit 1; }
# Green for up, red for down: the timeline was drawn.
for colour in '#2CA02C' '#D9534F'; do
  holds "$work/shot.png" "$colour" || { echo "no $colour in the screenshot"; exit 1; }
done

browser --dump-dom "file://$work/report.html" >"$work/dom.html"
for expected in '제1호기' '<td>13</td><td>2</td><td>2</td><td>1</td><td>1</td><td>1</td><td>1</td><td>3</td><td>6</td>' \
    '<td>0:31:30</td><td>99.928%</td><td>13</td><td>0:28:20</td>' \
    '<span id="unknown">2</span>' '시스템 메모리 사용량(95%) 한도(90%) 초과 : 강제 종료 시도'; do
  grep -qF -- "$expected" "$work/dom.html" || { echo "page text lacks: $expected"; exit 1; }
done
[ -z "$keep" ] || cp "$work/shot.png" "$keep"

# Markup in a station's name and folder: the same page as for a plain name, element for element.
hostile="$work/esc/<b>x</b> & \"q\" 'a'"
mkdir -p "$hostile"
ln -s "$work/logs/B/Log" "$hostile/Log"
"$report" --format=html --output="$work/hostile.html" "<b>x<u>y & \"q\" 'a'=$hostile/Log"
"$report" --format=html --output="$work/plain.html" "plain=$work/logs/B/Log"
browser --dump-dom "file://$work/hostile.html" >"$work/hostile-dom.html"
browser --dump-dom "file://$work/plain.html" >"$work/plain-dom.html"
elements() { grep -o '<[a-zA-Z][a-zA-Z0-9]*' "$1" | sort | uniq -c; }
if ! diff <(elements "$work/plain-dom.html") <(elements "$work/hostile-dom.html"); then
  echo "a station's name or folder added elements to the page"
  exit 1
fi
for expected in "&lt;b&gt;x&lt;u&gt;y &amp; \"q\" 'a'" "&lt;b&gt;x&lt;/b&gt; &amp; \"q\" 'a'/Log"; do
  grep -qF -- "$expected" "$work/hostile-dom.html" || { echo "page text lacks: $expected"; exit 1; }
done

# Fifty stations' month: a row each in the overview, and all of it on one screen.
"$fleet" "$work/fleet" 50 31
"$report" --format=html --output="$work/fleet.html" "$work"/fleet/*/Log
browser --window-size=1400,1000 --screenshot="$work/fleet.png" "file://$work/fleet.html" >/dev/null
browser --dump-dom "file://$work/fleet.html" >"$work/fleet-dom.html"
rows=$(grep -o '<g class="station">' "$work/fleet-dom.html" | wc -l)
[ "$rows" -eq 50 ] || { echo "the overview has $rows rows, not 50"; exit 1; }
height=$(grep -o '<svg id="overview" width="[0-9]*" height="[0-9]*"' "$work/fleet-dom.html" | grep -o '[0-9]*"$' | tr -d '"')
[ "$height" -le 900 ] || { echo "the overview is $height pixels high: not on one screen"; exit 1; }
# The bottom row and the legend under it are on the screen: the legend's last shade is there.
for colour in '#2CA02C' '#F2D15C' '#E4E4E4'; do
  holds "$work/fleet.png" "$colour" || { echo "no $colour in the fleet's screenshot"; exit 1; }
done
echo "report renders in Chromium ($colours colours); the fleet's overview has $rows rows"
