#!/usr/bin/env bash
# Processes come and go by the thousand while Sentor supervises a healthy runtime: entries of /proc
# vanish in the middle of its scans. Run as root, Sentor runs as nobody, so that every process but
# its own and the runtime's belongs to another user and has an exe link it may not read. The
# runtime is found on every pass (launched once, never seen to vanish, never killed), and no scan
# is taken for an unreadable process list. Needs a process namespace of its own; no display.
# Usage: churn.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 1
export SENTOR_FIXTURE_ARGS="--no-window --alive-every 500"
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$work"
  sentor_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi

start_sentor
wait_for out "$MSG_FIRST_ALIVE" 10 || fail "the runtime was not found running"
pid=$(runtime_pids)

# Two churners, each starting short-lived processes in batches, until 1,200 have come and gone
# (a busy machine takes longer; 60 s at most).
first=$(cat /proc/sys/kernel/ns_last_pid)
churned() { echo $(($(cat /proc/sys/kernel/ns_last_pid) - first)); }
churn() {
  local end=$((SECONDS + 60))
  while [ "$(churned)" -lt 1200 ] && [ "$SECONDS" -lt "$end" ]; do
    for _ in $(seq 40); do /bin/true & done
    wait
  done
}
churn & faults_children+=($!)
churn & faults_children+=($!)
wait "${faults_children[@]}"
[ "$(churned)" -ge 1200 ] || fail "only $(churned) processes came and went"

sentor_alive "after the churn"
expect_found_throughout "$pid" churn
stop_sentor 3
echo "churn: ok ($(churned) processes came and went, Sentor as $(stat -c %U "$work/Log"))"
