#!/usr/bin/env bash
# From a station to a person: the real Sentor writes its metrics file, a static exporter serves it,
# Debian's Prometheus scrapes it and evaluates the shipped alerting rules, and Debian's
# Alertmanager, with the shipped routing, notifies a webhook receiver, all on the loopback.
#   - A crash loop: Sentor gives up; VoranRuntimeGivenUp arrives as a page, and
#     VoranRuntimeEndsByItself (five launches, no kill) as a ticket, each in the group of the
#     station and installation and with the installation's label.
#   - Sentor SIGKILLed meanwhile: SentorNotRunning arrives as a page, alone; the frozen alerts of
#     that installation are inhibited.
#   - Sentor started again, the runtime healthy: both pages' resolutions arrive.
# Only the timings and the receivers' addresses are the test's own: scrapes and evaluations every
# second, Alertmanager's groups sent after a second, and SentorNotRunning after 15 s without a pass
# instead of 120 s (the threshold itself is what tests/prometheus/sentor-alerts-test.yml checks).
# Needs a process namespace of its own; runs without a display.
# Usage: alert-chain.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/../faults/faults-lib.sh"
here="$(cd "$(dirname "$0")" && pwd)"
docs="$here/../../docs/prometheus"
faults_init "$@"
unset DISPLAY
write_ini 1
chain="$work/chain"
mkdir -p "$chain/metrics"
metrics="$chain/metrics/sentor-station.prom"
helper() { python3 "$here/chain.py" "$@"; }
# until SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds; false after SECONDS.
until_ok() {
  local end=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -le "$end" ]; do
    "$@" > /dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.0f s", b - a}'; }

mapfile -t port < <(helper ports 4)
receiver_port=${port[0]} exporter_port=${port[1]} am_port=${port[2]} prom_port=${port[3]}
am="http://127.0.0.1:$am_port"
prom="http://127.0.0.1:$prom_port"

# The shipped files with the test's timings, each change checked to have happened.
sed -E -e "s/^(  group_wait:).*/\1 1s/; s/^(  group_interval:).*/\1 1s/; s/^(      group_wait:).*/\1 1s/" \
  -e "s#http://alerts\.plant\.example/#http://127.0.0.1:$receiver_port/#" \
  "$docs/sentor-alertmanager.yml" > "$chain/alertmanager.yml"
[ "$(diff "$docs/sentor-alertmanager.yml" "$chain/alertmanager.yml" | grep -c '^>')" -eq 5 ] ||
  fail "the Alertmanager configuration's timings and addresses were not all rewritten"
sed -E 's/^( *expr: time\(\) - sentor_last_pass_timestamp_seconds) > 120$/\1 > 15/' \
  "$docs/sentor-alerts.yml" > "$chain/rules.yml"
[ "$(diff "$docs/sentor-alerts.yml" "$chain/rules.yml" | grep -c '^>')" -eq 1 ] ||
  fail "SentorNotRunning's threshold was not rewritten"
cat > "$chain/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files: [rules.yml]
alerting:
  alertmanagers:
    - static_configs: [{targets: ['127.0.0.1:$am_port']}]
scrape_configs:
  - job_name: stations
    metrics_path: /sentor-station.prom
    static_configs: [{targets: ['127.0.0.1:$exporter_port']}]
EOF

spawn python3 "$here/chain.py" receive "$receiver_port" "$chain/received"
spawn python3 -m http.server "$exporter_port" --bind 127.0.0.1 --directory "$chain/metrics"
bash -c '"$@" > "'"$chain"'/alertmanager.log" 2>&1 & echo $!' am prometheus-alertmanager \
  --config.file="$chain/alertmanager.yml" --storage.path="$chain/am" \
  --web.listen-address="127.0.0.1:$am_port" --cluster.listen-address= > "$chain/pid"
faults_children+=("$(cat "$chain/pid")")
bash -c '"$@" > "'"$chain"'/prometheus.log" 2>&1 & echo $!' prom prometheus \
  --config.file="$chain/prometheus.yml" --storage.tsdb.path="$chain/tsdb" \
  --web.listen-address="127.0.0.1:$prom_port" --rules.alert.resend-delay=2s > "$chain/pid"
faults_children+=("$(cat "$chain/pid")")
show_chain() {
  for f in alertmanager.log prometheus.log received; do echo "--- $f"; tail -n 30 "$chain/$f" 2>/dev/null || true; done
  for url in "$prom/api/v1/targets" "$prom/api/v1/alerts" "$am/api/v2/alerts"; do
    echo "--- $url"; helper get "$url" || true; echo
  done
}
chain_fail() { show_chain >&2; fail "$@"; }
until_ok 60 helper get "$am/-/ready" || chain_fail "Alertmanager is not ready"
until_ok 60 helper get "$prom/-/ready" || chain_fail "Prometheus is not ready"

# wait_note PATH STATUS ALERT [--alone] SECONDS: waits for that notification of this installation;
# prints its time.
wait_note() {
  local path=$1 status=$2 alert=$3
  shift 3
  local end=$((SECONDS + ${*: -1}))
  while [ "$SECONDS" -le "$end" ]; do
    helper find "$chain/received" "$path" "$status" "$alert" "$work" "${@:1:$#-1}" && return 0
    sleep 0.5
  done
  return 1
}

# The crash loop. Its launches come a Timeout of 3 s apart, the first 3 s after the start, so that
# Prometheus has the station's counters at 0 before them: the ticket's increase() counts only the
# launches it saw the counter climb by, and a first scrape after two launches left it at 3.
write_ini 3
export SENTOR_FIXTURE_ARGS="--no-window --exit-after 100"
t0=$(date +%s.%N)
start_sentor --metrics="$metrics"
gave_up=$(wait_note /page firing VoranRuntimeGivenUp 90) || chain_fail "no page for the crash loop"
ends=$(wait_note /ticket firing VoranRuntimeEndsByItself 60) || chain_fail "no ticket for the runtime's ends"
echo "crash loop: page $(elapsed "$t0" "$gave_up"), ticket $(elapsed "$t0" "$ends") after Sentor's start"

# Sentor killed: its file keeps gave_up 1 and the launches.
kill -KILL "$sentor_pid"
wait "$sentor_pid" 2> /dev/null || true
sentor_pid=0
t1=$(date +%s.%N)
not_running=$(wait_note /page firing SentorNotRunning --alone 90) ||
  chain_fail "no page for the killed Sentor, or not alone"
for alert in VoranRuntimeGivenUp VoranRuntimeEndsByItself; do
  helper inhibited "$am" "$alert" "$work" || chain_fail "$alert is not inhibited while Sentor is not running"
done
echo "Sentor killed: page $(elapsed "$t1" "$not_running") after the kill"

# Sentor again, and a runtime that stays.
write_ini 1
export SENTOR_FIXTURE_ARGS="--no-window --alive-every 300"
t2=$(date +%s.%N)
start_sentor --metrics="$metrics"
for alert in SentorNotRunning VoranRuntimeGivenUp; do
  at=$(wait_note /page resolved "$alert" 60) || chain_fail "no resolution of $alert"
  echo "recovered: $alert resolved $(elapsed "$t2" "$at") after Sentor's start"
done
stop_sentor 5
echo "alert chain: ok"
