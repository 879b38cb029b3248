#!/usr/bin/env bash
# A hostile sender floods Sentor's socket with malformed, oversized and refused datagrams while a
# runtime is supervised. Sentor keeps running and supervising, obeys none of them, says so once per
# kind, keeps its descriptors and memory, and still answers a close request at once.
# Needs a process namespace of its own; runs without a display.
# Usage: hostile-sender.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window"

descriptors() { ls "/proc/$sentor_pid/fd" | wc -l; }
resident_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$sentor_pid/status"; }

start_sentor
wait_for out "$MSG_LAUNCH" 10 || fail "no launch"
sleep 1
fds_before=$(descriptors)
rss_before=$(resident_kb)

# 30000 datagrams: a short one, an oversized one, headers that disagree (version, reserved field,
# length), and project announcements too long, not UTF-8 or without a payload; messages that are
# valid but must change nothing (an unknown number, copy-data with another dwData) in between.
perl -MSocket -e '
  my ($path, $count) = @ARGV;
  socket(my $s, AF_UNIX, SOCK_DGRAM, 0) or die "socket: $!";
  connect($s, pack_sockaddr_un($path)) or die "connect: $!";
  sub datagram {
    my ($version, $reserved, $msg, $wparam, $dwdata, $length, $payload) = @_;
    return "SNTR" . pack("vvVQ<Q<V", $version, $reserved, $msg, $wparam, $dwdata, $length) . $payload;
  }
  my @kinds = (
    "junk",
    "x" x 6000,
    datagram(2, 0, 0x47D, 0, 0, 0, ""),
    datagram(1, 7, 0x47D, 0, 0, 0, ""),
    datagram(1, 0, 0x47D, 0, 0, 9, "abc"),
    datagram(1, 0, 0x4A, 0, 123, 400, "/" . ("d" x 399)),
    datagram(1, 0, 0x4A, 0, 123, 3, "\xff\xfe\x00"),
    datagram(1, 0, 0x4A, 0, 123, 0, ""),
    datagram(1, 0, 0x4A, 0, 124, 9, "/ignored\x00"),
    datagram(1, 0, 0x1234, 1, 2, 0, ""),
  );
  for my $i (0 .. $count - 1) {
    my $d = $kinds[$i % @kinds];
    my $tries = 0;
    until (defined send($s, $d, MSG_DONTWAIT)) {
      die "send: $!" unless $!{EAGAIN};
      die "Sentor stopped reading after $i datagrams" if ++$tries > 5000;
      select(undef, undef, undef, 0.001);
    }
  }' "$SENTOR_SOCKET" 30000 || fail "the flood could not be delivered"

sleep 1.5
sentor_alive "after the flood"
# Each kind of refusal at most once a minute (the three refused announcements count as one kind).
for kind in '잘못된 형식의 메시지 무시됨(' '크기 초과 메시지 무시됨(최대 4096 바이트)' \
            'VORAN 프로젝트 경로 거부됨('; do
  [ "$(count_in out "$kind")" -eq 1 ] || fail "'$kind' logged $(count_in out "$kind") times"
done
[ "$(count_in out "$MSG_ANNOUNCED")" -eq 0 ] || fail "an announcement was taken"
[ "$(count_in out "$MSG_LAUNCH")" -eq 1 ] || fail "the runtime was launched again"
expect_no_kill "hostile sender"
[ "$(descriptors)" -eq "$fds_before" ] || fail "descriptors: $fds_before before, $(descriptors) after"
rss_after=$(resident_kb)
[ $((rss_after - rss_before)) -lt 512 ] || fail "resident memory grew from $rss_before to $rss_after kB"

# A proper message is still taken, and a close request ends Sentor at once.
"$notify" project /srv/after-the-flood
wait_for out "${MSG_ANNOUNCED}/srv/after-the-flood)" 3 || fail "no message taken after the flood"
stop_sentor 3
echo "hostile sender: ok (resident $rss_before -> $rss_after kB, $fds_before descriptors)"
