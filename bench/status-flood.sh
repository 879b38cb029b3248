#!/usr/bin/env bash
# Status requests flooding the real sentor, headless, while it supervises the runtime stand-in
# (alive messages every 500 ms, Timeout=2), in a process namespace of its own where one can be
# made. Measures, with and without the flood: the time from an outside SIGKILL of the runtime to
# the line that says Sentor saw it vanish (one pass), and Sentor's resident memory and CPU. The
# flood is two askers as fast as they can: one reads every reply, one never reads (its replies are
# dropped once its queue is full).
# Usage: bench/status-flood.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 5)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" != --inner ]; then
  build="$(cd "${1:-$root/build}" && pwd)"
  exec bash "$root/tests/e2e/isolated.sh" bash "$0" --inner "$build" "${2:-5}"
fi
build="$2"
rounds="$3"
source "$root/tests/faults/faults-lib.sh"
faults_init "$build/programs/linux/sentor" "$build/tools/sentor-notify/sentor-notify" \
  "$build/tools/fixtures/sentor-fixture-runtime"
unset DISPLAY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window --alive-every 500"

start_sentor_stamped

resident_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$sentor_pid/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$sentor_pid/stat"; }

# One round: kill the running runtime from outside; the milliseconds until the vanish line.
vanish_ms() {
  local n pid start
  n=$(count_in out "$MSG_VANISHED")
  for _ in $(seq 100); do pid=$(runtime_pids | head -n 1); [ -n "$pid" ] && break; sleep 0.1; done
  [ -n "$pid" ] || fail "no runtime"
  sleep 2.5
  start=$(now_ms)
  kill -KILL "$pid"
  wait_for out "$MSG_VANISHED" 10 $((n + 1)) || fail "the vanish was not seen"
  local at
  at=$(grep -F "$MSG_VANISHED" "$work/out" | sed -n "$((n + 1))p" | cut -d' ' -f1)
  echo $((at - start))
}

series() {
  local label="$1" values=() v
  for _ in $(seq "$rounds"); do v=$(vanish_ms); values+=("$v"); done
  printf '%s\n' "${values[@]}" | sort -n | awk -v label="$label" '
    { v[NR] = $1 } END { printf "%s: vanish seen after %d ms median, %d ms worst (%d rounds)\n",
      label, v[int((NR + 1) / 2)], v[NR], NR }'
}

flooder() {
  perl -MSocket -MIO::Select -e '
    my ($path, $read, $counter) = @ARGV;
    socket(my $s, AF_UNIX, SOCK_DGRAM, 0) or die;
    bind($s, pack("S", AF_UNIX)) or die;
    my $to = pack_sockaddr_un($path);
    my $request = "SNTR" . pack("vvVQ<Q<V", 1, 0, 0x47F, 1, 0, 0);
    my ($sent, $got) = (0, 0);
    $SIG{TERM} = sub { open(my $f, ">", $counter); print $f "$sent $got\n"; exit 0 };
    while (1) {
      if (defined send($s, $request, MSG_DONTWAIT, $to)) { ++$sent } else { select(undef, undef, undef, 0.0005) }
      if ($read) { while (defined recv($s, my $buf, 65536, MSG_DONTWAIT)) { ++$got } }
    }' "$SENTOR_SOCKET" "$1" "$2" &
  faults_children+=($!)
}

series "idle"
rss_idle=$(resident_kb)
ticks_before=$(cpu_ticks)
flood_start=$(now_ms)
flooder 1 "$work/reader"
reader=$!
flooder 0 "$work/deaf"
deaf=$!
sleep 2
series "status flood"
kill -TERM "$reader" "$deaf"
wait "$reader" "$deaf" 2>/dev/null || true
flood_s=$(awk -v ms=$(($(now_ms) - flood_start)) 'BEGIN { printf "%.1f", ms / 1000 }')
ticks=$(($(cpu_ticks) - ticks_before))
read -r sent_r got_r < "$work/reader"
read -r sent_d _ < "$work/deaf"
rss_flood=$(resident_kb)
stop_sentor 5
hz=$(getconf CLK_TCK)
awk -v s="$flood_s" -v sr="$sent_r" -v gr="$got_r" -v sd="$sent_d" -v t="$ticks" -v hz="$hz" \
    -v a="$rss_idle" -v b="$rss_flood" 'BEGIN {
  printf "flood: %.1f s, reader %d requests (%d replies, %.0f/s), deaf asker %d requests\n", s, sr, gr, gr / s, sd
  printf "sentor: %.0f%% of one core during the flood, resident %d kB idle -> %d kB after\n", 100 * t / hz / s, a, b
}'
