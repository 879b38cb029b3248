#!/usr/bin/env bash
# What a plant's monitoring sees of a station. Sentor runs headless with a metrics file; the runtime
# is killed once by a rule (a fresh dump) and once from outside, and relaunched each time. The
# status reply (text and JSON) and the metrics file then count 3 launches and the one kill, and
# promtool finds the file clean. A status request from another user gets no reply and is counted
# as refused. A flood of status requests from an asker that never reads grows neither Sentor's
# memory nor its descriptors, and supervision goes on meanwhile. Killed, Sentor leaves its last
# figures in the file, and only the age of its last pass tells: it grows while nothing else moves.
# Pointed at the installation's settings file or its day's log, Sentor refuses to write there.
# Needs a process namespace of its own; runs without a display.
# Usage: fleet-view.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window --alive-every 300"
mkdir "$work/metrics"
metrics="$work/metrics/sentor.prom"

descriptors() { ls "/proc/$sentor_pid/fd" | wc -l; }
resident_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$sentor_pid/status"; }
# metric NAME [LABELS]: the value of the series NAME{installation="…"LABELS}.
metric() {
  awk -v series="$1{installation=\"$work\"${2:-}}" '$1 == series {print $2}' "$metrics" 2>/dev/null
}
# wait_metric NAME VALUE SECONDS
wait_metric() {
  local end=$((SECONDS + $3))
  while [ "$SECONDS" -le "$end" ]; do
    [ "$(metric "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$1 is $(metric "$1"), not $2"
}
status() { "$notify" status "$@" || fail "no status reply"; }

# An admin's slip: the option names the settings file or the day's log, and wins over the
# environment. Both files keep every byte, the environment's file is not written, and the log says why.
settings_before=$(cat "$work/VoranX.ini")
SENTOR_METRICS="$metrics" start_sentor --metrics="$work/VoranX.ini"
wait_for log '메트릭 파일 쓰기 거부('"$work"'/VoranX.ini): 설정 파일' 5 || fail "the settings file was not refused"
sleep 1.5
stop_sentor 3
for pid in $(runtime_pids); do kill -KILL "$pid"; done
[ "$(cat "$work/VoranX.ini")" = "$settings_before" ] || fail "the settings file changed"
[ ! -e "$metrics" ] || fail "the environment's file was written though the option named another"
day_log=$(ls "$work"/Log/*.WLOG)
start_sentor --metrics="$day_log"
wait_for log "메트릭 파일 쓰기 거부($day_log): 로그 폴더(Log) 안의 파일" 5 || fail "the day's log was not refused"
sleep 1.5
stop_sentor 3
for pid in $(runtime_pids); do kill -KILL "$pid"; done
! grep -q '^# \|^sentor_' "$day_log" || fail "figures in the day's log"
[ "$(ls "$work/Log")" = "$(basename "$day_log")" ] || fail "files beside the day's log: $(ls "$work/Log")"

# The service's way: the file named in the environment.
SENTOR_METRICS="$metrics" start_sentor
wait_for out "$MSG_FIRST_ALIVE" 10 || fail "the runtime did not start"
wait_metric sentor_runtime_up 1 3

touch "$work/Dumps/0001_VORANX.DMP"
wait_for out "$MSG_LAUNCH" 10 2 || fail "no relaunch after the fresh dump"
wait_for out "$MSG_FIRST_ALIVE" 10 2 || fail "the second runtime sent nothing"
kill_runtime out 3
wait_metric sentor_launches_total 3 5
wait_for out "$MSG_FIRST_ALIVE" 10 3 || fail "the third runtime sent nothing"
for _ in $(seq 30); do [ -n "$(metric sentor_last_alive_timestamp_seconds)" ] && break; sleep 0.1; done

promtool check metrics < "$metrics" || fail "promtool finds fault with the metrics file"
for rule in hang no_window dump_notice alive memory web; do
  [ "$(metric sentor_kills_total ",rule=\"$rule\"")" = 0 ] || fail "kills by $rule"
done
[ "$(metric sentor_kills_total ',rule="dump"')" = 1 ] || fail "kills by a fresh dump"
grep -qE '^sentor_build_info\{installation="[^"]+",version="[^"]+"\} 1$' "$metrics" || fail "no build info"
[ -n "$(metric sentor_last_alive_timestamp_seconds)" ] || fail "no alive time after alive messages"
[ "$(metric sentor_runtime_up)" = 1 ] || fail "the runtime is not up"
[ "$(metric sentor_run_state ',state="watching"')" = 1 ] || fail "the run state is not watching"

text=$(status)
grep -qx 'launches: 3' <<< "$text" || fail "status text: $text"
grep -qx 'kills: hang=0 no_window=0 dump=1 dump_notice=0 alive=0 memory=0 web=0' <<< "$text" ||
  fail "status text: $text"
grep -qx "감시 위치: $work" <<< "$text" || fail "status text: $text"
head -n 1 <<< "$text" | grep -q '^\[MONITORING\] 감시중 (최대 응답지연 : ' || fail "status line: $text"
json=$(status --json)
[ "$(wc -l <<< "$json")" -eq 1 ] || fail "JSON on more than one line: $json"
for part in '"runtime_up":true' '"counters":{"launches":3,' '"dump":1,' \
            "\"install_dir\":\"$work\"" '"mode":"MONITORING"'; do
  grep -qF "$part" <<< "$json" || fail "JSON without $part: $json"
done

# Another user, with the way to the socket opened, so that only the uid check stands between.
cp "$notify" "$work/notify"
chmod 755 "$work" "$work/run" "$work/notify"
chmod 666 "$SENTOR_SOCKET"
rc=0
setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$work/notify" --wait 500 status \
  > /dev/null 2> "$work/foreign" || rc=$?
[ "$rc" -eq 1 ] || fail "a status request from another user: exit $rc, $(cat "$work/foreign")"
grep -qF 'no reply' "$work/foreign" || fail "another user's request: $(cat "$work/foreign")"
wait_for out '다른 사용자(uid 65534)의 메시지 무시됨' 3 || fail "the foreign request was not said"
status | grep -qx 'messages refused: 1' || fail "the foreign request was not counted"

# The flood: an asker that never reads, so that after a few replies each one is dropped.
fds_before=$(descriptors)
rss_before=$(resident_kb)
flood_start=$(now_ms)
perl -MSocket -e '
  my ($path, $count) = @ARGV;
  socket(my $s, AF_UNIX, SOCK_DGRAM, 0) or die "socket: $!";
  bind($s, pack("S", AF_UNIX)) or die "autobind: $!";
  my $request = "SNTR" . pack("vvVQ<Q<V", 1, 0, 0x47F, 1, 0, 0);
  my $to = pack_sockaddr_un($path);
  for my $i (0 .. $count - 1) {
    my $tries = 0;
    until (defined send($s, $request, MSG_DONTWAIT, $to)) {
      die "send: $!" unless $!{EAGAIN};
      die "Sentor stopped reading after $i requests" if ++$tries > 5000;
      select(undef, undef, undef, 0.001);
    }
  }' "$SENTOR_SOCKET" 50000 || fail "the flood could not be delivered"
flood_ms=$(($(now_ms) - flood_start))
# Supervision went on: an outside kill during the aftermath is still answered with a launch.
kill_runtime out 4
sentor_alive "after the flood"
rss_after=$(resident_kb)
[ "$(descriptors)" -eq "$fds_before" ] || fail "descriptors: $fds_before before, $(descriptors) after"
[ $((rss_after - rss_before)) -lt 512 ] || fail "resident memory grew from $rss_before to $rss_after kB"
dropped=$(status --json | grep -oP '(?<="status_replies_dropped":)[0-9]+')
[ "$dropped" -gt 49000 ] || fail "only $dropped replies dropped"
wait_metric sentor_launches_total 4 5
promtool check metrics < "$metrics" || fail "promtool finds fault with the metrics file"

# The heartbeat: fresh while Sentor runs. Then Sentor is killed, and its runtime after it: the
# file keeps every figure (the runtime still "up") while the age of the last pass grows.
heartbeat_age() { echo $(($(date +%s) - $(metric sentor_last_pass_timestamp_seconds))); }
first_pass=$(metric sentor_last_pass_timestamp_seconds)
sleep 2.2
[ "$(metric sentor_last_pass_timestamp_seconds)" -gt "$first_pass" ] || fail "the heartbeat stands still"
[ "$(heartbeat_age)" -le 3 ] || fail "the heartbeat is $(heartbeat_age) s old while Sentor runs"
kill -KILL "$sentor_pid"
wait "$sentor_pid" 2> /dev/null || true
sentor_pid=0
for pid in $(runtime_pids); do kill -KILL "$pid"; done
figures=$(cat "$metrics")
age_at_kill=$(heartbeat_age)
sleep 3
[ "$(cat "$metrics")" = "$figures" ] || fail "the file changed after Sentor was killed"
[ "$(metric sentor_runtime_up)" = 1 ] || fail "the last figures are gone"
age_later=$(heartbeat_age)
[ "$age_later" -ge $((age_at_kill + 2)) ] || fail "the heartbeat's age went from $age_at_kill to $age_later s"
echo "fleet view: heartbeat age $age_at_kill s at the kill, $age_later s 3 s later; other figures unchanged"
echo "fleet view: ok (50000 status requests in $flood_ms ms, $dropped replies dropped;" \
     "resident $rss_before -> $rss_after kB, $fds_before descriptors)"
