#!/usr/bin/env bash
# Each of the shipped alerts reaches the receiver meant for it, by amtool's reading of the routing.
# Usage: routes.sh AMTOOL ROUTING RULES
set -euo pipefail
amtool="$1" routing="$2" rules="$3"
table="SentorNotRunning pages
VoranRuntimeGivenUp pages
VoranRuntimeDown tickets
VoranRuntimeCannotLaunch tickets
VoranRuntimeEndsByItself tickets
VoranRuntimeKilledOften tickets
SentorNoInboundSocket tickets"
# An alert added to the rules gets its line here.
diff <(sed -n 's/^ *- alert: *//p' "$rules" | sort) <(cut -d' ' -f1 <<< "$table" | sort) ||
  { echo "FAIL: the alerts of $rules and this table differ"; exit 1; }
while read -r alert receiver; do
  "$amtool" config routes test --config.file="$routing" --verify.receivers="$receiver" \
    alertname="$alert" instance=station01:9100 installation=/opt/voran > /dev/null 2>&1 ||
    { echo "FAIL: $alert does not go to $receiver"; exit 1; }
done <<< "$table"
echo "routes: ok"
